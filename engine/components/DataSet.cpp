/*
 * Runs the data set's state machine over the concrete class's hooks: each operation checks the
 * state, fires its Before event, calls a hook, updates hasRecord_, bof_, eof_ and modified_,
 * recomputes calculated fields, notifies the data sources and fires its After event. ReadField
 * takes calculated values from calcValues_ and asks GetFieldData for the rest, using the buffer
 * named by dataBuffer_; SetState switches that buffer between current and edit. Moves made while
 * editing go through CheckBrowseMode, which posts or cancels first. While controls are disabled,
 * notifications are only counted, and they are replayed as one DataSetChange.
 */
#include "engine/components/DataSet.h"

#include <algorithm>

#include "engine/components/DataSource.h"
#include "engine/core/TextUtil.h"

namespace vesk {

namespace {
bool IsEditing(TDataSetState state) { return state == dsEdit || state == dsInsert; }
}  // namespace

TDataSet::~TDataSet() {
  // Iterates a copy, so that detaching a source, which may change dataSources_, does not disturb
  // the loop.
  for (TDataSource* source : std::vector<TDataSource*>(dataSources_)) source->SetDataSet(nullptr);
}

// ---- Opening and closing

void TDataSet::Open() {
  if (Active()) return;
  Fire(BeforeOpen);
  // Emptied here because InternalOpen fills the definitions anew.
  fieldDefs_.Clear();
  InternalOpen();
  try {
    BindFields();
    InternalFirst();
    hasRecord_ = GetRecord(TGetMode::Next) == TGetResult::Ok;
  } catch (...) {
    InternalClose();
    UnbindFields();
    throw;
  }
  bof_ = true;
  // With an empty source hasRecord_ is false, so both Bof and Eof hold.
  eof_ = !hasRecord_;
  modified_ = false;
  SetState(dsBrowse);
  CalculateFields();
  Notify(TDataEvent::DataSetChange);
  Fire(AfterOpen);
  Fire(AfterScroll);
}

void TDataSet::Close() {
  if (!Active()) return;
  Fire(BeforeClose);
  // The edit is dropped through the hook alone: no BeforeCancel or AfterCancel fires.
  if (IsEditing(state_)) InternalCancel();
  InternalClose();
  UnbindFields();
  hasRecord_ = false;
  // Cleared because ReadField returns calculated values even while closed.
  std::fill(calcValues_.begin(), calcValues_.end(), FieldValue{});
  bof_ = eof_ = true;
  modified_ = false;
  SetState(dsInactive);
  Fire(AfterClose);
}

void TDataSet::BindFields() {
  // Data fields exist here only when AddField added them while inactive; without any, the defaults
  // are made from the definitions.
  const bool hasDataFields =
      std::any_of(fields_.begin(), fields_.end(), [](const auto& field) { return !field->Calculated(); });
  if (!hasDataFields) {
    // A field of its own for every definition, bound as it is made; the
    // fields already there are calculated ones.
    std::vector<std::unique_ptr<TField>> created;
    for (const TFieldDef& def : fieldDefs_) {
      created.push_back(std::make_unique<TField>(*this, def.name, def.dataType, def.size, TFieldKind::Data));
      created.back()->SetRequired(def.required);
      created.back()->fieldNo_ = def.fieldNo;
    }
    defaultFieldCount_ = created.size();
    // Defaults go to the front and are counted, so UnbindFields can erase exactly the first
    // defaultFieldCount_ entries. calcIndex_ points into calcValues_, not fields_, so the move
    // does not disturb it.
    fields_.insert(fields_.begin(), std::make_move_iterator(created.begin()), std::make_move_iterator(created.end()));
    return;
  }
  for (auto& field : fields_) {
    if (field->Calculated()) continue;
    const TFieldDef* def = fieldDefs_.Find(field->FieldName());
    // An added field that no definition names makes Open fail; Open's catch then closes the
    // source.
    if (def == nullptr) throw EDatabaseError(FieldNotFoundMessage(field->FieldName()));
    field->fieldNo_ = def->fieldNo;
  }
}

void TDataSet::UnbindFields() {
  // With 3 defaults and 2 calculated fields, this erases entries 0 to 2, and the loop below resets
  // the survivors' fieldNo_ until the next Open binds them.
  fields_.erase(fields_.begin(), fields_.begin() + static_cast<std::ptrdiff_t>(defaultFieldCount_));
  defaultFieldCount_ = 0;
  for (auto& field : fields_) field->fieldNo_ = 0;
}

// ---- Fields

TField& TDataSet::AddField(const std::string& name, TFieldType dataType, int size, TFieldKind kind) {
  CheckInactive();
  if (FindField(name) != nullptr) throw EDatabaseError(DuplicateFieldMessage(name));
  auto field = std::make_unique<TField>(*this, name, dataType, size, kind);
  if (kind == TFieldKind::Calculated) {
    // Each calculated field owns the slot at the end of calcValues_.
    field->calcIndex_ = static_cast<int>(calcValues_.size());
    calcValues_.emplace_back();
  }
  fields_.push_back(std::move(field));
  return *fields_.back();
}

void TDataSet::RemoveField(TField& field) {
  CheckInactive();
  auto it = std::find_if(fields_.begin(), fields_.end(), [&](const auto& owned) { return owned.get() == &field; });
  if (it == fields_.end()) throw EDatabaseError(FieldNotFoundMessage(field.FieldName()));
  if (field.Calculated()) {
    const int slot = field.calcIndex_;
    // Removing slot 1 of 3 moves the value in slot 2 down to 1, and the loop renumbers its field
    // to match.
    calcValues_.erase(calcValues_.begin() + slot);
    for (auto& other : fields_) {
      if (other->calcIndex_ > slot) --other->calcIndex_;
    }
  }
  fields_.erase(it);
}

TField* TDataSet::FindField(const std::string& name) const {
  for (const auto& field : fields_) {
    if (SameFieldName(field->FieldName(), name)) return field.get();
  }
  return nullptr;
}

TField& TDataSet::FieldByName(const std::string& name) const {
  TField* field = FindField(name);
  if (field == nullptr) throw EDatabaseError(FieldNotFoundMessage(name));
  return *field;
}

std::vector<TField*> TDataSet::GetFieldList(const std::string& names) const {
  std::vector<TField*> list;
  for (const std::string& name : SplitFieldNames(names)) list.push_back(&FieldByName(name));
  return list;
}

FieldValue TDataSet::ReadField(const TField& field) const {
  if (field.Calculated()) return calcValues_[static_cast<size_t>(field.calcIndex_)];
  // A closed set, or browse on an empty set, reads null; edit-buffer reads go on without a current
  // record, as in an insert into an empty set.
  if (!Active() || (dataBuffer_ == TRecordBuffer::Current && !hasRecord_)) return std::monostate{};
  return GetFieldData(field.FieldNo(), dataBuffer_);
}

void TDataSet::WriteField(TField& field, const FieldValue& value) {
  if (state_ == dsCalcFields) {
    // Inside OnCalcFields only calculated fields may be written, straight into their slot, with no
    // validation, events or modified_.
    if (!field.Calculated()) throw EDatabaseError(kNotEditingMessage);
    calcValues_[static_cast<size_t>(field.calcIndex_)] = value;
    return;
  }
  if (field.Calculated() || field.ReadOnly()) throw EDatabaseError(FieldReadOnlyMessage(field.FieldName()));
  if (!IsEditing(state_)) throw EDatabaseError(kNotEditingMessage);
  // Kept so that a raising OnValidate puts the old value back into the edit buffer; modified_
  // stays unchanged then.
  const FieldValue old = GetFieldData(field.FieldNo(), TRecordBuffer::Edit);
  SetFieldData(field.FieldNo(), value);
  if (field.OnValidate) {
    try {
      field.OnValidate(field);
    } catch (...) {
      SetFieldData(field.FieldNo(), old);
      throw;
    }
  }
  modified_ = true;
  // Recalculated before OnChange and the notification, so both see calculated values that match
  // the new one.
  CalculateFields();
  if (field.OnChange) field.OnChange(field);
  Notify(TDataEvent::FieldChange, &field);
}

void TDataSet::CalculateFields() {
  // Cleared first: with no handler or no row every calculated field reads null.
  std::fill(calcValues_.begin(), calcValues_.end(), FieldValue{});
  const bool hasRow = hasRecord_ || dataBuffer_ == TRecordBuffer::Edit;
  if (calcValues_.empty() || !OnCalcFields || !hasRow) return;
  const TDataSetState saved = state_;
  // Set directly, not through SetState, so dataBuffer_ keeps pointing at the row being calculated
  // and no UpdateState event goes out.
  state_ = dsCalcFields;
  try {
    OnCalcFields(*this);
  } catch (...) {
    // Restored on failure too; a state stuck at dsCalcFields would make later writes to data
    // fields raise.
    state_ = saved;
    throw;
  }
  state_ = saved;
}

void TDataSet::CheckRequiredFields() const {
  for (const auto& field : fields_) {
    // The first null required data field raises before InternalPost is called.
    if (field->Required() && !field->Calculated() && field->IsNull()) {
      throw EDatabaseError(FieldRequiredMessage(field->FieldName()));
    }
  }
}

// ---- Navigation

void TDataSet::ArrivedOnRecord() {
  hasRecord_ = true;
  bof_ = eof_ = false;
  CalculateFields();
}

void TDataSet::First() {
  CheckBrowseMode();
  Fire(BeforeScroll);
  InternalFirst();
  // InternalFirst leaves the cursor before the first record, and one Next fetch lands on it; Last
  // mirrors this with Prior.
  hasRecord_ = GetRecord(TGetMode::Next) == TGetResult::Ok;
  bof_ = true;
  eof_ = !hasRecord_;
  CalculateFields();
  Notify(TDataEvent::DataSetChange);
  Fire(AfterScroll);
}

void TDataSet::Last() {
  CheckBrowseMode();
  Fire(BeforeScroll);
  InternalLast();
  hasRecord_ = GetRecord(TGetMode::Prior) == TGetResult::Ok;
  eof_ = true;
  bof_ = !hasRecord_;
  CalculateFields();
  Notify(TDataEvent::DataSetChange);
  Fire(AfterScroll);
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  // A move toward an end already reached returns 0 and fires no events.
  if (distance == 0 || (distance > 0 && eof_) || (distance < 0 && bof_)) return 0;
  Fire(BeforeScroll);
  const TGetMode mode = distance > 0 ? TGetMode::Next : TGetMode::Prior;
  const int step = distance > 0 ? 1 : -1;
  int moved = 0;
  while (moved != distance) {
    // Fetches one record at a time. Example: MoveBy(3) with two records ahead makes two fetches
    // and returns 2, the failed third sets eof_, and the cursor stays on the last record.
    if (GetRecord(mode) != TGetResult::Ok) {
      (distance > 0 ? eof_ : bof_) = true;
      break;
    }
    moved += step;
    (distance > 0 ? bof_ : eof_) = false;
  }
  CalculateFields();
  Notify(TDataEvent::DataSetScroll, nullptr, moved);
  Fire(AfterScroll);
  return moved;
}

bool TDataSet::IsEmpty() const {
  return !Active() || (!hasRecord_ && state_ != dsInsert);
}

int TDataSet::RecNo() const {
  CheckActive();
  return state_ == dsInsert || !hasRecord_ ? 0 : GetRecNo();
}

void TDataSet::SetRecNo(int recNo) {
  CheckBrowseMode();
  // An out-of-range number, or the current one, returns without events.
  if (recNo < 1 || recNo > GetRecordCount() || recNo == RecNo()) return;
  Fire(BeforeScroll);
  // When the hook finds no record, the flags stay, but the events still fire.
  if (InternalSetRecNo(recNo)) ArrivedOnRecord();
  Notify(TDataEvent::DataSetChange);
  Fire(AfterScroll);
}

int TDataSet::RecordCount() const {
  CheckActive();
  return GetRecordCount();
}

void TDataSet::Resync() {
  // Tried in order. After deleting the last record, Current and Next fail and Prior lands on the
  // new last record.
  hasRecord_ = GetRecord(TGetMode::Current) == TGetResult::Ok || GetRecord(TGetMode::Next) == TGetResult::Ok ||
               GetRecord(TGetMode::Prior) == TGetResult::Ok;
  // Both flags are true with no record left, as for an empty set, and false otherwise.
  bof_ = eof_ = !hasRecord_;
  CalculateFields();
}

// ---- Editing

void TDataSet::CheckActive() const {
  if (!Active()) throw EDatabaseError(kClosedDataSetMessage);
}

void TDataSet::CheckInactive() const {
  if (Active()) throw EDatabaseError(kOpenDataSetMessage);
}

void TDataSet::CheckCanModify() const {
  if (!CanModify()) throw EDatabaseError(kReadOnlyDataSetMessage);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  if (!IsEditing(state_)) return;
  // Pending control text is written first so that it counts toward modified_; an untouched edit is
  // cancelled, so moving off it writes nothing.
  UpdateRecord();
  if (modified_) {
    PostRecord();
  } else {
    Cancel();
  }
}

void TDataSet::UpdateRecord() {
  CheckActive();
  if (IsEditing(state_)) Notify(TDataEvent::UpdateRecord);
}

void TDataSet::BeginInsert(bool append) {
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeInsert);
  Fire(BeforeScroll);
  InternalInitRecord(append);
  SetState(dsInsert);
  try {
    CalculateFields();
    Fire(OnNewRecord);
  } catch (...) {
    // InternalInitRecord did not move the cursor, so after the hook cancel, Resync fetches the
    // record that was current.
    InternalCancel();
    SetState(dsBrowse);
    Resync();
    throw;
  }
  // Reset after OnNewRecord, so defaults do not count as changes; they are recalculated because
  // OnNewRecord may have written fields.
  modified_ = false;
  CalculateFields();
  Notify(TDataEvent::DataSetChange);
  Fire(AfterInsert);
  Fire(AfterScroll);
}

