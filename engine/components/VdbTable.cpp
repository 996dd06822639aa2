/*
 * TVdbTable makes one engine table usable as a TDataSet through a TDataCursor that exists only
 * while the data set is open. InternalOpen builds the cursor from the directory the session gives
 * for databaseName_, applies the stored index choice, fills the field definitions and installs the
 * filters; InternalClose drops the cursor, the filter handles and the buffers. Record bytes live
 * in current_ (the fetched record) and edit_ (the record being inserted or edited). GetFieldData
 * reads one of these, or the candidate in filterBuffer_ while OnFilterRecord runs. Table-wide
 * operations use the open cursor's table, or open the table briefly when the data set is closed.
 */
#include "engine/components/VdbTable.h"

#include <algorithm>

#include "engine/components/ApplicationErrors.h"
#include "engine/core/TextUtil.h"
#include "engine/files/EngineError.h"
#include "engine/files/RecordCodec.h"

namespace vesk {
TVdbTable::TVdbTable(TVdbSession& session) : session_(session) {}

TVdbTable::~TVdbTable() { Close(); }

void TVdbTable::CheckClosed() const {
  // These setters change which table opens or how it opens, and InternalOpen is the only place
  // that reads them, so an active data set refuses them.
  if (Active()) throw EDatabaseError(kOpenDataSetMessage);
}

void TVdbTable::SetDatabaseName(const std::string& name) {
  CheckClosed();
  databaseName_ = Trim(name);
  // Backslashes become forward slashes, so "data\sub" is stored as "data/sub", the same form
  // SetTableName produces.
  std::replace(databaseName_.begin(), databaseName_.end(), '\\', '/');
}

void TVdbTable::SetTableName(const std::string& name) {
  CheckClosed();
  std::string path = Trim(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  // A directory part moves into databaseName_: "data/GAddress.DAT" gives database "data" and path
  // "GAddress.DAT". A leading slash alone, as in "/GAddress", gives "/" instead of an empty name.
  // Without a slash the database name is left as it was.
  if (auto slash = path.rfind('/'); slash != std::string::npos) {
    databaseName_ = slash == 0 ? "/" : path.substr(0, slash);
    path.erase(0, slash + 1);
  }
  tableName_ = BareTableName(path);
}

void TVdbTable::SetExclusive(bool exclusive) {
  CheckClosed();
  exclusive_ = exclusive;
}

void TVdbTable::SetReadOnly(bool readOnly) {
  CheckClosed();
  readOnly_ = readOnly;
}

// The directory is looked up in the session on every call, so a changed database name takes effect
// at the next operation.
std::shared_ptr<TDataDirectory> TVdbTable::Directory() { return session_.DirectoryFor(databaseName_); }

TDataCursor& TVdbTable::Cursor() {
  // Every operation that needs the open table goes through here and throws on a closed data set.
  if (!cursor_) throw EDatabaseError(kClosedDataSetMessage);
  return *cursor_;
}

// ---- index and searches ----

void TVdbTable::SetIndexName(const std::string& name) {
  if (cursor_) {
    // Controls are switched back on in both the failure path and the normal path, so an unknown
    // index name does not leave them disabled.
    DisableControls();
    try {
      Cursor().SetIndexName(name);
    } catch (...) {
      EnableControls();
      throw;
    }
    EnableControls();
  }
  // A name and a field list are exclusive: setting one clears the other. InternalOpen and
  // CopyTable prefer indexFieldNames_ when it is not empty.
  indexName_ = Trim(name);
  indexFieldNames_.clear();
}

void TVdbTable::SetIndexFieldNames(const std::string& names) {
  // The cursor is told first, so if it throws, the stored field names stay unchanged.
  if (cursor_) Cursor().SetIndexFieldNames(names);
  indexFieldNames_ = names;
  indexName_.clear();
}

bool TVdbTable::FindKey(const std::vector<FieldValue>& values) {
  // PositionBy runs the search. The result is true only when the key is found and the record is
  // fetched into current_.
  return PositionBy([&] { return Cursor().FindKey(values) && FetchCurrent(); });
}

void TVdbTable::FindNearest(const std::vector<FieldValue>& values) {
  PositionBy([&] {
    // The outcome of the nearest search is not checked; whatever record the cursor lands on is
    // fetched.
    Cursor().FindNearest(values);
    return FetchCurrent();
  });
}

void TVdbTable::SetRange(const std::vector<FieldValue>& start, const std::vector<FieldValue>& end) {
  Cursor().SetRange(start, end);
  // After the range changes, the data set moves to the first record inside the new bounds.
  First();
}

void TVdbTable::CancelRange() {
  Cursor().CancelRange();
  First();
}

// ---- filters ----

void TVdbTable::SetFilter(const std::string& text) {
  if (cursor_) {
    // The expression is compiled before filterText_ is stored, so a compile error leaves both the
    // text and the installed filter as they were.
    InstallExpression(text, filterOptions_);
    filterText_ = text;
    if (filtered_) First();
    return;
  }
  // While closed the text is only stored, and InternalOpen compiles it.
  filterText_ = text;
}

void TVdbTable::SetFilterOptions(const vesk::FilterOptions& options) {
  if (cursor_) {
    InstallExpression(filterText_, options);
    filterOptions_ = options;
    if (filtered_) First();
    return;
  }
  filterOptions_ = options;
}

void TVdbTable::SetFiltered(bool filtered) {
  // filtered_ is stored first because SwitchFilters reads it to decide whether to activate or
  // deactivate the handles.
  filtered_ = filtered;
  if (cursor_) {
    SwitchFilters();
    First();
  }
}

void TVdbTable::SetOnFilterRecord(FilterRecordEvent handler) {
  onFilterRecord_ = std::move(handler);
  // A handler set on a closed data set is installed by InstallCallback at InternalOpen.
  if (!cursor_) return;
  InstallCallback();
  if (filtered_) First();
}

FilterOptimizeLevel TVdbTable::GetFilterOptimizeLevel() {
  // foNone is returned when the data set is closed, has no expression filter, or has filtering
  // switched off.
  if (!cursor_ || !expressionFilter_ || !filtered_) return foNone;
  return cursor_->FilterLevel(*expressionFilter_);
}

void TVdbTable::InstallExpression(const std::string& text, const vesk::FilterOptions& options) {
  std::shared_ptr<const CompiledFilter> compiled;
  // Blank or whitespace-only text leaves compiled null, so the old expression filter is dropped
  // and none replaces it.
  if (!Trim(text).empty()) {
    TDataTable& table = cursor_->Table();
    // Compiling before dropping the old handle means a parse or type error leaves the old filter
    // in place.
    compiled = std::make_shared<const CompiledFilter>(CompiledFilter::Compile(
        text, table.Fields(), table.Locale(), options, table.Name(), filterEnvironment_.get()));
  }
  if (expressionFilter_) cursor_->DropFilter(*expressionFilter_);
  expressionFilter_.reset();
  // A new handle's active state is set only by the SwitchFilters call that follows.
  if (compiled) expressionFilter_ = cursor_->AddFilter(std::move(compiled));
  SwitchFilters();
}

void TVdbTable::InstallCallback() {
  if (callbackFilter_) cursor_->DropFilter(*callbackFilter_);
  callbackFilter_.reset();
  // The callback captures this. The cursor that holds it is owned by cursor_ and reset in
  // InternalClose, so the callback never outlives the table.
  if (onFilterRecord_) callbackFilter_ = cursor_->AddFilter([this](const uint8_t* record) { return AcceptRecord(record); });
  SwitchFilters();
}

void TVdbTable::SwitchFilters() {
  // Copies of both optional handles are walked; a filter that is not installed is skipped.
  for (const auto& handle : {expressionFilter_, callbackFilter_}) {
    if (!handle) continue;
    if (filtered_) {
      cursor_->ActivateFilter(*handle);
    } else {
      cursor_->DeactivateFilter(*handle);
    }
  }
}

bool TVdbTable::AcceptRecord(const uint8_t* record) {
  // The candidate stands in for the current record while the handler runs.
  filterBuffer_.assign(record, record + cursor_->RecordSize());
  filterRecord_ = &filterBuffer_;
  bool accept = true;
  try {
    onFilterRecord_(*this, accept);
  } catch (const std::exception& error) {
    HandleApplicationError(error);
    // A failing handler is reported and its record is kept. Neither catch rethrows, so
    // filterRecord_ is always cleared below.
    accept = true;
  } catch (...) {
    HandleApplicationError(std::runtime_error("Unknown error in the record filter of the table '" + tableName_ + "'"));
    accept = true;
  }
  filterRecord_ = nullptr;
  return accept;
}

// ---- table-wide operations ----

template <typename Action>
auto TVdbTable::WithTable(bool write, Action action) {
  // When closed, the table is opened without exclusivity, read-only unless write is set, and held
  // only by the local table for this call.
  if (cursor_) return action(cursor_->Table());
  auto table = Directory()->OpenTable(tableName_, false, !write);
  return action(*table);
}

void TVdbTable::CreateTable(const TableDefinition& definition, bool overwrite) {
  CheckClosed();
  // overwrite maps to IfExists::Replace, otherwise IfExists::Refuse.
  Directory()->CreateTable(tableName_, definition, overwrite ? IfExists::Replace : IfExists::Refuse);
}

void TVdbTable::DeleteTable() {
  CheckClosed();
  Directory()->DeleteTable(tableName_);
}

bool TVdbTable::Exists() { return Directory()->TableExists(tableName_); }

void TVdbTable::EmptyTable() {
  if (cursor_) {
    Cursor().Table().EmptyTable();
    // The open data set moves to the first record after its table is emptied.
    First();
    return;
  }
  // A closed table is opened exclusively and writable just for the emptying.
  auto table = Directory()->OpenTable(tableName_, true, false);
  table->EmptyTable();
}

void TVdbTable::FlushBuffers() { Cursor().FlushBuffers(); }

void TVdbTable::AddIndex(const IndexDefinition& index) {
  WithTable(true, [&](TDataTable& table) { return table.AddSecondaryIndex(index); });
}

void TVdbTable::DeleteIndex(const std::string& name) {
  WithTable(true, [&](TDataTable& table) {
    table.DeleteIndex(name);
    return 0;
  });
}

void TVdbTable::LockTable() { Cursor().Table().LockTable(cursor_.get()); }
void TVdbTable::UnlockTable() { Cursor().Table().UnlockTable(cursor_.get()); }
bool TVdbTable::LockSemaphore(int number) { return Cursor().Table().LockSemaphore(static_cast<uint32_t>(number)); }
void TVdbTable::UnlockSemaphore(int number) { Cursor().Table().UnlockSemaphore(static_cast<uint32_t>(number)); }

std::vector<std::string> TVdbTable::IndexNames() {
  return WithTable(false, [](TDataTable& table) {
    std::vector<std::string> names;
    // Names come out in the order of KeyedSlots, one for each keyed slot.
    for (int slot : table.KeyedSlots()) names.push_back(table.Indexes().Definition(slot).name);
    return names;
  });
}

DataHeader TVdbTable::Header() {
  if (cursor_) return cursor_->Table().Data().Header();
  auto directory = Directory();
  // A closed table's data file is opened shared, honouring the directory's in-memory flag, and
  // only its header is peeked at.
  const OwnedFile file(FileList::Instance().Open(directory->FilePath(tableName_, ".DAT"), OpenMode::Shared, true,
                                                 directory->InMemory()));
  return DataFile::PeekHeader(*file);
}

std::string TVdbTable::GetVersionNum() { return VersionText(Header().version); }
int TVdbTable::GetLanguageID() { return Header().languageId; }
int TVdbTable::GetSortID() { return Header().sortId; }
int TVdbTable::GetUserMajorVersion() { return Header().userMajorVersion; }
int TVdbTable::GetUserMinorVersion() { return Header().userMinorVersion; }
int TVdbTable::GetBlobBlockSize() {
  // Only the low 16 bits count, and 0 means 512: a stored 0x10400 gives 0x0400, which is 1024.
  const int size = Header().blobBlockSize & 0xFFFF;
  return size == 0 ? 512 : size;
}

std::vector<uint8_t> TVdbTable::ReadBlob(const TField& field) {
  const bool editing = State() == dsEdit || State() == dsInsert;
  // Edit and insert states read edit_; other states read current_.
  std::vector<uint8_t>& buffer = editing ? edit_ : current_;
  // An empty buffer (nothing fetched yet) or a field with number 0 gives an empty value. Otherwise
  // the 1-based field number becomes the cursor's 0-based index.
  if (buffer.empty() || field.FieldNo() == 0) return {};
  return Cursor().ReadBlob(buffer, static_cast<size_t>(field.FieldNo() - 1));
}

// The bytes are assigned through the field like any other value.
void TVdbTable::WriteBlob(TField& field, const std::vector<uint8_t>& value) { field.SetAsVariant(Bytes(value)); }

// The piecewise BLOB operations act only on edit_, so they are meant for edit or insert state.
void TVdbTable::OpenEditBlob(TField& field) { Cursor().OpenBlob(edit_, static_cast<size_t>(field.FieldNo() - 1)); }

void TVdbTable::PutEditBlob(TField& field, size_t offset, const uint8_t* data, size_t length) {
  Cursor().PutBlob(edit_, static_cast<size_t>(field.FieldNo() - 1), offset, data, length);
}

void TVdbTable::TruncateEditBlob(TField& field, size_t length) {
  Cursor().TruncateBlob(edit_, static_cast<size_t>(field.FieldNo() - 1), length);
}

// ---- data-set hooks ----

void TVdbTable::InternalOpen() {
  auto directory = Directory();
  // The cursor is built in a local variable and reaches cursor_ only after the index and field
  // definitions succeed. A failing open or an unknown index therefore leaves the data set without
  // a cursor.
  auto cursor = std::make_unique<TDataCursor>(directory->OpenTable(tableName_, exclusive_, readOnly_), readOnly_);
  if (!indexFieldNames_.empty()) {
    cursor->SetIndexFieldNames(indexFieldNames_);
  } else {
    cursor->SetIndexName(indexName_);
  }
  TFieldDefs& defs = FieldDefsForUpdate();
  defs.Clear();
  for (const FieldDefinition& field : cursor->Fields()) {
    defs.Add(field.name, FieldTypeOf(field), DeclaredSizeOf(field), field.required);
  }
  cursor_ = std::move(cursor);
  // The expression environment must exist before InstallExpression, which passes it to the
  // compiler.
  filterEnvironment_ = std::make_unique<TableExpressionEnvironment>(cursor_->Table());
  try {
    InstallExpression(filterText_, filterOptions_);
    InstallCallback();
  } catch (...) {
    // If a filter fails to install, the cursor, the environment and any handle already made are
    // undone, so the data set stays closed.
    InternalClose();
    throw;
  }
}

void TVdbTable::InternalClose() {
  cursor_.reset();
  filterEnvironment_.reset();
  // Filter handles belong to the cursor just destroyed, so they are forgotten with it.
  expressionFilter_.reset();
  callbackFilter_.reset();
  current_.clear();
  edit_.clear();
}

// Positioning only moves the cursor before the first or after the last record; GetRecord then
// fetches.
void TVdbTable::InternalFirst() { Cursor().SetToBegin(); }
void TVdbTable::InternalLast() { Cursor().SetToEnd(); }

bool TVdbTable::FetchCurrent() { return Cursor().GetCurrent(current_); }

TGetResult TVdbTable::GetRecord(TGetMode mode) {
  TDataCursor& cursor = Cursor();
  // One look for other writers' changes covers the move and the fetch.
  auto guard = cursor.Table().ReadLock();
  // Current does not move the cursor; a cursor resting at the beginning or end sits on no record
  // and reports Bof or Eof.
  switch (mode) {
    case TGetMode::Next:
      if (!cursor.MoveNext()) return TGetResult::Eof;
      break;
    case TGetMode::Prior:
      if (!cursor.MovePrior()) return TGetResult::Bof;
      break;
    case TGetMode::Current:
      if (cursor.AtBegin()) return TGetResult::Bof;
      if (cursor.AtEnd()) return TGetResult::Eof;
      break;
  }
  // A failed fetch is reported as Bof when the cursor is at the beginning, otherwise as Eof.
  if (!FetchCurrent()) return cursor.AtBegin() ? TGetResult::Bof : TGetResult::Eof;
  return TGetResult::Ok;
}

void TVdbTable::InternalInitRecord(bool) { Cursor().InitRecord(edit_); }

void TVdbTable::InternalEdit() { Cursor().Edit(current_, edit_); }

void TVdbTable::InternalPost(bool inserting) {
  // A copy goes to the engine. Whatever the engine leaves in it becomes both edit_ and current_,
  // and current_ is then replaced by the re-read record.
  std::vector<uint8_t> record = edit_;
  if (inserting) {
    Cursor().Append(record);
  } else {
    Cursor().Post(record);
  }
  edit_ = record;
  current_ = std::move(record);
  // Records the engine has just written are re-read so that open BLOB handles never reach the current buffer.
  FetchCurrent();
}

void TVdbTable::InternalCancel() {
  // Cancel can run on a closed data set, so the cursor is checked; edit_ is cleared either way.
  if (cursor_) cursor_->CancelEdit(edit_);
  edit_.clear();
}

void TVdbTable::InternalDelete() {
  Cursor().Delete();
  edit_.clear();
}

void TVdbTable::InternalRefresh() {}

// A closed data set reports record number 0 and record count 0.
int TVdbTable::GetRecNo() const { return cursor_ ? static_cast<int>(cursor_->RecNo()) : 0; }

bool TVdbTable::InternalSetRecNo(int recNo) {
  // Numbers below 1 are rejected before the unsigned cast, so 0 and negative values never reach
  // the cursor.
  if (recNo < 1 || !Cursor().SetRecNo(static_cast<uint32_t>(recNo))) return false;
  return FetchCurrent();
}

int TVdbTable::GetRecordCount() const { return cursor_ ? static_cast<int>(cursor_->RecordCount()) : 0; }

TBookmark TVdbTable::GetBookmarkData() const { return cursor_ ? cursor_->Bookmark() : TBookmark{}; }

bool TVdbTable::InternalGotoBookmark(const TBookmark& bookmark) {
  return Cursor().GotoBookmark(bookmark) && FetchCurrent();
}

bool TVdbTable::InternalBookmarkValid(const TBookmark& bookmark) const {
  // A closed data set or an empty bookmark is never valid.
  if (!cursor_ || bookmark.empty()) return false;
  // Checking moves the engine's cursor: come back to where the data set is.
  TBookmark here = cursor_->Bookmark();
  bool valid = cursor_->GotoBookmark(bookmark);
  // The cursor returns to its old position only when it had one; an empty bookmark for "here"
  // leaves the cursor where the check put it.
  if (!here.empty()) (void)cursor_->GotoBookmark(here);
  return valid;
}

FieldValue TVdbTable::GetFieldData(int fieldNo, TRecordBuffer buffer) const {
  if (!cursor_ || fieldNo < 1) return std::monostate{};
  const std::vector<uint8_t>& record =
      filterRecord_ != nullptr ? *filterRecord_ : (buffer == TRecordBuffer::Edit ? edit_ : current_);
  // A buffer of the wrong size, such as an empty current_ before any fetch, gives an empty value
  // instead of a decode.
  if (record.size() != cursor_->RecordSize()) return std::monostate{};
  const size_t index = static_cast<size_t>(fieldNo - 1);
  // at() throws for a field number beyond the table's fields.
  const FieldDefinition& field = cursor_->Fields().at(index);
  if (!field.IsBlob()) return cursor_->GetField(record, index);
  // A BLOB field's value is built from the BLOB bytes the cursor reads for that record.
  return BlobFieldValue(field, cursor_->ReadBlob(record, index));
}

void TVdbTable::SetFieldData(int fieldNo, const FieldValue& value) {
  // Field writes always go to edit_, whatever the state.
  Cursor().PutField(edit_, static_cast<size_t>(fieldNo - 1), value);
}

bool TVdbTable::InternalLocate(const std::vector<TField*>& fields, const std::vector<FieldValue>& values,
                               const LocateOptions& options) {
  std::vector<size_t> numbers;
  for (TField* field : fields) {
    // A single field with number 0 sends the whole search to the generic scan; otherwise the
    // 0-based field numbers go to the cursor's own Locate.
    if (field->FieldNo() == 0) return LocateByScan(fields, values, options);
    numbers.push_back(static_cast<size_t>(field->FieldNo() - 1));
  }
  if (!Cursor().Locate(numbers, values, options)) return false;
  return FetchCurrent();
}

}  // namespace vesk
