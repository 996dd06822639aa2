#pragma once
// The Qt side of a data link: passes a data source's notifications on as Qt
// signals, and resolves the field a control is bound to. Each data-aware
// control owns one. Slots connected to these signals run inside the data
// set's operation, so they must not raise: they hand errors to
// HandleApplicationError.

#include <QObject>
#include <QString>
#include <functional>

#include "engine/components/DataSource.h"

namespace vesk {

class FieldDataLink : public QObject, public TDataLink {
  Q_OBJECT

 public:
  explicit FieldDataLink(QObject* parent = nullptr) : QObject(parent) {}

  // The bound field's name; empty for a link that follows whole records.
  const QString& FieldName() const { return fieldName_; }
  void SetFieldName(const QString& name);
  // The bound field of the open data set; nullptr while inactive or when the
  // data set has no such field.
  [[nodiscard]] TField* Field() const;
  // Whether the user may change the field now: it exists, is writable, and
  // the data set is editing or its source lets a control start an edit.
  [[nodiscard]] bool CanModify() const;
  // Puts the data set into edit state when the source allows (TDataLink::Edit);
  // an engine error (a locked record) goes to HandleApplicationError and gives false.
  bool StartEdit();

  // Before a post: the control writes its pending text into the field. May
  // raise; the error stops the post and reaches its caller.
  std::function<void()> OnUpdateData;

 signals:
  void activeChanged(bool active);
  void editingChanged(bool editing);
  // Anything may have changed: open, insert, post, cancel, delete, refresh.
  void dataSetChanged();
  // The cursor moved by `distance` records.
  void scrolled(int distance);
  // One field of the current record changed; nullptr for the whole record.
  void fieldChanged(vesk::TField* field);
  // What a control bound to one field listens to: any change that may alter
  // what it shows (its field, the record, the position, the state).
  void recordChanged();

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void RecordChanged(TField* field) override;
  void DataSetChanged() override;
  void DataSetScrolled(int distance) override;
  void UpdateData() override;

 private:
  QString fieldName_;
};

}  // namespace vesk
