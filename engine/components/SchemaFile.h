#pragma once
// Table schemas as JSON files (data/schemas/*.json): the field list, the
// indexes and the text-indexed fields of a table, in the form the data and
// index files are created from. Read by the vdb shell, the set-up and tests;
// written back by `vdb info --json`.
//
// {"languageId": 0, "blobBlockSize": 512,
//  "fields": [{"name": "LName", "type": "string", "size": 40, "required": false,
//              "default": "", "min": "", "max": "", "case": 0, "description": ""}],
//  "indexes": [{"name": "LNameIndex", "fields": ["LName"], "primary": false, "unique": false,
//               "caseInsensitive": true, "descending": [false], "compression": "none"}],
//  "textIndexFields": ["Comment"]}
//
// Omitted keys take the defaults shown; unknown keys are errors, so a
// misspelt key never passes silently.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/files/DataFile.h"
#include "engine/files/IndexFile.h"

namespace vesk {

struct TableSchema {
  DataFileParams params;                   // field numbers are positions, layout not yet computed
  std::optional<IndexDefinition> primary;  // key sizes not yet computed
  std::vector<IndexDefinition> secondaries;
  std::vector<uint16_t> textIndexFields;  // field numbers
};

// Parses schema text. Throws std::runtime_error naming the key and the
// problem, e.g. "fields[3].type: unknown type 'strnig'".
[[nodiscard]] TableSchema ParseSchema(std::string_view jsonText);
// Reads and parses a schema file; errors start with the file's path.
[[nodiscard]] TableSchema LoadSchemaFile(const std::string& path);

// The schema as JSON, keys in the order above, keys at their default left
// out. Throws std::runtime_error for a type or field number it cannot name.
[[nodiscard]] nlohmann::ordered_json SchemaToJson(const TableSchema& schema);

// The schema name of a field's type ("string", "memo", "autoinc", ...).
// Throws std::runtime_error for a type/subtype pair without a name.
[[nodiscard]] std::string FieldTypeName(const FieldDefinition& field);

}  // namespace vesk