void TDataSet::Edit() {
  CheckActive();
  if (IsEditing(state_)) return;
  CheckCanModify();
  if (!hasRecord_) {
    // An empty set has no record to copy, so Edit becomes an insert.
    Insert();
    return;
  }
  Fire(BeforeEdit);
  InternalEdit();
  modified_ = false;
  SetState(dsEdit);
  CalculateFields();
  Notify(TDataEvent::RecordChange);
  Fire(AfterEdit);
}

void TDataSet::Post() {
  UpdateRecord();
  PostRecord();
}

void TDataSet::PostRecord() {
  if (!IsEditing(state_)) return;
  Fire(BeforePost);
  CheckRequiredFields();
  for (;;) {
    try {
      InternalPost(state_ == dsInsert);
      break;
    } catch (const std::exception& error) {
      // Retries only while OnPostError answers Retry; otherwise the error passes on with the state
      // and the edit buffer left as they were.
      if (!OnPostError || OnPostError(*this, error) != TDataAction::Retry) throw;
    }
  }
  modified_ = false;
  SetState(dsBrowse);
  // Fetches the stored record, which InternalPost left under the cursor.
  Resync();
  Notify(TDataEvent::DataSetChange);
  Fire(AfterPost);
}

void TDataSet::Cancel() {
  CheckActive();
  if (!IsEditing(state_)) return;
  Fire(BeforeCancel);
  InternalCancel();
  modified_ = false;
  SetState(dsBrowse);
  Resync();
  Notify(TDataEvent::DataSetChange);
  Fire(AfterCancel);
}

