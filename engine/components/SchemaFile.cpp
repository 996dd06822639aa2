/*
 * Reads and writes a table's schema as JSON. ParseSchema checks a document's keys and values
 * strictly and builds the table parameters, the primary and secondary indexes and the text-index
 * fields. SchemaToJson writes the same shape back, leaving out keys that hold their defaults. The
 * kTypeNames table links each schema type name to an engine type, a subtype and a use of the
 * "size" key, and is searched in both directions. Errors are std::runtime_error whose message
 * starts with a dotted path such as "indexes[1].fields[0]"; LoadSchemaFile adds the file path in
 * front.
 */
#include "engine/components/SchemaFile.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "engine/files/Ascii.h"

namespace vesk {

namespace {

using Json = nlohmann::json;

// What the "size" key means for a type.
enum class SizeUse { kNone, kRequired, kDecimals };

// One row of the name table. Parsing finds a row by name, and writing finds the first row whose
// type and subtype match.
struct TypeName {
  std::string_view name;
  uint8_t type;
  uint8_t subtype;
  SizeUse size;
};

// A type/subtype pair missing here can be read by nothing and written by nothing: TypeOf fails for
// it.
constexpr std::array kTypeNames{
    TypeName{"string", kTypeString, kSubtypeNone, SizeUse::kRequired},
    TypeName{"fixedchar", kTypeString, kSubtypeFixedChar, SizeUse::kRequired},
    TypeName{"widestring", kTypeString, kSubtypeWideString, SizeUse::kRequired},
    TypeName{"date", kTypeDate, kSubtypeNone, SizeUse::kNone},
    TypeName{"blob", kTypeBlob, kSubtypeNone, SizeUse::kNone},
    TypeName{"memo", kTypeBlob, kSubtypeMemo, SizeUse::kNone},
    TypeName{"fmtmemo", kTypeBlob, kSubtypeFormattedMemo, SizeUse::kNone},
    TypeName{"graphic", kTypeBlob, kSubtypeGraphic, SizeUse::kNone},
    TypeName{"typedbinary", kTypeBlob, kSubtypeTypedBinary, SizeUse::kNone},
    TypeName{"boolean", kTypeBoolean, kSubtypeNone, SizeUse::kNone},
    TypeName{"smallint", kTypeSmallInt, kSubtypeNone, SizeUse::kNone},
    TypeName{"integer", kTypeInteger, kSubtypeNone, SizeUse::kNone},
    TypeName{"autoinc", kTypeInteger, kSubtypeAutoInc, SizeUse::kNone},
    TypeName{"word", kTypeWord, kSubtypeNone, SizeUse::kNone},
    TypeName{"uint32", kTypeUInt32, kSubtypeNone, SizeUse::kNone},
    TypeName{"largeint", kTypeLargeInt, kSubtypeNone, SizeUse::kNone},
    TypeName{"float", kTypeFloat, kSubtypeNone, SizeUse::kNone},
    TypeName{"money", kTypeFloat, kSubtypeMoney, SizeUse::kNone},
    TypeName{"extended", kTypeExtended, kSubtypeNone, SizeUse::kNone},
    TypeName{"bcd", kTypeBcd, kSubtypeNone, SizeUse::kDecimals},
    TypeName{"bytes", kTypeBytes, kSubtypeNone, SizeUse::kRequired},
    TypeName{"varbytes", kTypeVarBytes, kSubtypeNone, SizeUse::kRequired},
    TypeName{"time", kTypeTime, kSubtypeNone, SizeUse::kNone},
    TypeName{"timestamp", kTypeTimestamp, kSubtypeNone, SizeUse::kNone},
};

// A name's position is the stored compression code, so "none" is 0 and "full" is 3.
constexpr std::array<std::string_view, 4> kCompressionNames{"none", "duplicate", "trailing", "full"};

// Every parse and write error goes through here, so messages read "<path>: <problem>".
[[noreturn]] void Fail(const std::string& where, const std::string& problem) {
  throw std::runtime_error(where + ": " + problem);
}

// The top-level reader has an empty path, so its keys appear bare ("fields") and nested keys
// dotted ("fields[2].size").
std::string KeyPath(const std::string& where, std::string_view key) {
  return where.empty() ? std::string(key) : where + "." + std::string(key);
}

// Indexed("fields", 2) gives "fields[2]".
std::string Indexed(std::string_view key, size_t i) { return std::string(key) + "[" + std::to_string(i) + "]"; }

const TypeName* FindTypeByName(std::string_view name) {
  auto it = std::find_if(kTypeNames.begin(), kTypeNames.end(), [&](const TypeName& t) { return t.name == name; });
  return it == kTypeNames.end() ? nullptr : &*it;
}

const TypeName& TypeOf(const FieldDefinition& field) {
  auto it = std::find_if(kTypeNames.begin(), kTypeNames.end(),
                         [&](const TypeName& t) { return t.type == field.type && t.subtype == field.subtype; });
  if (it == kTypeNames.end()) {
    Fail("field '" + field.name + "'",
         "type " + std::to_string(field.type) + "/" + std::to_string(field.subtype) + " has no schema name");
  }
  return *it;
}

// Reads the members of one JSON object, refusing keys it does not know.
class ObjectReader {
 public:
  // Every key is checked before any value is read, so a misspelt key fails even in an otherwise
  // valid object. Only a reference to `object` is kept, so the JSON must outlive the reader.
  ObjectReader(const Json& object, std::string where, std::initializer_list<std::string_view> keys)
      : object_(object), where_(std::move(where)) {
    if (!object_.is_object()) Fail(where_.empty() ? "schema" : where_, "expected an object");
    for (const auto& [key, value] : object_.items()) {
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) Fail(KeyPath(where_, key), "unknown key");
    }
  }

