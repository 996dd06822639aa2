/*
 * Runs the address-book workload against the engine. The table is built from the shared column
 * list and bulk-loaded through a cursor on an exclusively opened table. Two shared cursors then
 * serve it: one in primary-index order for appends, updates and deletes by ZIndex, and one on
 * LNameIndex for prefix lookups, positions and counts. CreateForBulk, BulkAppend and FinishBulk
 * run in that order before OpenShared, and Close drops the shared cursors, after which ById and
 * ByName throw. SQL goes through component-layer queries on the database registered in the
 * constructor, and every cursor call reuses the one record buffer record_.
 */
#include "bench/EngineAddressStore.h"

#include <filesystem>
#include <stdexcept>

#include "bench/AddressSchema.h"
#include "engine/components/VdbDatabase.h"
#include "engine/components/VdbQuery.h"
#include "engine/core/DataCursor.h"
#include "engine/core/DataDirectory.h"
#include "engine/core/DataSession.h"
#include "engine/core/TableCopy.h"
#include "engine/core/TableOptimize.h"
#include "engine/core/TableRepair.h"
#include "engine/files/Collation.h"

namespace vesk::bench {

namespace {

// Index name chosen by the name-ordered cursors in OpenShared and WalkFirst.
constexpr const char* kLastNameIndex = "LNameIndex";

// Field numbers are one-based, so the column at position 0 becomes field 1. Text columns carry
// their width as the field size, and the other kinds leave size unset.
FieldDefinition MakeField(size_t position, const AddressColumn& column) {
  FieldDefinition field;
  field.number = static_cast<uint16_t>(position + 1);
  field.name = column.name;
  switch (column.kind) {
    case ColumnKind::AutoInc:
      field.type = kTypeInteger;
      field.subtype = kSubtypeAutoInc;
      break;
    case ColumnKind::Text:
      field.type = kTypeString;
      field.size = column.width;
      break;
    case ColumnKind::Date: field.type = kTypeDate; break;
    case ColumnKind::Integer: field.type = kTypeInteger; break;
    case ColumnKind::Boolean: field.type = kTypeBoolean; break;
    case ColumnKind::Memo:
      field.type = kTypeBlob;
      field.subtype = kSubtypeMemo;
      break;
  }
  return field;
}

// Builds the fields, a unique ascending primary index over kPrimaryKeyColumns, and one
// case-insensitive ascending single-field secondary index per entry of kNameIndexes. Each column
// position is shifted to the one-based field number MakeField gives it; for example, column 3
// becomes field 4.
TableDefinition AddressTableDefinition() {
  TableDefinition definition;
  for (size_t i = 0; i < kAddressColumns.size(); ++i) {
    definition.data.fields.push_back(MakeField(i, kAddressColumns[i]));
  }
  IndexDefinition primary;
  primary.unique = true;
  for (size_t column : kPrimaryKeyColumns) {
    primary.fieldNumbers.push_back(static_cast<uint16_t>(column + 1));
    primary.fieldDescending.push_back(false);
  }
  definition.primary = primary;
  for (const NameIndex& name : kNameIndexes) {
    IndexDefinition index;
    index.name = name.name;
    index.caseInsensitive = true;
    index.fieldNumbers = {static_cast<uint16_t>(name.column + 1)};
    index.fieldDescending = {false};
    definition.secondaries.push_back(index);
  }
  return definition;
}

}  // namespace

EngineAddressStore::EngineAddressStore(const std::string& folder)
    : directory_(DefaultSession()->OpenDirectory(folder)), database_(std::make_unique<TVdbDatabase>()) {
  // The counter is shared by every instance in the process, so the first store is BENCH1 and the
  // second BENCH2. MakeQuery later finds the folder through this name.
  static int stores = 0;  // one database name per store: each size has its own folder
  database_->SetDatabaseName("BENCH" + std::to_string(++stores));
  database_->SetDirectory(folder);
  database_->Open();
}

EngineAddressStore::~EngineAddressStore() = default;

// Reads the settings from the session this directory belongs to, so the text follows the
// configured flush and lock protocol rather than fixed values.
std::string EngineAddressStore::Settings() const {
  const SessionSettings& s = directory_->Session().Settings();
  return std::string("Vesk engine: ") + (s.forceBufferFlush ? "flush after every write" : "no sync after writes") +
         ", " + (s.lockProtocol == LockProtocol::Pessimistic ? "pessimistic" : "optimistic") +
         " record locks, default caches; bulk load on an exclusively opened table, other changes written through";
}

// Close comes first so that no shared cursor holds the table while it is replaced, and any earlier
// bulk cursor is dropped as well. IfExists::Replace discards a table left from a previous run. The
// new table is opened with the second argument true, which gives the exclusive open the bulk
// cursor works on.
void EngineAddressStore::CreateForBulk() {
  Close();
  bulk_.reset();
  directory_->CreateTable(kAddressTable, AddressTableDefinition(), IfExists::Replace);
  bulk_ = std::make_unique<TDataCursor>(directory_->OpenTable(kAddressTable, true, false), false);
}

// Throws logic_error unless CreateForBulk has run and FinishBulk has not. Each contact is filled
// into record_ and appended in the given order, and an empty batch appends nothing.
void EngineAddressStore::BulkAppend(const std::vector<Contact>& contacts) {
  if (!bulk_) throw std::logic_error("bulk append without CreateForBulk");
  for (const Contact& contact : contacts) {
    Fill(*bulk_, contact);
    bulk_->Append(record_);
  }
}

void EngineAddressStore::FinishBulk() {
  bulk_.reset();  // the last user of the exclusive table: closing writes its caches
}

// A second call while the store is open returns at once. Both cursors open the table with the
// exclusive flag false; byName_ is switched to LNameIndex while byId_ stays on the primary index.
void EngineAddressStore::OpenShared() {
  if (byId_) return;
  byId_ = std::make_unique<TDataCursor>(directory_->OpenTable(kAddressTable, false, false), false);
  byName_ = std::make_unique<TDataCursor>(directory_->OpenTable(kAddressTable, false, false), false);
  byName_->SetIndexName(kLastNameIndex);
}

// The name cursor is released before the id cursor. bulk_ is not touched, so a bulk load in
// progress stays open.
void EngineAddressStore::Close() {
  byName_.reset();
  byId_.reset();
}

TDataCursor& EngineAddressStore::ById() {
  if (!byId_) throw std::logic_error("engine store used while closed");
  return *byId_;
}

TDataCursor& EngineAddressStore::ByName() {
  if (!byName_) throw std::logic_error("engine store used while closed");
  return *byName_;
}

// InitRecord resets record_ for this cursor. Position 0, the ZIndex, is skipped so the table
// assigns it, and null values are never put, which leaves those fields as InitRecord made them.
void EngineAddressStore::Fill(TDataCursor& cursor, const Contact& contact) {
  cursor.InitRecord(record_);
  for (size_t i = 1; i < contact.size(); ++i) {
    if (!IsNull(contact[i])) cursor.PutField(record_, i, contact[i]);
  }
}

// Uses a cursor of its own rather than the shared ones, so it works whether the store is open or
// closed. It reads up to count records in LNameIndex order from either end and stops early when
// the table runs out; a count of zero or less reads nothing.
void EngineAddressStore::WalkFirst(int count, bool descending) {
  TDataCursor cursor(directory_->OpenTable(kAddressTable, false, true), true);
  cursor.SetIndexName(kLastNameIndex);
  bool onRecord = descending ? cursor.MoveLast() : cursor.MoveFirst();
  for (int i = 0; i < count && onRecord; ++i) {
    cursor.GetCurrent(record_);
    onRecord = descending ? cursor.MovePrior() : cursor.MoveNext();
  }
}

// Appends through the primary-order cursor, then reads the ZIndex the table assigned back out of
// record_, for use in later updates and deletes.
int64_t EngineAddressStore::Append(const Contact& contact) {
  TDataCursor& cursor = ById();
  Fill(cursor, contact);
  cursor.Append(record_);
  return std::get<int64_t>(cursor.GetField(record_, kColZIndex));
}

// Returns false when Locate finds nothing. Otherwise the result is whether the found record could
// be read into record_.
bool EngineAddressStore::LocatePrefix(const std::string& prefix) {
  TDataCursor& cursor = ByName();
  if (!cursor.Locate({kColLName}, {FieldValue(prefix)}, LocateOptions{true, true})) return false;
  return cursor.GetCurrent(record_);
}

// Callers count positions from zero while SetRecNo counts from one, so position 0 asks for the
// first record. When SetRecNo reports failure, nothing is read.
void EngineAddressStore::ReadAtPosition(uint32_t position) {
  TDataCursor& cursor = ByName();
  if (cursor.SetRecNo(position + 1)) cursor.GetCurrent(record_);
}

uint64_t EngineAddressStore::RecordCount() { return ByName().RecordCount(); }

// Leaves the id cursor on the matching record, which UpdateCity and DeleteRecord then act on. A
// missing ZIndex throws runtime_error instead of returning.
void EngineAddressStore::FindById(int64_t zindex) {
  if (!ById().Locate({kColZIndex}, {FieldValue(zindex)}, LocateOptions{})) {
    throw std::runtime_error("Vesk: no record with ZIndex " + std::to_string(zindex));
  }
}

// Edit works on the record the cursor is on, so it must follow FindById on this same cursor. Only
// City is changed before Post.
void EngineAddressStore::UpdateCity(int64_t zindex, const std::string& city) {
  FindById(zindex);
  TDataCursor& cursor = ById();
  cursor.Edit({}, record_);
  cursor.PutField(record_, kColCity, city);
  cursor.Post(record_);
}

void EngineAddressStore::DeleteRecord(int64_t zindex) {
  FindById(zindex);
  ById().Delete();
}

// Ties the query to the store's database by name and asks for a live result.
std::unique_ptr<TVdbQuery> EngineAddressStore::MakeQuery(const std::string& sql) {
  auto query = std::make_unique<TVdbQuery>();
  query->SetDatabaseName(database_->DatabaseName());
  query->SetSQL(sql);
  query->RequestLive = true;
  return query;
}

// With Top, the row limit goes into the SQL as TOP; otherwise the whole ordered result is opened
// and the loop stops after count rows. For example, Top with count 10, an empty where and
// LastNameNoCase gives SELECT TOP 10 * FROM the address table ORDER BY LName ASC NOCASE.
void EngineAddressStore::QueryFirst(const std::string& where, QueryOrder order, QueryRows rows, int count) {
  std::string sql = "SELECT ";
  if (rows == QueryRows::Top) sql += "TOP " + std::to_string(count) + " ";
  sql += std::string("* FROM ") + kAddressTable;
  if (!where.empty()) sql += " WHERE " + where;
  sql += order == QueryOrder::LastNameNoCase ? " ORDER BY LName ASC NOCASE" : " ORDER BY City";
  const auto query = MakeQuery(sql);
  query->Open();
  query->First();
  // Every field of each row, as a list showing it would fetch them.
  for (int row = 0; row < count && !query->Eof(); ++row, query->Next()) {
    for (size_t i = 0; i < query->FieldCount(); ++i) (void)query->FieldAt(i).AsVariant();
  }
}

// WHERE is always appended, so where must be non-empty; the count is the opened result's
// RecordCount.
uint64_t EngineAddressStore::CountWhere(const std::string& where) {
  const auto query = MakeQuery(std::string("SELECT * FROM ") + kAddressTable + " WHERE " + where);
  query->Open();
  return static_cast<uint64_t>(query->RecordCount());
}

// The order clause puts the live result on LNameIndex, whose keys hold the
// upper-cased name: the engine answers UPPER(LName) = 'NAME' from a key range
// there, without reading a record.
uint64_t EngineAddressStore::CountLastName(const std::string& name) {
  // The name is upper-cased before it goes into the literal, so smith and SMITH give the same
  // count.
  const auto query = MakeQuery(std::string("SELECT * FROM ") + kAddressTable + " WHERE UPPER(LName) = '" +
                               UpperCase(name, 0) +
                               "' ORDER BY LName ASC NOCASE");
  query->Open();
  return static_cast<uint64_t>(query->RecordCount());
}

// The new value is passed as a parameter. An UPDATE without WHERE touches every record, so
// RowsAffected here is the table's record count.
uint64_t EngineAddressStore::SetAllMarked(bool marked) {
  const auto query = MakeQuery(std::string("UPDATE ") + kAddressTable + " SET Marked = :NewValue");
  query->ParamByName("NewValue").SetValue(marked);
  query->ExecSQL();
  return static_cast<uint64_t>(query->RowsAffected());
}

}  // namespace vesk::bench

namespace vesk::bench {

bool EngineAddressStore::CheckIntegrity() { return VerifyTable(directory_, kAddressTable, {}); }

// The result of RepairTable is discarded; only the rebuild matters here.
void EngineAddressStore::RebuildIndexes() { (void)RepairTable(directory_, kAddressTable, {false, true}, {}); }

void EngineAddressStore::Compact() { OptimizeTable(directory_, kAddressTable, "", true, {}); }

// Copies into a sibling folder named after this one with -copy appended, creating it if it is
// missing. The source is opened with the same flags WalkFirst uses.
void EngineAddressStore::CopyBeside() {
  const std::string folder = directory_->Path() + "-copy";
  std::filesystem::create_directories(folder);
  auto target = directory_->Session().OpenDirectory(folder);
  CopyTable(directory_->OpenTable(kAddressTable, false, true), kPrimarySlot, *target, kAddressTable, {});
}

}  // namespace vesk::bench
