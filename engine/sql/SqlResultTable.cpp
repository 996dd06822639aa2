/*
 * Fills a newly created table with query result rows. The constructor creates the table, replacing
 * any table with the same name, opens it, and prepares a blank initialized record. For each row,
 * the caller calls NewRow, sets columns with Put or PutBlob, then calls AppendRow, which validates
 * the row, writes its blobs and hands it to the fill helper with the next record id. Finish writes
 * the slots and builds the indexes; the destructor calls it if the caller did not.
 * EstimatedRecordBytes gives a rough per-record size from field definitions.
 */
#include "engine/sql/SqlResultTable.h"

#include <cstring>

#include "engine/files/DataFile.h"
#include "engine/files/EngineError.h"
#include "engine/files/RecordCodec.h"

namespace vesk {
namespace {

std::shared_ptr<TDataTable> CreateResultTable(TDataDirectory& directory, const std::string& name,
                                              const std::vector<FieldDefinition>& fields) {
  TableDefinition definition;
  definition.data.fields = fields;
  // IfExists::Replace means a table left by an earlier result with the same name is overwritten
  // rather than reported.
  directory.CreateTable(name, definition, IfExists::Replace);
  return directory.OpenTable(name, true, false);
}

}  // namespace

ResultTableWriter::ResultTableWriter(TDataDirectory& directory, const std::string& name,
                                     const std::vector<FieldDefinition>& fields)
    : table_(CreateResultTable(directory, name, fields)), fill_(*table_) {
  // The blank record is zeroed and then initialized once. NewRow copies it, so columns that are
  // never Put, or that receive null, keep their initial contents.
  blank_.assign(table_->Data().RecordSize(), 0);
  InitRecord(table_->Fields(), blank_.data(), blank_.size(), table_->Locale(), table_->Name());
  // Computed once, so AppendRow skips the per-row check when the fields do not need it.
  checksRows_ = RecordsNeedValidityChecks(table_->Fields());
}

ResultTableWriter::~ResultTableWriter() {
  if (finished_) return;
  try {
    Finish();
  } catch (const EVdbEngineError&) {
    // Unwinding from the failure that left the writer unfinished, which is
    // the one to report.
  }
}

// Returns a reference to the reused row buffer; it is reset by the next NewRow.
std::vector<uint8_t>& ResultTableWriter::NewRow() {
  row_ = blank_;
  blobs_.clear();
  return row_;
}

void ResultTableWriter::Put(size_t column, const FieldValue& value) {
  const FieldDefinition& field = table_->Fields().at(column);
  if (IsNull(value)) return;
  if (!field.IsBlob()) {
    PutFieldValue(field, row_.data(), value, table_->Locale(), table_->Name());
    return;
  }
  BlobChange change{column, {}};
  // Blob columns accept a string or Bytes. The value is queued and written only when AppendRow
  // runs.
  if (const auto* text = std::get_if<std::string>(&value)) {
    change.value.assign(text->begin(), text->end());
  } else if (const auto* bytes = std::get_if<Bytes>(&value)) {
    change.value = *bytes;
  } else {
    ThrowFieldError(VDB_INVALIDFLDTYPE, table_->Name(), field.name);
  }
  blobs_.push_back(std::move(change));
}

void ResultTableWriter::PutBlob(size_t column, std::vector<uint8_t>&& bytes) {
  const FieldDefinition& field = table_->Fields().at(column);
  if (!field.IsBlob()) ThrowFieldError(VDB_INVALIDFLDTYPE, table_->Name(), field.name);
  // Empty byte vectors are not queued, so the column keeps its blank value.
  if (!bytes.empty()) blobs_.push_back(BlobChange{column, std::move(bytes)});
}

void ResultTableWriter::AppendRow() {
  if (checksRows_) CheckRecordValidity(table_->Fields(), row_.data(), table_->Name());
  // Blobs go into the row buffer before a slot is taken, so the slot receives the finished row.
  for (const BlobChange& change : blobs_) fill_.PutBlob(row_.data(), table_->Fields()[change.fieldIndex], change.value);
  // The slot is taken only for a complete row: one handed out is written.
  uint32_t number = 0;
  uint8_t* slot = fill_.Next(number);
  std::memcpy(slot, row_.data(), row_.size());
  // Record ids run 1, 2, 3 and so on, in append order.
  SetSlotRecordId(slot, ++lastId_);
  fill_.Add(number, slot);
}

void ResultTableWriter::Finish() {
  // Set first, so a throw from WriteSlots or BuildIndexes does not lead the destructor to run
  // Finish again.
  finished_ = true;
  fill_.WriteSlots();
  fill_.BuildIndexes();
}

// Example: a string(20) column plus an integer column gives kRecordPrefixSize + 22 + 11. Autoinc
// fields are skipped entirely.
uint64_t EstimatedRecordBytes(const std::vector<FieldDefinition>& fields) {
  uint64_t bytes = kRecordPrefixSize;
  for (const FieldDefinition& field : fields) {
    if (field.IsAutoInc()) continue;
    switch (field.type) {
      case kTypeString: bytes += 2u + field.size; break;
      case kTypeBytes: bytes += 1u + field.size; break;
      case kTypeBcd: bytes += 35; break;
      default: bytes += 11; break;  // the widest fixed type but BCD: extended
    }
  }
  return bytes;
}

}  // namespace vesk
