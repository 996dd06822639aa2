/*
 * Tests reading and writing table schemas as JSON. LoadShipped reads a table's schema from the
 * data/schemas folder under VESK_SOURCE_DIR. ErrorOf returns the message of the runtime_error that
 * ParseSchema throws, or "no error". The tests check the shipped tables' fields and indexes, how
 * type names map to type and subtype codes, and that writing and then re-reading reproduces the
 * same JSON. They also check that parse errors name the JSON path of the bad key.
 */
#include "engine/components/SchemaFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace vesk {
namespace {

const std::filesystem::path kSchemaFolder = std::filesystem::path(VESK_SOURCE_DIR) / "data/schemas";

TableSchema LoadShipped(const std::string& table) {
  return LoadSchemaFile((kSchemaFolder / (table + ".json")).string());
}

// Only std::runtime_error is caught, so any other exception type escapes to the test. Input that
// parses returns "no error", which none of the expected messages contain, so the substring check
// fails.
std::string ErrorOf(const std::string& json) {
  try {
    (void)ParseSchema(json);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "no error";
}

// The ASSERT on the count comes first, so indexing fields by number minus one below stays in
// range. The loop checks that numbers run 1 to 48 in order, which that indexing relies on.
TEST(SchemaFileTest, AddressTableSchemaHasItsColumnsAndIndexes) {
  const TableSchema schema = LoadShipped("GAddress");
  const auto& fields = schema.params.fields;
  ASSERT_EQ(fields.size(), 48u);
  for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i].number, i + 1) << fields[i].name;

  struct Column {
    int number;
    const char* name;
    uint8_t type, subtype, size;
  };
  for (const Column& c : {Column{1, "ZIndex", kTypeInteger, kSubtypeAutoInc, 0}, Column{2, "LName", kTypeString, 0, 40},
                          Column{6, "FullTitle", kTypeString, 0, 80}, Column{28, "CreationDate", kTypeDate, 0, 0},
                          Column{31, "Days", kTypeInteger, 0, 0}, Column{32, "Marked", kTypeBoolean, 0, 0},
                          Column{36, "OpFirstLast", kTypeString, 0, 1}, Column{43, "Address", kTypeString, 0, 100},
                          Column{44, "MAddress", kTypeBlob, kSubtypeMemo, 0}, Column{48, "Test", kTypeString, 0, 10}}) {
    const FieldDefinition& f = fields[c.number - 1];
    EXPECT_EQ(f.name, c.name);
    EXPECT_EQ(f.type, c.type) << c.name;
    EXPECT_EQ(f.subtype, c.subtype) << c.name;
    EXPECT_EQ(f.size, c.size) << c.name;
  }

  // The primary index is unnamed, covers fields 1 to 4 and is unique. The test expects the three
  // secondaries in the order CompanyIndex, FNameIndex, LNameIndex, each on a single field.
  ASSERT_TRUE(schema.primary);
  EXPECT_EQ(schema.primary->name, "");
  EXPECT_EQ(schema.primary->fieldNumbers, (std::vector<uint16_t>{1, 2, 3, 4}));
  EXPECT_TRUE(schema.primary->unique);
  ASSERT_EQ(schema.secondaries.size(), 3u);
  const std::pair<const char*, uint16_t> secondaries[] = {{"CompanyIndex", 4}, {"FNameIndex", 3}, {"LNameIndex", 2}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(schema.secondaries[i].name, secondaries[i].first);
    EXPECT_EQ(schema.secondaries[i].fieldNumbers, std::vector<uint16_t>{secondaries[i].second});
    EXPECT_TRUE(schema.secondaries[i].caseInsensitive);
    EXPECT_FALSE(schema.secondaries[i].unique);
    EXPECT_FALSE(schema.secondaries[i].descending);
  }
}

// The round trip compares written JSON with written JSON. Anything the writer leaves out of its
// output is therefore not checked by this loop.
TEST(SchemaFileTest, EveryShippedSchemaLoadsAndSurvivesARoundTrip) {
  const std::pair<const char*, size_t> tables[] = {{"GAddress", 48}, {"GCats", 1},     {"GCountry", 2},
                                                   {"GTitle", 2},    {"GRequest", 14}, {"LabSets", 13},
                                                   {"EnvSets", 21},  {"Tips", 2},      {"Print", 14}};
  for (const auto& [table, columns] : tables) {
    const TableSchema schema = LoadShipped(table);
    EXPECT_EQ(schema.params.fields.size(), columns) << table;
    const auto json = SchemaToJson(schema);
    EXPECT_EQ(SchemaToJson(ParseSchema(json.dump())), json) << table;
  }
}

