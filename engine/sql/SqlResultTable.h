#pragma once
// Fills a new table with the rows of a computed result in one batch of the
// table (see TDataTable::BeginBatch): the records are appended under one
// write lock, without a write per row, and written when Finish ends the
// batch. The table gets the physical-record index every table has and no
// other.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/DataDirectory.h"
#include "engine/core/DataTable.h"

namespace vesk {

class ResultTableWriter {
 public:
  // Creates (replacing) table `name` of `directory` with `fields`.
  ResultTableWriter(TDataDirectory& directory, const std::string& name, const std::vector<FieldDefinition>& fields);

  // The columns as laid out in the table's records.
  const std::vector<FieldDefinition>& Fields() const { return table_->Fields(); }
  // Starts the next row: every column null. The image may be written
  // directly (whole field slots of Fields()) besides Put.
  std::vector<uint8_t>& NewRow();
  // Sets a column of the row; BLOB columns take text or bytes.
  void Put(size_t column, const FieldValue& value);
  void AppendRow();
  // Writes the table; a writer left without Finish writes what it has.
  void Finish() { batch_.Commit(); }

 private:
  std::shared_ptr<TDataTable> table_;
  TDataTable::BatchGuard batch_;
  std::vector<uint8_t> blank_;
  std::vector<uint8_t> row_;
  std::vector<BlobChange> blobs_;
};

// About the bytes a record of `fields` takes (before the table lays them out).
uint64_t EstimatedRecordBytes(const std::vector<FieldDefinition>& fields);

}  // namespace vesk