  std::string Path(std::string_view key) const { return KeyPath(where_, key); }
  const Json* Find(std::string_view key) const {
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
  }

  // An absent key gives the fallback, but a present key must be a string, so an explicit JSON null
  // is refused rather than read as absent.
  std::string String(std::string_view key, const std::string& fallback = {}) const {
    const Json* value = Find(key);
    if (!value) return fallback;
    if (!value->is_string()) Fail(Path(key), "expected a string");
    return value->get<std::string>();
  }

  bool Bool(std::string_view key) const {
    const Json* value = Find(key);
    if (!value) return false;
    if (!value->is_boolean()) Fail(Path(key), "expected true or false");
    return value->get<bool>();
  }

  // get<int64_t> turns a number above int64_t's range into a different value, so the unsigned test
  // compares the raw unsigned value against max as well.
  int64_t Integer(std::string_view key, int64_t min, int64_t max, int64_t fallback) const {
    const Json* value = Find(key);
    if (!value) return fallback;
    if (!value->is_number_integer() || value->get<int64_t>() < min || value->get<int64_t>() > max ||
        (value->is_number_unsigned() && value->get<uint64_t>() > static_cast<uint64_t>(max))) {
      Fail(Path(key), "expected a whole number from " + std::to_string(min) + " to " + std::to_string(max));
    }
    return value->get<int64_t>();
  }

  // Unlike the scalar readers, this treats an absent key as an error, so callers for whom the
  // array is optional test Find first.
  const Json& Array(std::string_view key) const {
    const Json* value = Find(key);
    if (!value) Fail(Path(key), "missing");
    if (!value->is_array()) Fail(Path(key), "expected an array");
    return *value;
  }