TEST(SchemaFileTest, TypeNamesMapToTypeCodes) {
  struct Case {
    const char* json;
    uint8_t type, subtype, size, decimals;
  };
  // BCD puts its "size" into decimals and leaves size at 0. Memo, graphic, money and autoinc come
  // out as a base type plus a subtype.
  const Case cases[] = {
      {R"({"type": "string", "size": 40})", kTypeString, 0, 40, 0},
      {R"({"type": "date"})", kTypeDate, 0, 0, 0},
      {R"({"type": "blob"})", kTypeBlob, 0, 0, 0},
      {R"({"type": "memo"})", kTypeBlob, kSubtypeMemo, 0, 0},
      {R"({"type": "graphic"})", kTypeBlob, kSubtypeGraphic, 0, 0},
      {R"({"type": "boolean"})", kTypeBoolean, 0, 0, 0},
      {R"({"type": "smallint"})", kTypeSmallInt, 0, 0, 0},
      {R"({"type": "integer"})", kTypeInteger, 0, 0, 0},
      {R"({"type": "word"})", kTypeWord, 0, 0, 0},
      {R"({"type": "float"})", kTypeFloat, 0, 0, 0},
      {R"({"type": "money"})", kTypeFloat, kSubtypeMoney, 0, 0},
      {R"({"type": "bcd", "size": 4})", kTypeBcd, 0, 0, 4},
      {R"({"type": "bytes", "size": 16})", kTypeBytes, 0, 16, 0},
      {R"({"type": "varbytes", "size": 200})", kTypeVarBytes, 0, 200, 0},
      {R"({"type": "time"})", kTypeTime, 0, 0, 0},
      {R"({"type": "timestamp"})", kTypeTimestamp, 0, 0, 0},
      {R"({"type": "largeint"})", kTypeLargeInt, 0, 0, 0},
      {R"({"type": "autoinc"})", kTypeInteger, kSubtypeAutoInc, 0, 0},
  };
  for (const Case& c : cases) {
    std::string field = c.json;
    // Index 1 is just after the opening brace, so each case becomes a complete field object with
    // the name "F".
    field.insert(1, R"("name": "F", )");
    const TableSchema schema = ParseSchema(R"({"fields": [)" + field + "]}");
    const FieldDefinition& f = schema.params.fields.at(0);
    EXPECT_EQ(f.type, c.type) << c.json;
    EXPECT_EQ(f.subtype, c.subtype) << c.json;
    EXPECT_EQ(f.size, c.size) << c.json;
    EXPECT_EQ(f.decimals, c.decimals) << c.json;
    // The name maps back to the same pair.
    EXPECT_EQ(ParseSchema(SchemaToJson(schema).dump()).params.fields.at(0).type, c.type) << c.json;
  }
}

TEST(SchemaFileTest, EveryOptionSurvivesARoundTrip) {
  // Covers every key the parser takes, including per-field descending flags, compression names and
  // full-text fields given by name.
  const char* json = R"({"languageId": 1036, "blobBlockSize": 1024,
    "fields": [
      {"name": "Id", "type": "autoinc"},
      {"name": "Name", "type": "string", "size": 30, "required": true, "default": "x", "min": "a", "max": "z",
       "case": 2, "description": "Name of it"},
      {"name": "Amount", "type": "bcd", "size": 2},
      {"name": "Notes", "type": "memo"}],
    "indexes": [
      {"name": "", "fields": ["Id"], "primary": true, "unique": true},
      {"name": "ByName", "fields": ["Name", "Amount"], "unique": true, "caseInsensitive": true,
       "descending": [true, false], "compression": "full"},
      {"name": "ByAmount", "fields": ["amount"], "descending": [true], "compression": "trailing"}],
    "textIndexFields": ["Notes"]})";
  const TableSchema schema = ParseSchema(json);
  EXPECT_EQ(schema.params.languageId, 1036);
  EXPECT_EQ(schema.params.blobBlockSize, 1024);
  const FieldDefinition& name = schema.params.fields[1];
  EXPECT_TRUE(name.required);
  EXPECT_EQ(name.defaultValue, "x");
  EXPECT_EQ(name.minValue, "a");
  EXPECT_EQ(name.maxValue, "z");
  // The number 2 given for "case" is read as kCaseUpper.
  EXPECT_EQ(name.charCase, kCaseUpper);
  EXPECT_EQ(name.description, "Name of it");

  const IndexDefinition& byName = schema.secondaries[0];
  EXPECT_EQ(byName.fieldNumbers, (std::vector<uint16_t>{2, 3}));
  EXPECT_EQ(byName.fieldDescending, (std::vector<bool>{true, false}));
  EXPECT_FALSE(byName.descending);  // only wholly descending when every flag is
  EXPECT_EQ(byName.compression, kCompressFull);
  const IndexDefinition& byAmount = schema.secondaries[1];
  EXPECT_EQ(byAmount.fieldNumbers, std::vector<uint16_t>{3});  // names match without regard to case
  EXPECT_TRUE(byAmount.descending);
  EXPECT_EQ(byAmount.compression, kCompressTrailing);
  // Notes is the fourth field, so its name resolves to field number 4.
  EXPECT_EQ(schema.textIndexFields, std::vector<uint16_t>{4});

  const auto written = SchemaToJson(schema);
  const TableSchema reread = ParseSchema(written.dump());
  EXPECT_EQ(SchemaToJson(reread), written);
  EXPECT_EQ(reread.secondaries[0].fieldDescending, byName.fieldDescending);
  // The BCD's "size": 2 comes back as two decimals after writing and re-reading.
  EXPECT_EQ(reread.params.fields[2].decimals, 2);
  // The writer stores the case as its number, not as a name.
  EXPECT_EQ(written["fields"][1]["case"], 2);
}

