/*
 * Keeps sources and links registered with each other: a source lists itself in its data set's
 * dataSources_, a link lists itself in its source's links_, and each side unlists itself when it
 * is reassigned or destroyed. Changes to the data set or to Enabled reach the links through
 * UpdateState, which compares against the cached active_ and editing_ and calls a hook only when
 * one of them flips. DataEvent fans the data set's notifications out to the source's handlers and
 * to each link.
 */
#include "engine/components/DataSource.h"

#include <algorithm>

namespace vesk {

namespace {
template <typename T>
void Unlist(std::vector<T*>& list, T* item) {
  // Erase-remove drops every copy of the item and does nothing when it is absent.
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
}  // namespace

// ---- TDataSource

TDataSource::~TDataSource() {
  SetDataSet(nullptr);
  // Iterates over a copy because each SetDataSource(nullptr) erases the link from links_.
  for (TDataLink* link : std::vector<TDataLink*>(links_)) link->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  // Reassigning the same data set returns early, so the source is never listed twice.
  if (dataSet == dataSet_) return;
  if (dataSet_ != nullptr) Unlist(dataSet_->dataSources_, this);
  dataSet_ = dataSet;
  if (dataSet_ != nullptr) dataSet_->dataSources_.push_back(this);
  NotifyLinksOfState();
}

void TDataSource::SetAutoEdit(bool value) {
  if (autoEdit_ == value) return;
  autoEdit_ = value;
  for (TDataLink* link : std::vector<TDataLink*>(links_)) {
    // DataSetChanged lets active controls re-read whether they may edit now.
    if (link->Active()) link->DataSetChanged();
  }
}

void TDataSource::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  NotifyLinksOfState();
}

TDataSetState TDataSource::State() const {
  return enabled_ && dataSet_ != nullptr ? dataSet_->State() : dsInactive;
}

void TDataSource::Edit() {
  if (autoEdit_ && State() == dsBrowse) dataSet_->Edit();
}

void TDataSource::NotifyLinksOfState() {
  for (TDataLink* link : std::vector<TDataLink*>(links_)) link->UpdateState();
}

void TDataSource::DataEvent(TDataEvent event, TField* field, int distance) {
  // A disabled source drops every event, including its own handlers.
  if (!enabled_) return;
  // By index, without a copy: this runs on every scroll. A link that
  // detaches during the loop may make the next one miss this event.
  auto eachLink = [this](auto&& call) {
    for (size_t i = 0; i < links_.size(); ++i) call(*links_[i]);
  };
  switch (event) {
    case TDataEvent::UpdateState:
      // State and record-update events return before OnDataChange; the data events fall through to
      // it.
      if (OnStateChange) OnStateChange(*this);
      eachLink([](TDataLink& link) { link.UpdateState(); });
      return;
    case TDataEvent::UpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      eachLink([](TDataLink& link) { link.UpdateData(); });
      return;
    case TDataEvent::FieldChange:
    case TDataEvent::RecordChange:
      eachLink([field](TDataLink& link) { link.RecordChanged(field); });
      break;
    case TDataEvent::DataSetChange:
      eachLink([](TDataLink& link) { link.DataSetChanged(); });
      break;
    case TDataEvent::DataSetScroll:
      eachLink([distance](TDataLink& link) { link.DataSetScrolled(distance); });
      break;
  }
  if (OnDataChange) OnDataChange(*this, field);
}

// ---- TDataLink

TDataLink::~TDataLink() {
  if (dataSource_ != nullptr) Unlist(dataSource_->links_, this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == dataSource_) return;
  if (dataSource_ != nullptr) Unlist(dataSource_->links_, this);
  dataSource_ = source;
  if (dataSource_ != nullptr) dataSource_->links_.push_back(this);
  // Refreshing the state after a move makes Active and Editing reflect the new source at once; the
  // hooks fire only for flags that changed.
  UpdateState();
}

bool TDataLink::Edit() {
  if (dataSource_ == nullptr) return false;
  dataSource_->Edit();
  const TDataSetState state = dataSource_->State();
  // Reports the state after the request, so the result is false when AutoEdit is off and the data
  // set was only browsing.
  return state == dsEdit || state == dsInsert;
}

void TDataLink::UpdateState() {
  const TDataSetState state = dataSource_ != nullptr ? dataSource_->State() : dsInactive;
  const bool active = state != dsInactive;
  const bool editing = state == dsEdit || state == dsInsert;
  if (active != active_) {
    active_ = active;
    ActiveChanged();
  }
  if (editing != editing_) {
    editing_ = editing;
    EditingChanged();
  }
}

}  // namespace vesk
