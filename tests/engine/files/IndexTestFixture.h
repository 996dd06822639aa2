#pragma once
// Shared helpers of the index tests: field definitions, record slot images
// and an in-memory index file.

#include <memory>
#include <string>
#include <vector>

#include "engine/files/Coding.h"
#include "engine/files/FieldTypes.h"
#include "engine/files/IndexFile.h"
#include "engine/files/OsFile.h"
#include "tests/support/Definitions.h"

namespace vesk::testing {

// Lays fields out one after another behind the 9-byte record prefix.
class FieldList {
 public:
  FieldDefinition& Add(uint8_t type, uint8_t size, uint8_t physicalSize) {
    const auto number = static_cast<uint16_t>(fields_.size() + 1);
    FieldDefinition& field = fields_.emplace_back(MakeField("F" + std::to_string(number), type, size));
    field.number = number;
    field.offset = next_;
    field.physicalSize = physicalSize;
    next_ = static_cast<uint16_t>(next_ + physicalSize + 1);
    return field;
  }
  FieldDefinition& String(uint8_t size) { return Add(kTypeString, size, static_cast<uint8_t>(size + 1)); }
  const std::vector<FieldDefinition>& Fields() const { return fields_; }
  size_t RecordSize() const { return next_; }

 private:
  std::vector<FieldDefinition> fields_;
  uint16_t next_ = 9;
};

// A record slot image built field by field.
class Slot {
 public:
  Slot(const FieldList& fields, int32_t recordId) : fields_(fields), bytes_(fields.RecordSize(), 0) {
    PutInt32LE(bytes_.data() + 5, recordId);
  }
  Slot& Text(int field, const std::string& text) {
    const FieldDefinition& f = fields_.Fields()[field - 1];
    bytes_[f.offset] = 1;
    std::copy(text.begin(), text.end(), bytes_.begin() + f.offset + 1);
    return *this;
  }
  Slot& Raw(int field, const std::vector<uint8_t>& value) {
    const FieldDefinition& f = fields_.Fields()[field - 1];
    bytes_[f.offset] = 1;
    std::copy(value.begin(), value.end(), bytes_.begin() + f.offset + 1);
    return *this;
  }
  const uint8_t* Data() const { return bytes_.data(); }

 private:
  const FieldList& fields_;
  std::vector<uint8_t> bytes_;
};

inline IndexDefinition MakeIndex(std::string name, std::vector<uint16_t> fields, bool unique = true,
                                 uint8_t compression = kCompressNone) {
  return IndexOn(std::move(name), std::move(fields), {.unique = unique, .compression = compression});
}

// A fresh in-memory index file with the given indexes.
inline std::shared_ptr<OsFile> NewIndexFile(const std::string& name, const std::vector<FieldDefinition>& fields,
                                            std::optional<IndexDefinition> primary,
                                            std::vector<IndexDefinition> secondaries) {
  if (primary) PrepareIndexDefinition(*primary, true, fields, name);
  for (IndexDefinition& index : secondaries) PrepareIndexDefinition(index, false, fields, name);
  // A new name per call: earlier files of a test may still be open.
  static int serial = 0;
  auto file = FileList::Instance().Create("/mem/" + name + std::to_string(++serial) + ".IDX", OpenMode::Shared, true,
                                          IfExists::Replace);
  IndexFile::Create(*file, primary, secondaries, {});
  return file;
}

}  // namespace vesk::testing