 private:
  const Json& object_;
  std::string where_;
};

// The field number comes from the array position (1-based), not from anything in the JSON.
FieldDefinition ParseField(const Json& json, const std::string& where, uint16_t number) {
  ObjectReader reader(json, where,
                      {"name", "type", "size", "required", "default", "min", "max", "case", "description"});
  FieldDefinition field;
  field.number = number;
  // Checked explicitly because String would quietly fall back to "" for a missing name or type.
  if (!reader.Find("name")) Fail(reader.Path("name"), "missing");
  field.name = reader.String("name");
  if (!reader.Find("type")) Fail(reader.Path("type"), "missing");
  const std::string typeName = reader.String("type");
  const TypeName* type = FindTypeByName(typeName);
  if (!type) Fail(reader.Path("type"), "unknown type '" + typeName + "'");
  field.type = type->type;
  field.subtype = type->subtype;

  // For example, {"type":"bcd","size":4} sets 4 decimals; "string" must have a size from 1 to 255;
  // "date" with any size is refused.
  switch (type->size) {
    case SizeUse::kRequired:
      if (!reader.Find("size")) Fail(reader.Path("size"), "missing (type '" + typeName + "' needs a size)");
      field.size = static_cast<uint8_t>(reader.Integer("size", 1, 255, 0));
      break;
    case SizeUse::kDecimals: field.decimals = static_cast<uint8_t>(reader.Integer("size", 0, 255, 0)); break;
    case SizeUse::kNone:
      if (reader.Find("size")) Fail(reader.Path("size"), "type '" + typeName + "' takes no size");
      break;
  }

  field.required = reader.Bool("required");
  field.defaultValue = reader.String("default");
  field.minValue = reader.String("min");
  field.maxValue = reader.String("max");
  // "case" must lie between kCaseUnchanged and kCaseUpper, and leaving it out means unchanged.
  field.charCase = static_cast<uint8_t>(reader.Integer("case", kCaseUnchanged, kCaseUpper, kCaseUnchanged));
  field.description = reader.String("description");
  return field;
}

// Matching ignores case and takes the first field of that name. The field's number is returned, so
// fields must be parsed before anything that names them.
uint16_t ResolveField(const std::vector<FieldDefinition>& fields, const Json& name, const std::string& where) {
  if (!name.is_string()) Fail(where, "expected a field name");
  const auto text = name.get<std::string>();
  auto it =
      std::find_if(fields.begin(), fields.end(), [&](const FieldDefinition& f) { return EqualsNoCase(f.name, text); });
  if (it == fields.end()) Fail(where, "no field named '" + text + "'");
  return it->number;
}

IndexDefinition ParseIndex(const Json& json, const std::string& where, const std::vector<FieldDefinition>& fields,
                           bool& primary) {
  ObjectReader reader(json, where,
                      {"name", "fields", "primary", "unique", "caseInsensitive", "descending", "compression"});
  IndexDefinition index;
  // The name is optional and defaults to "".
  index.name = reader.String("name");
  primary = reader.Bool("primary");
  index.unique = reader.Bool("unique");
  index.caseInsensitive = reader.Bool("caseInsensitive");

  const Json& names = reader.Array("fields");
  if (names.empty()) Fail(reader.Path("fields"), "needs at least one field");
  for (size_t i = 0; i < names.size(); ++i) {
    index.fieldNumbers.push_back(ResolveField(fields, names[i], Indexed(reader.Path("fields"), i)));
  }

  // Every key field is ascending unless "descending" gives exactly one boolean per field.
  index.fieldDescending.assign(names.size(), false);
  if (reader.Find("descending")) {
    const Json& flags = reader.Array("descending");
    if (flags.size() != names.size()) {
      Fail(reader.Path("descending"),
           std::to_string(flags.size()) + " flags for " + std::to_string(names.size()) + " fields");
    }
    for (size_t i = 0; i < flags.size(); ++i) {
      if (!flags[i].is_boolean()) Fail(Indexed(reader.Path("descending"), i), "expected true or false");
      index.fieldDescending[i] = flags[i].get<bool>();
    }
  }
  // The index-wide flag is set only when every field is descending: [true,false] leaves it false,
  // while fieldDescending keeps the mix.
  index.descending = std::all_of(index.fieldDescending.begin(), index.fieldDescending.end(), [](bool d) { return d; });

  // A missing "compression" means "none". The stored code is the name's position in
  // kCompressionNames.
  const std::string compression = reader.String("compression", "none");
  auto it = std::find(kCompressionNames.begin(), kCompressionNames.end(), compression);
  if (it == kCompressionNames.end()) {
    Fail(reader.Path("compression"), "unknown compression '" + compression + "' (none, duplicate, trailing, full)");
  }
  index.compression = static_cast<uint8_t>(it - kCompressionNames.begin());
  return index;
}

// Field numbers are 1-based positions in `fields`, so 0 or a number past the end fails, naming
// `where`.
const std::string& FieldName(const std::vector<FieldDefinition>& fields, uint16_t number, const std::string& where) {
  if (number < 1 || number > fields.size()) Fail(where, "no field number " + std::to_string(number));
  return fields[number - 1].name;
}

// Optional keys are written only when they differ from what the parser assumes, so the output
// parses back to the same definition. For example, a bcd with 0 decimals writes no size and reads
// back as 0.
nlohmann::ordered_json FieldToJson(const FieldDefinition& field) {
  const TypeName& type = TypeOf(field);
  nlohmann::ordered_json json;
  json["name"] = field.name;
  json["type"] = type.name;
  if (type.size == SizeUse::kRequired) json["size"] = field.size;
  if (type.size == SizeUse::kDecimals && field.decimals != 0) json["size"] = field.decimals;
  if (field.required) json["required"] = true;
  if (!field.defaultValue.empty()) json["default"] = field.defaultValue;
  if (!field.minValue.empty()) json["min"] = field.minValue;
  if (!field.maxValue.empty()) json["max"] = field.maxValue;
  if (field.charCase != kCaseUnchanged) json["case"] = field.charCase;
  if (!field.description.empty()) json["description"] = field.description;
  return json;
}

nlohmann::ordered_json IndexToJson(const IndexDefinition& index, bool primary,
                                   const std::vector<FieldDefinition>& fields) {
  const std::string where = primary ? "primary index" : "index '" + index.name + "'";
  nlohmann::ordered_json json;
  json["name"] = index.name;
  json["fields"] = nlohmann::ordered_json::array();
  for (uint16_t number : index.fieldNumbers) json["fields"].push_back(FieldName(fields, number, where));
  if (primary) json["primary"] = true;
  if (index.unique) json["unique"] = true;
  if (index.caseInsensitive) json["caseInsensitive"] = true;
  // Per-field flags shorter than the field list are padded with the index-wide flag. "descending"
  // is written only when some flag is true, since the parser's default is all ascending.
  std::vector<bool> descending = index.fieldDescending;
  descending.resize(index.fieldNumbers.size(), index.descending);
  if (std::find(descending.begin(), descending.end(), true) != descending.end()) json["descending"] = descending;
  // Codes outside the name table cannot be written, so they fail instead of indexing past the
  // array.
  if (index.compression >= kCompressionNames.size()) {
    Fail(where, "unknown compression " + std::to_string(index.compression));
  }
  if (index.compression != kCompressNone) json["compression"] = kCompressionNames[index.compression];
  return json;
}

}  // namespace

