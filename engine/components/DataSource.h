#pragma once
// The link between a data set and the controls that show it. A data source
// passes the data set's notifications to its own events and to every data
// link attached to it; a data-aware control owns one TDataLink subclass and
// overrides the notifications it needs. Sources and links detach themselves
// when destroyed; a data set detaches its sources when it is destroyed.

#include <functional>
#include <vector>

#include "engine/components/DataSet.h"

namespace vesk {

class TDataLink;

class TDataSource {
 public:
  TDataSource() = default;
  explicit TDataSource(TDataSet* dataSet) { SetDataSet(dataSet); }
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;
  ~TDataSource();

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);
  // Whether controls may start an edit of a browsed record (default true).
  // A change tells the links, so controls that show the record read-only
  // become editable at once (and back).
  bool AutoEdit() const { return autoEdit_; }
  void SetAutoEdit(bool value);
  // A disabled source shows its links an inactive data set and passes nothing on.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  // The data set's state as the links see it.
  TDataSetState State() const;

  // A control's request to edit: puts a browsed data set into dsEdit when
  // AutoEdit allows; does nothing otherwise.
  void Edit();

  // Field is null when the whole record (or the position) changed.
  std::function<void(TDataSource&, TField*)> OnDataChange;
  std::function<void(TDataSource&)> OnStateChange;
  // Before a post: write pending control text into the fields.
  std::function<void(TDataSource&)> OnUpdateData;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent event, TField* field, int distance);
  void NotifyLinksOfState();

  TDataSet* dataSet_ = nullptr;
  bool autoEdit_ = true;
  bool enabled_ = true;
  std::vector<TDataLink*> links_;
};

// An observer of one data source. Notifications arrive only while the
// source is enabled and its data set's controls are not disabled.
class TDataLink {
 public:
  TDataLink() = default;
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;
  virtual ~TDataLink();

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const { return dataSource_ != nullptr ? dataSource_->DataSet() : nullptr; }
  // An enabled source with an open data set.
  bool Active() const { return active_; }
  // The data set is in edit or insert state (as seen through the source).
  bool Editing() const { return editing_; }
  // Asks the source to edit (AutoEdit rules); true when the data set is editing afterwards.
  bool Edit();

 protected:
  virtual void ActiveChanged() {}
  virtual void EditingChanged() {}
  virtual void RecordChanged(TField* /*field*/) {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
  // Before a post: write the control's pending text into its field.
  virtual void UpdateData() {}

 private:
  friend class TDataSource;
  void UpdateState();

  TDataSource* dataSource_ = nullptr;
  bool active_ = false;
  bool editing_ = false;
};

}  // namespace vesk
