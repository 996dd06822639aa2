#pragma once
// Records of a small People layout built in memory, for the expression
// language's tests: no table, just slot images filled through the codec.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/ExpressionFilter.h"
#include "engine/files/DataFile.h"
#include "engine/files/RecordCodec.h"
#include "tests/engine/core/TableFixture.h"

namespace vesk::testing {

// People(LName, FName, Email, Cols, Age, Born, Active, Salary, Starts, Seen, Notes memo).
inline std::vector<FieldDefinition> PeopleFields() {
  DataFileParams params;
  params.fields = {MakeField("LName", kTypeString, 20),
                   MakeField("FName", kTypeString, 20),
                   MakeField("Email", kTypeString, 40),
                   MakeField("Cols", kTypeSmallInt),
                   MakeField("Age", kTypeInteger),
                   MakeField("Born", kTypeDate),
                   MakeField("Active", kTypeBoolean),
                   MakeField("Salary", kTypeFloat),
                   MakeField("Starts", kTypeTime),
                   MakeField("Seen", kTypeTimestamp),
                   MakeField("Notes", kTypeBlob, 0, kSubtypeMemo)};
  LayoutFields(params, "People");
  return params.fields;
}

using Values = std::map<std::string, FieldValue>;

inline std::vector<uint8_t> MakeRecord(const std::vector<FieldDefinition>& fields, const Values& values,
                                       const TableLocale& locale = {}) {
  size_t size = kRecordPrefixSize;
  for (const FieldDefinition& field : fields) size = std::max<size_t>(size, field.offset + 1u + field.physicalSize);
  std::vector<uint8_t> record(size, 0);
  for (const auto& [name, value] : values) {
    auto field = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.name == name; });
    EXPECT_NE(field, fields.end()) << name;
    PutFieldValue(*field, record.data(), value, locale, "People");
  }
  return record;
}

// The message of the engine error `action` raises with code `code`.
template <typename F>
std::string ErrorMessageOf(F&& action, uint16_t code = VDB_INVALIDFILTER) {
  try {
    action();
  } catch (const EVdbEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), code) << error.what();
    return error.Context().message;
  }
  return "(no error)";
}

inline Date Day(int year, int month, int day) { return Date{DayNumber(year, month, day)}; }

}  // namespace vesk::testing
