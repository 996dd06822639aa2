#pragma once
// Field and index definitions in one line each, for the tables the tests and
// fuzz targets build. A field's number and place in the record are left for
// the table to lay out.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/files/FieldTypes.h"
#include "engine/files/IndexFile.h"

namespace vesk::testing {

inline FieldDefinition MakeField(std::string name, uint8_t type, uint8_t size = 0, uint8_t subtype = 0) {
  FieldDefinition field;
  field.name = std::move(name);
  field.type = type;
  field.size = size;
  field.subtype = subtype;
  return field;
}

// How an index orders and stores its keys; every field ascends unless
// `descending` is set.
struct IndexOptions {
  bool unique = false;
  bool caseInsensitive = false;
  uint8_t compression = kCompressNone;
  bool descending = false;
};

// An index over the fields numbered `fields`.
inline IndexDefinition IndexOn(std::string name, std::vector<uint16_t> fields, const IndexOptions& options) {
  IndexDefinition index;
  index.name = std::move(name);
  index.fieldNumbers = std::move(fields);
  index.fieldDescending.assign(index.fieldNumbers.size(), options.descending);
  index.unique = options.unique;
  index.caseInsensitive = options.caseInsensitive;
  index.compression = options.compression;
  return index;
}

}  // namespace vesk::testing