void TDataSet::Delete() {
  CheckActive();
  if (state_ == dsInsert) {
    // Deleting a record being inserted only drops it.
    Cancel();
    return;
  }
  if (!hasRecord_) throw EDatabaseError(kEmptyDataSetMessage);
  CheckCanModify();
  Fire(BeforeDelete);
  Fire(BeforeScroll);
  for (;;) {
    try {
      InternalDelete();
      break;
    } catch (const std::exception& error) {
      if (!OnDeleteError || OnDeleteError(*this, error) != TDataAction::Retry) throw;
    }
  }
  modified_ = false;
  SetState(dsBrowse);
  Resync();
  Notify(TDataEvent::DataSetChange);
  Fire(AfterDelete);
  Fire(AfterScroll);
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  InternalRefresh();
  Resync();
  Notify(TDataEvent::DataSetChange);
}

// ---- Bookmarks

TBookmark TDataSet::GetBookmark() const {
  CheckActive();
  // While inserting, the current buffer is not the record being shown, so no bookmark is given.
  return hasRecord_ && state_ != dsInsert ? GetBookmarkData() : TBookmark{};
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  CheckBrowseMode();
  Fire(BeforeScroll);
  // An empty bookmark fails like a missing record; BeforeScroll has fired by then, and AfterScroll
  // does not.
  if (bookmark.empty() || !InternalGotoBookmark(bookmark)) throw EDatabaseError("Record not found");
  ArrivedOnRecord();
  Notify(TDataEvent::DataSetChange);
  Fire(AfterScroll);
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const {
  return Active() && !bookmark.empty() && InternalBookmarkValid(bookmark);
}

// ---- Rows for list views

std::vector<std::vector<FieldValue>> TDataSet::ReadRows(int firstRecNo, int count,
                                                         const std::vector<TField*>& fields) {
  CheckActive();
  std::vector<std::vector<FieldValue>> rows;
  if (count <= 0 || (!hasRecord_ && state_ != dsInsert)) return rows;
  // The bookmark brings the cursor back after the reads; the edited number lets that row show its
  // edited values.
  const TBookmark home = hasRecord_ ? GetBookmarkData() : TBookmark{};
  const int editedRecNo = state_ == dsEdit ? GetRecNo() : 0;
  const TRecordBuffer savedBuffer = dataBuffer_;
  // Read from the current buffer so each fetched row shows its stored values, not the edit buffer.
  dataBuffer_ = TRecordBuffer::Current;
  auto restore = [&] {
    // Runs on success and failure alike: it restores the buffer and the cursor, then recalculates
    // for the row that is current again.
    dataBuffer_ = savedBuffer;
    if (!home.empty()) (void)InternalGotoBookmark(home);
    CalculateFields();
  };
  // Rows of stored fields alone need no calculation, which is most of the
  // cost of a long read.
  const bool calculated = std::any_of(fields.begin(), fields.end(), [](const TField* f) { return f->Calculated(); });
  try {
    bool onRow = InternalSetRecNo(firstRecNo);
    while (onRow && static_cast<int>(rows.size()) < count) {
      if (calculated) CalculateFields();
      std::vector<FieldValue>& row = rows.emplace_back();
      for (const TField* field : fields) row.push_back(ReadField(*field));
      onRow = GetRecord(TGetMode::Next) == TGetResult::Ok;
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  const int editedRow = editedRecNo - firstRecNo;
  // Example: editing record 12 while reading from 10 re-reads row 2 after restore, from the edit
  // buffer with its recalculated fields.
  if (editedRecNo > 0 && editedRow >= 0 && editedRow < static_cast<int>(rows.size())) {
    std::vector<FieldValue>& row = rows[static_cast<size_t>(editedRow)];
    for (size_t i = 0; i < fields.size(); ++i) row[i] = ReadField(*fields[i]);
  }
  return rows;
}

// ---- Notifications

void TDataSet::SetState(TDataSetState state) {
  if (state == state_) return;
  state_ = state;
  // dsEdit and dsInsert read the edit buffer; every other state reads the current one.
  dataBuffer_ = IsEditing(state) ? TRecordBuffer::Edit : TRecordBuffer::Current;
  Notify(TDataEvent::UpdateState);
}

void TDataSet::DisableControls() {
  // Only the outermost call records the state and clears the suppressed flag.
  if (disableCount_++ == 0) {
    eventSuppressed_ = false;
    stateAtDisable_ = state_;
  }
}

void TDataSet::EnableControls() {
  // An unmatched call is ignored; only the outermost one replays what was suppressed.
  if (disableCount_ == 0 || --disableCount_ > 0) return;
  if (stateAtDisable_ != state_) Notify(TDataEvent::UpdateState);
  if (eventSuppressed_) Notify(TDataEvent::DataSetChange);
}

void TDataSet::Notify(TDataEvent event, TField* field, int distance) {
  if (disableCount_ > 0) {
    // The event itself is dropped; only the fact that one occurred is kept for EnableControls.
    eventSuppressed_ = true;
    return;
  }
  // By index, without a copy: this runs on every scroll. A source that
  // detaches during the loop may make the next one miss this event.
  for (size_t i = 0; i < dataSources_.size(); ++i) dataSources_[i]->DataEvent(event, field, distance);
}

}  // namespace vesk
