/*
 * Inline helpers fill a FieldDefinition or an IndexDefinition from a few arguments, so each field
 * or index in a table's list can be written as one expression. Members the helpers do not set keep
 * their default values.
 */
#pragma once
// Field and index definitions in one line each, for the tables the fuzz
// targets build.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/files/FieldTypes.h"
#include "engine/files/IndexFile.h"

namespace vesk::fuzz {

inline FieldDefinition Field(const std::string& name, uint8_t type, uint8_t size = 0, uint8_t subtype = 0) {
  FieldDefinition field;
  field.name = name;
  field.type = type;
  field.size = size;
  field.subtype = subtype;
  return field;
}

inline IndexDefinition Index(const std::string& name, std::vector<uint16_t> fields,
                             uint8_t compression = kCompressNone, bool caseInsensitive = false,
                             bool descending = false) {
  IndexDefinition index;
  index.name = name;
  index.fieldNumbers = std::move(fields);
  // The one descending flag is copied to every key field, so a key cannot mix ascending and
  // descending parts.
  index.fieldDescending.assign(index.fieldNumbers.size(), descending);
  index.compression = compression;
  index.caseInsensitive = caseInsensitive;
  return index;
}

}  // namespace vesk::fuzz
