#pragma once
// Fills a new table with the rows of a computed result. The table is opened
// exclusively while it is filled: the slots go to the file in long runs
// without passing through the record cache, and the physical-record index
// (the only index the table gets) is built once from all of them at the end.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/DataDirectory.h"
#include "engine/core/DataTable.h"
#include "engine/core/NewTableFill.h"

namespace vesk {

class ResultTableWriter {
 public:
  // Creates (replacing) table `name` of `directory` with `fields`.
  ResultTableWriter(TDataDirectory& directory, const std::string& name, const std::vector<FieldDefinition>& fields);
  // A writer left without Finish writes what it has.
  ~ResultTableWriter();
  ResultTableWriter(const ResultTableWriter&) = delete;
  ResultTableWriter& operator=(const ResultTableWriter&) = delete;

  // The columns as laid out in the table's records.
  const std::vector<FieldDefinition>& Fields() const { return table_->Fields(); }
  // Room for `rows` more rows, to spare regrowing.
  void Reserve(size_t rows) { fill_.Reserve(rows, false); }
  // Starts the next row: every column null. The image may be written
  // directly (whole field slots of Fields()) besides Put.
  std::vector<uint8_t>& NewRow();
  // Sets a column of the row; BLOB columns take text or bytes.
  void Put(size_t column, const FieldValue& value);
  // Sets a BLOB column to the bytes as stored (empty: null).
  void PutBlob(size_t column, std::vector<uint8_t>&& bytes);
  void AppendRow();
  // Writes the rest of the rows and builds the table's index.
  void Finish();

 private:
  std::shared_ptr<TDataTable> table_;
  NewTableFill fill_;
  std::vector<uint8_t> blank_;
  bool checksRows_ = false;  // RecordsNeedValidityChecks
  std::vector<uint8_t> row_;
  int32_t lastId_ = 0;
  std::vector<BlobChange> blobs_;
  bool finished_ = false;
};

// About the bytes a record of `fields` takes (before the table lays them out).
uint64_t EstimatedRecordBytes(const std::vector<FieldDefinition>& fields);

}  // namespace vesk
