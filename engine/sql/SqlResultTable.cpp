#include "engine/sql/SqlResultTable.h"

#include "engine/files/DataFile.h"
#include "engine/files/EngineError.h"
#include "engine/files/RecordCodec.h"

namespace vesk {
namespace {

constexpr uint32_t kFillCacheBytes = 1u << 20;

std::shared_ptr<TDataTable> CreateResultTable(TDataDirectory& directory, const std::string& name,
                                              const std::vector<FieldDefinition>& fields) {
  TableDefinition definition;
  definition.data.fields = fields;
  directory.CreateTable(name, definition, true);
  return directory.OpenTable(name, false, false);
}

}  // namespace

ResultTableWriter::ResultTableWriter(TDataDirectory& directory, const std::string& name,
                                     const std::vector<FieldDefinition>& fields)
    : table_(CreateResultTable(directory, name, fields)), batch_(table_->BeginBatch()) {
  // Nobody else uses the table yet: a larger record cache lets the rows go
  // out in long runs. Whoever opens it next gets the session's limits.
  table_->Data().SetCacheLimits(kFillCacheBytes, kFillCacheBytes);
  blank_.assign(table_->Data().RecordSize(), 0);
  InitRecord(table_->Fields(), blank_.data(), blank_.size(), table_->Locale(), table_->Name());
}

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
  if (const auto* text = std::get_if<std::string>(&value)) {
    change.value.assign(text->begin(), text->end());
  } else if (const auto* bytes = std::get_if<Bytes>(&value)) {
    change.value = *bytes;
  } else {
    ThrowFieldError(VDB_INVALIDFLDTYPE, table_->Name(), field.name);
  }
  blobs_.push_back(std::move(change));
}

void ResultTableWriter::AppendRow() { table_->AppendRecord(row_, blobs_, false); }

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
