/*
 * Exercises the record codec. PutFieldValue converts a FieldValue to a field's storage type and
 * writes it into a record slot, and GetFieldValue and FieldIsNull read it back. Further tests
 * cover BLOB references, constant parsing and formatting, comparison, default initialisation,
 * validity checks and the day-number calendar. The helpers build field definitions, lay them out
 * through LayoutFields as a table would, and size slots from the resulting physical sizes.
 * Failures surface as EVdbEngineError, whose code and field name the tests read back.
 */
#include "engine/files/RecordCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "engine/files/Coding.h"
#include "engine/files/DataFile.h"
#include "engine/files/EngineError.h"
#include "tests/support/Definitions.h"

namespace vesk {
namespace {

// Builds an unlaid field named "F". Its offset is assigned later by Laid.
FieldDefinition Field(uint8_t type, uint8_t size = 0, uint8_t decimals = 0, uint8_t charCase = kCaseUnchanged) {
  FieldDefinition field = testing::MakeField("F", type, size);
  field.decimals = decimals;
  field.charCase = charCase;
  return field;
}

// Lays out `fields` as a table would and returns them with offsets.
std::vector<FieldDefinition> Laid(std::vector<FieldDefinition> fields) {
  DataFileParams params;
  for (size_t i = 0; i < fields.size(); ++i) {
    // Fields still named "F" are renamed F1, F2… by position, so each gets a distinct name and
    // error contexts name it. Names set beforehand are kept.
    if (fields[i].name == "F") fields[i].name = "F" + std::to_string(i + 1);
  }
  params.fields = std::move(fields);
  // LayoutFields assigns the offsets that the tests then read, for example an auto-increment field
  // landing at offset 5.
  LayoutFields(params, "T");
  return params.fields;
}

size_t RecordSize(const std::vector<FieldDefinition>& fields) {
  size_t size = kRecordPrefixSize;
  // Each stored field takes its physical size plus one null-flag byte after the prefix.
  // Auto-increment fields add nothing because they live in the record ID bytes of the prefix.
  for (const auto& f : fields) size += f.IsAutoInc() ? 0 : f.physicalSize + 1u;
  return size;
}

// Returns 0 when the action completes and the engine error code when it throws; other exception
// types propagate. When field is given, it receives the field name from the error context.
uint16_t ErrorCodeOf(const std::function<void()>& action, std::string* field = nullptr) {
  try {
    action();
  } catch (const EVdbEngineError& error) {
    if (field != nullptr) *field = error.Context().fieldName;
    return error.ErrorCode();
  }
  return 0;
}

Timestamp At(int y, int mo, int d, int h, int mi, int s, int ms) {
  // Milliseconds on the day-number scale: the day times 86,400,000 plus the time of day. For
  // example, 12:34:56.789 adds (754 × 60 + 56) × 1000 + 789 = 45,296,789, the same value the Time
  // cases use.
  return Timestamp{double(DayNumber(y, mo, d)) * 86400000.0 + ((h * 60 + mi) * 60 + s) * 1000 + ms};
}

TEST(RecordCodecTest, PutsAndGetsEveryTypeWithItsStorageRules) {
  const std::string acute = "\xC3\xA9";  // é, two bytes
  struct Case {
    const char* what;
    FieldDefinition field;
    FieldValue in;
    FieldValue out;
  };
  // The cases show the storage rules. Text loses trailing spaces, and empty or blank text becomes
  // null. Text is cut to the size in bytes at a UTF-8 boundary: "a" plus two é is 5 bytes, and
  // size 4 keeps 3. Integers round 2.5 to 3. BCD rounds to the field's decimals, with -0.005 going
  // to -0.01 and -0009.6 with no decimals going to -10, and -0.00 reads back as 0. Fixed bytes are
  // zero-padded or cut to their size.
  const Case cases[] = {
      {"string", Field(kTypeString, 10), std::string("Hello"), std::string("Hello")},
      {"trailing spaces", Field(kTypeString, 10), std::string("Hi  "), std::string("Hi")},
      {"leading spaces kept", Field(kTypeString, 10), std::string("  Hi"), std::string("  Hi")},
      {"empty is null", Field(kTypeString, 10), std::string(""), std::monostate{}},
      {"spaces are null", Field(kTypeString, 10), std::string("   "), std::monostate{}},
      {"cut to size", Field(kTypeString, 5), std::string("abcdefgh"), std::string("abcde")},
      {"cut at a character", Field(kTypeString, 4), "a" + acute + acute, "a" + acute},
      {"upper case", Field(kTypeString, 10, 0, kCaseUpper), "m" + std::string("\xC3\xBC") + "ller",
       "M" + std::string("\xC3\x9C") + "LLER"},
      {"lower case", Field(kTypeString, 10, 0, kCaseLower), std::string("ABC"), std::string("abc")},
      {"number as string", Field(kTypeString, 10), int64_t{-42}, std::string("-42")},
      {"date as string", Field(kTypeString, 10), Date{DayNumber(2024, 2, 29)}, std::string("2024-02-29")},
      {"date", Field(kTypeDate), Date{DayNumber(2024, 2, 29)}, Date{DayNumber(2024, 2, 29)}},
      {"date from text", Field(kTypeDate), std::string("0001-01-01"), Date{1}},
      {"date from timestamp", Field(kTypeDate), At(2024, 2, 29, 23, 59, 59, 999), Date{DayNumber(2024, 2, 29)}},
      {"empty text clears a date", Field(kTypeDate), std::string(" "), std::monostate{}},
      {"boolean", Field(kTypeBoolean), true, true},
      {"boolean from number", Field(kTypeBoolean), int64_t{5}, true},
      {"boolean from text", Field(kTypeBoolean), std::string("FALSE"), false},
      {"small int", Field(kTypeSmallInt), int64_t{-32768}, int64_t{-32768}},
      {"integer", Field(kTypeInteger), int64_t{INT32_MIN}, int64_t{INT32_MIN}},
      {"integer from text", Field(kTypeInteger), std::string(" 42 "), int64_t{42}},
      {"integer from float rounds", Field(kTypeInteger), 2.5, int64_t{3}},
      {"word", Field(kTypeWord), int64_t{65535}, int64_t{65535}},
      {"unsigned 32", Field(kTypeUInt32), int64_t{4294967295}, int64_t{4294967295}},
      {"large int", Field(kTypeLargeInt), int64_t{INT64_MIN}, int64_t{INT64_MIN}},
      {"float", Field(kTypeFloat), 3.25, 3.25},
      {"float from text", Field(kTypeFloat), std::string("1.5e3"), 1500.0},
      {"float from integer", Field(kTypeFloat), int64_t{7}, 7.0},
      {"extended", Field(kTypeExtended), 1.0 / 3.0, 1.0 / 3.0},
      {"extended large", Field(kTypeExtended), -1e300, -1e300},
      {"extended tiny", Field(kTypeExtended), 4.9e-324, 4.9e-324},
      {"BCD rounds to its decimals", Field(kTypeBcd, 0, 2), Bcd{"123.456"}, Bcd{"123.46"}},
      {"BCD negative", Field(kTypeBcd, 0, 2), Bcd{"-0.005"}, Bcd{"-0.01"}},
      {"BCD from integer", Field(kTypeBcd, 0, 2), int64_t{42}, Bcd{"42"}},
      {"BCD from float", Field(kTypeBcd, 0, 4), 0.1, Bcd{"0.1"}},
      {"BCD from text", Field(kTypeBcd, 0, 0), std::string("-0009.6"), Bcd{"-10"}},
      {"BCD zero", Field(kTypeBcd, 0, 2), Bcd{"-0.00"}, Bcd{"0"}},
      {"bytes padded", Field(kTypeBytes, 4), Bytes{1, 2}, Bytes{1, 2, 0, 0}},
      {"bytes cut", Field(kTypeBytes, 2), Bytes{1, 2, 3}, Bytes{1, 2}},
      {"variable bytes", Field(kTypeVarBytes, 3), Bytes{7, 8, 9}, Bytes{7, 8, 9}},
      {"time", Field(kTypeTime), Time{45296789}, Time{45296789}},
      {"time from text", Field(kTypeTime), std::string("12:34:56.789"), Time{45296789}},
      {"timestamp", Field(kTypeTimestamp), At(2024, 2, 29, 12, 34, 56, 789), At(2024, 2, 29, 12, 34, 56, 789)},
      {"timestamp from date", Field(kTypeTimestamp), Date{DayNumber(2000, 1, 1)}, At(2000, 1, 1, 0, 0, 0, 0)},
      {"timestamp from text", Field(kTypeTimestamp), std::string("2024-02-29 12:34:56.789"),
       At(2024, 2, 29, 12, 34, 56, 789)},
      {"null", Field(kTypeInteger), std::monostate{}, std::monostate{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The field under test sits behind an integer neighbour whose null flag byte must keep its
    // 0xEE fill.
    std::vector<FieldDefinition> fields = Laid({Field(kTypeInteger), c.field});
    // The 0xEE fill exposes any byte the codec leaves unwritten or writes outside its field.
    std::vector<uint8_t> slot(RecordSize(fields), 0xEE);
    PutFieldValue(fields[1], slot.data(), c.in, {}, "T");
    EXPECT_EQ(GetFieldValue(fields[1], slot.data()), c.out);
    EXPECT_EQ(FieldIsNull(fields[1], slot.data()), IsNull(c.out));
    // The null flag byte is 1 for a stored value and 0 for null.
    EXPECT_EQ(slot[fields[1].offset], IsNull(c.out) ? 0 : 1);
    if (IsNull(c.out)) {  // a null value leaves zeros
      const uint8_t* value = slot.data() + fields[1].offset + 1;
      EXPECT_TRUE(std::all_of(value, value + fields[1].physicalSize, [](uint8_t b) { return b == 0; }));
    }
    EXPECT_EQ(slot[fields[0].offset], 0xEE);  // the neighbour is untouched
  }
}

TEST(RecordCodecTest, StoresTheDocumentedBytes) {
  std::vector<FieldDefinition> fields =
      Laid({Field(kTypeString, 4), Field(kTypeBoolean), Field(kTypeBcd, 0, 2), Field(kTypeBcd, 0, 1),
            Field(kTypeExtended), Field(kTypeInteger)});
  // The last field is marked auto-increment after the first layout, and laying out again moves it
  // into the prefix at offset 5, so its value becomes the record ID.
  fields[5].subtype = kSubtypeAutoInc;
  fields = Laid(fields);
  std::vector<uint8_t> slot(RecordSize(fields));
  PutFieldValue(fields[0], slot.data(), std::string("ab"), {}, "T");
  PutFieldValue(fields[1], slot.data(), int64_t{9}, {}, "T");
  PutFieldValue(fields[2], slot.data(), Bcd{"123.45"}, {}, "T");
  PutFieldValue(fields[3], slot.data(), Bcd{"-7"}, {}, "T");
  PutFieldValue(fields[4], slot.data(), 1.0, {}, "T");
  PutFieldValue(fields[5], slot.data(), int64_t{77}, {}, "T");

  const uint8_t* s = slot.data() + fields[0].offset;
  // String(4) slot: flag 1, then "ab" zero-padded to the end of the slot.
  EXPECT_EQ(std::vector<uint8_t>(s, s + 6), (std::vector<uint8_t>{1, 'a', 'b', 0, 0, 0}));
  const uint8_t* b = slot.data() + fields[1].offset;
  // A boolean stores any non-zero integer, here 9, as 1 in a 16-bit little-endian value.
  EXPECT_EQ(std::vector<uint8_t>(b, b + 3), (std::vector<uint8_t>{1, 1, 0}));
  const uint8_t* n = slot.data() + fields[2].offset + 1;
  // BCD 123.45 with two decimals is stored as digit count 5, decimal byte 2, then packed digits 12
  // 34 5 with a zero nibble.
  EXPECT_EQ(std::vector<uint8_t>(n, n + 6), (std::vector<uint8_t>{5, 2, 0x12, 0x34, 0x50, 0}));
  const uint8_t* m = slot.data() + fields[3].offset + 1;
  // -7 with one decimal becomes 7.0: two digits, 0x81 for the sign bit plus 1 decimal, and digits
  // 70.
  EXPECT_EQ(std::vector<uint8_t>(m, m + 4), (std::vector<uint8_t>{2, 0x81, 0x70, 0}));
  const uint8_t* e = slot.data() + fields[4].offset + 1;
  // 1.0 in the 80-bit extended layout is a mantissa with its explicit top bit set and a biased
  // exponent of 16383.
  EXPECT_EQ(GetUInt64LE(e), 0x8000000000000000ull);
  EXPECT_EQ(GetUInt16LE(e + 8), 16383);
  EXPECT_EQ(fields[5].offset, 5);
  // The auto-increment value written through the field is the slot's record ID, and reading the
  // field returns it again.
  EXPECT_EQ(SlotRecordId(slot.data()), 77);
  EXPECT_EQ(GetFieldValue(fields[5], slot.data()), FieldValue(int64_t{77}));
}

TEST(RecordCodecTest, BlobSlotIsNullWithoutAFirstBlock) {
  std::vector<FieldDefinition> fields = Laid({Field(kTypeBlob)});
  std::vector<uint8_t> slot(RecordSize(fields));
  // Reference {12, 99}: the value read back through GetFieldValue is the first member, 12.
  PutBlobRef(fields[0], slot.data(), {12, 99});
  EXPECT_FALSE(FieldIsNull(fields[0], slot.data()));
  EXPECT_EQ(GetBlobRef(fields[0], slot.data()).signature, 99);
  EXPECT_EQ(GetFieldValue(fields[0], slot.data()), FieldValue(int64_t{12}));
  // A zero first member makes the field null, and the signature also reads back as 0.
  PutBlobRef(fields[0], slot.data(), {0, 99});
  EXPECT_TRUE(FieldIsNull(fields[0], slot.data()));
  EXPECT_EQ(GetBlobRef(fields[0], slot.data()).signature, 0);
}

TEST(RecordCodecTest, RefusesValuesThatDoNotConvert) {
  struct Case {
    const char* what;
    FieldDefinition field;
    FieldValue value;
  };
  // Some pairs differ only in type. The integer 5 becomes a boolean elsewhere, but 1.0 is refused.
  // Text becomes a date, but the number 3 does not. 2147483648 is one past the int32 maximum.
  const Case cases[] = {
      {"text into integer", Field(kTypeInteger), std::string("12a")},
      {"small int overflow", Field(kTypeSmallInt), int64_t{40000}},
      {"negative word", Field(kTypeWord), int64_t{-1}},
      {"integer overflow from text", Field(kTypeInteger), std::string("2147483648")},
      {"float into integer out of range", Field(kTypeLargeInt), 1e19},
      {"number into date", Field(kTypeDate), int64_t{3}},
      {"impossible date", Field(kTypeDate), std::string("2023-02-29")},
      {"float into boolean", Field(kTypeBoolean), 1.0},
      {"bytes into string", Field(kTypeString, 5), Bytes{1}},
      {"BCD too wide", Field(kTypeBcd, 0, 2), std::string("1e70")},
      {"infinite float", Field(kTypeFloat), std::string("inf")},
      {"text into BLOB", Field(kTypeBlob), std::string("x")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<FieldDefinition> fields = Laid({c.field});
    std::vector<uint8_t> slot(RecordSize(fields));
    std::string field;
    EXPECT_EQ(ErrorCodeOf([&] { PutFieldValue(fields[0], slot.data(), c.value, {}, "T"); }, &field),
              VDB_INVALIDFLDTYPE);
    // Every refusal uses VDB_INVALIDFLDTYPE and names F1, the name Laid gave the only field.
    EXPECT_EQ(field, "F1");
  }
}

TEST(RecordCodecTest, ParsesAndFormatsConstants) {
  struct Case {
    FieldDefinition field;
    const char* text;
    bool valid;
  };
  // Date text needs a four-digit year and two-digit month and day, and year 0 comes before day 1.
  // Bytes text must be whole hex pairs. A comma is not accepted as a decimal point, and "yes" is
  // not a boolean.
  const Case cases[] = {
      {Field(kTypeDate), "2024-02-29", true},           {Field(kTypeDate), "2023-02-29", false},
      {Field(kTypeDate), "2024-2-29", false},           {Field(kTypeDate), "0000-01-01", false},
      {Field(kTypeTime), "00:00:00", true},             {Field(kTypeTime), "23:59:59.999", true},
      {Field(kTypeTime), "24:00:00", false},            {Field(kTypeTime), "12:60:00", false},
      {Field(kTypeTimestamp), "2024-02-29 12:34:56.789", true},
      {Field(kTypeTimestamp), "2024-02-29T12:34:56", false},
      {Field(kTypeBoolean), "true", true},              {Field(kTypeBoolean), "false", true},
      {Field(kTypeBoolean), "yes", false},              {Field(kTypeInteger), "-42", true},
      {Field(kTypeInteger), "1.5", false},              {Field(kTypeSmallInt), "32768", false},
      {Field(kTypeFloat), "1.5", true},                 {Field(kTypeFloat), "1,5", false},
      {Field(kTypeBcd, 0, 2), "-123.45", true},         {Field(kTypeBcd, 0, 2), "1.2.3", false},
      {Field(kTypeBytes, 4), "0A1B", true},             {Field(kTypeBytes, 4), "0A1", false},
      {Field(kTypeString, 5), "any text", true},        {Field(kTypeBlob), "x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FieldValue value;
    ASSERT_EQ(ParseConstant(c.field, c.text, value), c.valid);
    // Valid constants read back as the same text (the longer timestamp form is canonical).
    if (c.valid && c.field.type != kTypeString) {
      EXPECT_EQ(FormatValue(value), c.text);
    }
  }
  FieldValue value;
  // Short forms parse but format in full: a time gains seconds and a date-only timestamp gains
  // midnight.
  EXPECT_TRUE(ParseConstant(Field(kTypeTime), "07:05", value));
  EXPECT_EQ(FormatValue(value), "07:05:00");
  EXPECT_TRUE(ParseConstant(Field(kTypeTimestamp), "2024-02-29", value));
  EXPECT_EQ(FormatValue(value), "2024-02-29 00:00:00");

  // With the last argument true, CURRENT_TIME is accepted for a timestamp and CURRENT_DATE for a
  // date. With it false, CURRENT_DATE is refused. CURRENT_DATE is also refused for a time field.
  EXPECT_TRUE(IsValidConstantText(Field(kTypeTimestamp), "CURRENT_TIME", true));
  EXPECT_TRUE(IsValidConstantText(Field(kTypeDate), "CURRENT_DATE", true));
  EXPECT_FALSE(IsValidConstantText(Field(kTypeDate), "CURRENT_DATE", false));
  EXPECT_FALSE(IsValidConstantText(Field(kTypeTime), "CURRENT_DATE", true));
}

TEST(RecordCodecTest, ComparesValuesInTheirFieldsOrder) {
  // Values are compared in the field's type: BCD 2.50 equals float 2.5, integer 2 is below 2.5,
  // and the text 0001-01-06 is day 6, above Date{5}.
  EXPECT_LT(CompareValues(Field(kTypeBcd, 0, 2), Bcd{"-1.5"}, Bcd{"-1.25"}), 0);
  EXPECT_GT(CompareValues(Field(kTypeBcd, 0, 2), Bcd{"10"}, Bcd{"9.99"}), 0);
  EXPECT_EQ(CompareValues(Field(kTypeBcd, 0, 2), Bcd{"2.50"}, 2.5), 0);
  EXPECT_LT(CompareValues(Field(kTypeFloat), int64_t{2}, 2.5), 0);
  // Strings compare by bytes: 'B' (0x42) is below 'a' (0x61), and é's lead byte 0xC3 is above 'z'
  // (0x7A).
  EXPECT_LT(CompareValues(Field(kTypeString, 5), std::string("B"), std::string("a")), 0);  // byte order
  EXPECT_GT(CompareValues(Field(kTypeString, 5), std::string("\xC3\xA9"), std::string("z")), 0);
  EXPECT_LT(CompareValues(Field(kTypeDate), Date{5}, std::string("0001-01-06")), 0);
  EXPECT_EQ(CompareValues(Field(kTypeBoolean), true, int64_t{1}), 0);
}

TEST(RecordCodecTest, InitRecordAppliesDefaults) {
  std::vector<FieldDefinition> fields = {Field(kTypeString, 8, 0, kCaseUpper), Field(kTypeInteger),
                                         Field(kTypeBoolean), Field(kTypeDate),
                                         Field(kTypeTime),    Field(kTypeTimestamp),
                                         Field(kTypeDate),    Field(kTypeFloat)};
  // "abc  " is trimmed and upper-cased by the field's case rule. CURRENT_DATE on a timestamp field
  // gives that day's midnight. The empty default leaves the last field null.
  const char* defaults[] = {"abc  ", "7", "true", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_DATE", "1999-12-31", ""};
  for (size_t i = 0; i < fields.size(); ++i) fields[i].defaultValue = defaults[i];
  fields = Laid(fields);
  std::vector<uint8_t> slot(RecordSize(fields), 0xEE);
  // Reading the clock on both sides of InitRecord bounds the defaults taken from the current date
  // and time.
  LocalDateTime before = LocalNow();
  InitRecord(fields, slot.data(), slot.size(), {}, "T");
  LocalDateTime after = LocalNow();

  // InitRecord clears the prefix over the 0xEE fill, so the first byte is 0 and the record ID is
  // 0.
  EXPECT_EQ(slot[0], 0);
  EXPECT_EQ(SlotRecordId(slot.data()), 0);
  EXPECT_EQ(GetFieldValue(fields[0], slot.data()), FieldValue(std::string("ABC")));
  EXPECT_EQ(GetFieldValue(fields[1], slot.data()), FieldValue(int64_t{7}));
  EXPECT_EQ(GetFieldValue(fields[2], slot.data()), FieldValue(true));
  Date today = std::get<Date>(GetFieldValue(fields[3], slot.data()));
  // Either date is accepted in case midnight passes during the call.
  EXPECT_TRUE(today == before.date || today == after.date);
  int32_t now = std::get<Time>(GetFieldValue(fields[4], slot.data())).ms;
  // The time bounds only hold when both clock readings fall on the same day.
  if (before.date == after.date) {
    EXPECT_GE(now, before.time.ms);
    EXPECT_LE(now, after.time.ms);
  }
  double midnight = std::get<Timestamp>(GetFieldValue(fields[5], slot.data())).ms;
  EXPECT_EQ(std::fmod(midnight, 86400000.0), 0.0);
  EXPECT_EQ(GetFieldValue(fields[6], slot.data()), FieldValue(Date{DayNumber(1999, 12, 31)}));
  EXPECT_TRUE(FieldIsNull(fields[7], slot.data()));
}

TEST(RecordCodecTest, ValidityNamesTheFirstFailingField) {
  std::vector<FieldDefinition> fields = {Field(kTypeString, 8), Field(kTypeInteger), Field(kTypeDate)};
  // Explicit names replace "F", so Laid keeps them and the errors name Name, Count and Due.
  fields[0].name = "Name";
  fields[0].required = true;
  fields[1].name = "Count";
  fields[1].minValue = "1";
  fields[1].maxValue = "10";
  fields[2].name = "Due";
  fields[2].required = true;
  fields[2].minValue = "2000-01-01";
  fields = Laid(fields);

  struct Case {
    const char* what;
    FieldValue name, count, due;
    uint16_t code;
    const char* field;
  };
  const Date ok{DayNumber(2020, 1, 1)};
  // A null count is not held to the minimum and maximum. When several fields fail, the first in
  // field order is reported: the null Name wins over Count's 0 and the null Due.
  const Case cases[] = {
      {"valid", std::string("x"), int64_t{10}, ok, 0, ""},
      {"null count passes the bounds", std::string("x"), std::monostate{}, ok, 0, ""},
      {"required", std::monostate{}, int64_t{5}, ok, VDB_REQDERR, "Name"},
      {"below minimum", std::string("x"), int64_t{0}, ok, VDB_MINVALERR, "Count"},
      {"above maximum", std::string("x"), int64_t{11}, ok, VDB_MAXVALERR, "Count"},
      {"first failing field wins", std::monostate{}, int64_t{0}, std::monostate{}, VDB_REQDERR, "Name"},
      {"date below minimum", std::string("x"), int64_t{1}, Date{DayNumber(1999, 12, 31)}, VDB_MINVALERR, "Due"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> slot(RecordSize(fields));
    PutFieldValue(fields[0], slot.data(), c.name, {}, "T");
    PutFieldValue(fields[1], slot.data(), c.count, {}, "T");
    PutFieldValue(fields[2], slot.data(), c.due, {}, "T");
    std::string field;
    // A valid record yields code 0 and leaves the field name empty.
    EXPECT_EQ(ErrorCodeOf([&] { CheckRecordValidity(fields, slot.data(), "T"); }, &field), c.code);
    EXPECT_EQ(field, c.field);
  }
}

TEST(RecordCodecTest, CountsDaysFromTheFirstOfJanuaryOfYearOne) {
  // Day 1 is 0001-01-01, so 1899-12-30 is day 693,594 and 9999-12-31 is day 3,652,059.
  EXPECT_EQ(DayNumber(1, 1, 1), 1);
  EXPECT_EQ(DayNumber(1899, 12, 30), 693594);
  EXPECT_EQ(DayNumber(9999, 12, 31), 3652059);
  // previousDay starts at 0 so that day 1, the first of January of year 1, passes as the next day.
  int previousYear = 1, previousMonth = 1, previousDay = 0;
  // Walks every day number up to 9999-12-31. Each civil date must be the following day of the same
  // month, or day 1 of the next month or year, and DayNumber must map it back to the same number.
  for (int32_t n = 1; n <= 3652059; ++n) {
    int y, m, d;
    CivilDate(n, y, m, d);
    bool nextDay = (y == previousYear && m == previousMonth && d == previousDay + 1) ||
                   (d == 1 && ((y == previousYear && m == previousMonth + 1) || (y == previousYear + 1 && m == 1)));
    ASSERT_TRUE(nextDay) << n;
    ASSERT_EQ(DayNumber(y, m, d), n);
    previousYear = y, previousMonth = m, previousDay = d;
  }
}

}  // namespace
}  // namespace vesk