TableSchema ParseSchema(std::string_view jsonText) {
  Json json;
  try {
    // Library parse errors are turned into runtime_errors so that callers catch one kind of
    // exception.
    json = Json::parse(jsonText);
  } catch (const Json::parse_error& error) {
    Fail("schema", std::string("not valid JSON (") + error.what() + ")");
  }

  // The top-level keys: languageId defaults to 0, and blobBlockSize to 512 within 1..65535.
  ObjectReader reader(json, "", {"languageId", "blobBlockSize", "fields", "indexes", "textIndexFields"});
  TableSchema schema;
  schema.params.languageId = static_cast<uint16_t>(reader.Integer("languageId", 0, 0xFFFF, 0));
  schema.params.blobBlockSize = static_cast<uint16_t>(reader.Integer("blobBlockSize", 1, 0xFFFF, 512));

  const Json& fields = reader.Array("fields");
  // A schema needs between 1 and kMaxFields fields, numbered in document order.
  if (fields.empty()) Fail("fields", "needs at least one field");
  if (fields.size() > kMaxFields) Fail("fields", "more than " + std::to_string(kMaxFields) + " fields");
  for (size_t i = 0; i < fields.size(); ++i) {
    schema.params.fields.push_back(ParseField(fields[i], Indexed("fields", i), static_cast<uint16_t>(i + 1)));
  }

  // Indexes are read after the fields because they name them. Only one entry may set "primary";
  // the others become secondaries in document order.
  if (reader.Find("indexes")) {
    const Json& indexes = reader.Array("indexes");
    for (size_t i = 0; i < indexes.size(); ++i) {
      const std::string where = Indexed("indexes", i);
      bool primary = false;
      IndexDefinition index = ParseIndex(indexes[i], where, schema.params.fields, primary);
      if (!primary) {
        schema.secondaries.push_back(std::move(index));
      } else if (schema.primary) {
        Fail(where + ".primary", "a table has only one primary index");
      } else {
        schema.primary = std::move(index);
      }
    }
  }

  if (reader.Find("textIndexFields")) {
    const Json& names = reader.Array("textIndexFields");
    for (size_t i = 0; i < names.size(); ++i) {
      schema.textIndexFields.push_back(ResolveField(schema.params.fields, names[i], Indexed("textIndexFields", i)));
    }
  }
  return schema;
}

// Read in binary mode so the parser sees the bytes unchanged. Every runtime_error gets the path in
// front, for example "t.json: fields[0].type: missing".
TableSchema LoadSchemaFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot open the schema file");
  std::ostringstream text;
  text << in.rdbuf();
  try {
    return ParseSchema(text.str());
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(path + ": " + error.what());
  }
}

std::string FieldTypeName(const FieldDefinition& field) { return std::string(TypeOf(field).name); }

// Always writes languageId, blobBlockSize and an "indexes" array, which is empty when there are no
// indexes and has the primary first. textIndexFields is written only when there are some.
// ordered_json keeps the keys in insertion order.
nlohmann::ordered_json SchemaToJson(const TableSchema& schema) {
  const auto& fields = schema.params.fields;
  nlohmann::ordered_json json;
  json["languageId"] = schema.params.languageId;
  json["blobBlockSize"] = schema.params.blobBlockSize;
  json["fields"] = nlohmann::ordered_json::array();
  for (const FieldDefinition& field : fields) json["fields"].push_back(FieldToJson(field));
  json["indexes"] = nlohmann::ordered_json::array();
  if (schema.primary) json["indexes"].push_back(IndexToJson(*schema.primary, true, fields));
  for (const IndexDefinition& index : schema.secondaries) json["indexes"].push_back(IndexToJson(index, false, fields));
  if (!schema.textIndexFields.empty()) {
    json["textIndexFields"] = nlohmann::ordered_json::array();
    for (uint16_t number : schema.textIndexFields) {
      json["textIndexFields"].push_back(FieldName(fields, number, "textIndexFields"));
    }
  }
  return json;
}

}  // namespace vesk