TEST(SchemaFileTest, ErrorsNameTheKeyAndTheProblem) {
  // Messages are matched as substrings, each led by the path of the offending key, such as
  // fields[1].size. Both 256 for a string size and 3 for "case" are refused with the same "whole
  // number" message. A second primary index is reported at its own index position.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"fields": [)", "not valid JSON"},
      {R"([1, 2])", "schema: expected an object"},
      {R"({"indexes": []})", "fields: missing"},
      {R"({"fields": []})", "fields: needs at least one field"},
      {R"({"fields": [{"name": "A", "type": "string", "size": 5}], "lang": 1})", "lang: unknown key"},
      {R"({"fields": [{"name": "A", "type": "strnig"}]})", "fields[0].type: unknown type 'strnig'"},
      {R"({"fields": [{"name": "A"}]})", "fields[0].type: missing"},
      {R"({"fields": [{"type": "date"}]})", "fields[0].name: missing"},
      {R"({"fields": [{"name": "A", "type": "date"}, {"name": "B", "type": "string"}]})", "fields[1].size: missing"},
      {R"({"fields": [{"name": "A", "type": "string", "size": 256}]})", "fields[0].size: expected a whole number"},
      {R"({"fields": [{"name": "A", "type": "date", "size": 4}]})", "fields[0].size: type 'date' takes no size"},
      {R"({"fields": [{"name": "A", "type": "date", "Required": true}]})", "fields[0].Required: unknown key"},
      {R"({"fields": [{"name": "A", "type": "date", "required": "yes"}]})", "fields[0].required: expected true"},
      {R"({"fields": [{"name": "A", "type": "date", "case": 3}]})", "fields[0].case: expected a whole number"},
      {R"({"fields": [{"name": "A", "type": "date"}], "indexes": [{"name": "", "fields": ["B"], "primary": true}]})",
       "indexes[0].fields[0]: no field named 'B'"},
      {R"({"fields": [{"name": "A", "type": "date"}], "indexes": [{"name": "I", "fields": []}]})",
       "indexes[0].fields: needs at least one field"},
      {R"({"fields": [{"name": "A", "type": "date"}],
           "indexes": [{"name": "", "fields": ["A"], "primary": true}, {"name": "", "fields": ["A"], "primary": true}]})",
       "indexes[1].primary: a table has only one primary index"},
      {R"({"fields": [{"name": "A", "type": "date"}], "indexes": [{"name": "I", "fields": ["A"], "descending": []}]})",
       "indexes[0].descending: 0 flags for 1 fields"},
      {R"({"fields": [{"name": "A", "type": "date"}], "indexes": [{"name": "I", "fields": ["A"], "compression": "zip"}]})",
       "indexes[0].compression: unknown compression 'zip'"},
      {R"({"fields": [{"name": "A", "type": "date"}], "textIndexFields": ["C"]})",
       "textIndexFields[0]: no field named 'C'"},
  };
  // ErrorOf runs a second time only to print the actual message when a match fails.
  for (const auto& [json, message] : cases) EXPECT_NE(ErrorOf(json).find(message), std::string::npos) << ErrorOf(json);
}

// The load error must include the path it tried to open.
TEST(SchemaFileTest, LoadErrorsNameTheFile) {
  try {
    (void)LoadSchemaFile("/nonexistent/Table.json");
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("/nonexistent/Table.json"), std::string::npos);
  }
}

// Writing throws when a field's type code has no name, and again when an index refers to a field
// number that no field has.
TEST(SchemaFileTest, WritingRefusesWhatItCannotName) {
  TableSchema schema;
  schema.params.fields.push_back(FieldDefinition{.number = 1, .name = "Odd", .type = 99});
  EXPECT_THROW((void)SchemaToJson(schema), std::runtime_error);
  schema.params.fields[0].type = kTypeDate;
  schema.secondaries.push_back(IndexDefinition{.name = "I", .fieldNumbers = {2}});
  EXPECT_THROW((void)SchemaToJson(schema), std::runtime_error);
}

}  // namespace
}  // namespace vesk
