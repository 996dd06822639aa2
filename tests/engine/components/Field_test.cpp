/*
 * Tests how field values are converted and how fields behave inside a data set. The
 * FieldConvertTest cases call ToNativeValue and related helpers on tables of inputs. They check
 * native values, exact error messages, day-serial date times and how engine field definitions map
 * to field types. FieldTest uses the fixture's people set and its own typed set with one all-null
 * row to exercise accessors, validation, text handlers and read-only fields.
 */
#include "engine/components/Field.h"

#include <gtest/gtest.h>

#include "tests/engine/components/DataSetFixture.h"

namespace vesk::testing {
namespace {

Date Day(int32_t dayNumber) { return Date{dayNumber}; }
// The epoch day is 30 December 1899, as the test below checks, so 1 January 1900 is two days after
// it.
constexpr int32_t kDay19000101 = kDateTimeEpochDay + 2;
// The table below expects "2024-02-29" as epoch plus 45351, so epoch plus 45352 is the day after
// it.
constexpr int32_t kDay20240301 = kDateTimeEpochDay + 45352;

TEST(FieldConvertTest, ConvertsToTheNativeValueOfEachType) {
  struct Case {
    TFieldType type;
    FieldValue input;
    FieldValue expected;
  };
  // Cases worth noting: empty text becomes null for a string, and 2.5 rounds up to 3 as an
  // integer. A number given to a date keeps only its day, so 2.75 gives 1900-01-01. A timestamp
  // 5000 ms into a day gives that day. For a time, 0.5 of a day is 43,200,000 ms. A leading "+" is
  // dropped from BCD text.
  const Case cases[] = {
      {ftString, Int(42), Text("42")},
      {ftString, Text(""), kNull},
      {ftMemo, true, Text("True")},
      {ftSmallint, Text(" -12 "), Int(-12)},
      {ftWord, 65535.0, Int(65535)},
      {ftInteger, 2.5, Int(3)},
      {ftLargeint, Text("9000000000"), Int(9'000'000'000)},
      {ftFloat, Text("1.25"), 1.25},
      {ftCurrency, Int(3), 3.0},
      {ftBCD, Text("+12.50"), Bcd{"12.50"}},
      {ftBCD, Int(-7), Bcd{"-7"}},
      {ftBoolean, Text("yes"), true},
      {ftBoolean, Text("F"), false},
      {ftBoolean, Int(0), false},
      {ftDate, Text("2024-02-29"), Day(kDateTimeEpochDay + 45351)},
      {ftDate, Timestamp{kDay20240301 * kMsPerDay + 5000}, Day(kDay20240301)},
      {ftDate, 2.75, Day(kDay19000101)},
      {ftTime, Text("06:30"), Time{(6 * 60 + 30) * 60'000}},
      {ftTime, Text("23:59:59.5"), Time{86'399'500}},
      {ftTime, 0.5, Time{43'200'000}},
      {ftDateTime, Text("1900-01-01 12:00:00"), Timestamp{(kDay19000101 + 0.5) * kMsPerDay}},
      {ftDateTime, Day(kDay19000101), Timestamp{kDay19000101 * kMsPerDay}},
      {ftBytes, Text("ab"), Bytes{'a', 'b'}},
      {ftInteger, kNull, kNull},
  };
  for (const Case& c : cases) {
    // The trace names the input and type, so a failing case can be told apart from the others in
    // the loop.
    SCOPED_TRACE(ValueToText(c.input) + " as type " + std::to_string(c.type));
    EXPECT_EQ(ToNativeValue(c.type, c.input, "F"), c.expected);
  }
}

TEST(FieldConvertTest, RejectsValuesThatDoNotFit) {
  struct Case {
    TFieldType type;
    FieldValue input;
    const char* message;
  };
  // 1LL << 31 is 2147483648, one above the int32 maximum shown in the allowed range.
  const Case cases[] = {
      {ftInteger, Text("12a"), "'12a' is not a valid integer value for field 'F'"},
      {ftSmallint, Int(40000), "40000 is not a valid value for field 'F'. The allowed range is -32768 to 32767"},
      {ftWord, Int(-1), "-1 is not a valid value for field 'F'. The allowed range is 0 to 65535"},
      {ftInteger, Int(1LL << 31), "2147483648 is not a valid value for field 'F'. The allowed range is -2147483648 to 2147483647"},
      {ftFloat, Text("1,5"), "'1,5' is not a valid floating point value for field 'F'"},
      {ftBoolean, Text("maybe"), "'maybe' is not a valid boolean value for field 'F'"},
      {ftDate, Text("2023-02-29"), "'2023-02-29' is not a valid date for field 'F'"},
      {ftTime, Text("24:00"), "'24:00' is not a valid time for field 'F'"},
      {ftDateTime, Text("2024-01-01 10"), "'2024-01-01 10' is not a valid date and time for field 'F'"},
      {ftDate, true, "Cannot convert the value of field 'F' to a date"},
      {ftLargeint, 1e300, "Cannot convert the value of field 'F' to an integer"},
  };
  // ADD_FAILURE does not leave the try block. Any exception other than EDatabaseError escapes the
  // loop and fails the test as a whole.
  for (const Case& c : cases) {
    try {
      (void)ToNativeValue(c.type, c.input, "F");
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const EDatabaseError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(FieldConvertTest, DateTimesCountDaysFrom30December1899) {
  EXPECT_EQ(ToDateTime(Day(kDateTimeEpochDay)), 0.0);
  EXPECT_EQ(ToDateTime(Day(kDay19000101)), 2.0);
  EXPECT_EQ(ToDateTime(Time{6 * 3'600'000}), 0.25);
  EXPECT_EQ(ToDateTime(Timestamp{(kDay20240301 + 0.5) * kMsPerDay}), 45352.5);
  // 1e-10 of a day is about 0.00864 ms, so rounding to whole milliseconds gives 45353.0. The date
  // is therefore the next day and the time is midnight.
  EXPECT_EQ(DateOf(45352.9999999999), Day(kDay20240301 + 1));  // rounds to the millisecond first
  EXPECT_EQ(TimeOf(45352.9999999999), Time{0});
  // 45352.5 days is 12:00 on 2024-03-01, and the extra 7 ms appears as the fraction of a second.
  EXPECT_EQ(ValueToText(Timestamp{(kDay20240301 + 0.5) * kMsPerDay + 7}), "2024-03-01 12:00:00.007");
}

TEST(FieldConvertTest, MapsEngineDefinitionsToFieldTypes) {
  struct Case {
    uint8_t type;
    uint8_t subtype;
    TFieldType expected;
  };
  // An unrecognised engine type such as 99 maps to ftUnknown. An unsigned 32-bit column maps to
  // ftLargeint.
  const Case cases[] = {
      {kTypeInteger, kSubtypeNone, ftInteger},     {kTypeInteger, kSubtypeAutoInc, ftAutoInc},
      {kTypeFloat, kSubtypeMoney, ftCurrency},     {kTypeExtended, kSubtypeNone, ftFloat},
      {kTypeBlob, kSubtypeMemo, ftMemo},           {kTypeBlob, kSubtypeFormattedMemo, ftMemo},
      {kTypeBlob, kSubtypeGraphic, ftGraphic},     {kTypeBlob, kSubtypeTypedBinary, ftBlob},
      {kTypeUInt32, kSubtypeNone, ftLargeint},     {kTypeTimestamp, kSubtypeNone, ftDateTime},
      {kTypeString, kSubtypeFixedChar, ftString},  {99, kSubtypeNone, ftUnknown},
  };
  for (const Case& c : cases) {
    FieldDefinition definition;
    definition.type = c.type;
    definition.subtype = c.subtype;
    EXPECT_EQ(FieldTypeOf(definition), c.expected) << int{c.type} << "/" << int{c.subtype};
  }
}

class FieldTest : public DataSetFixture {
 protected:
  // One row with every column null, so each test starts from empty values.
  MemoryDataSet typed{{{"When", ftDate}, {"At", ftDateTime}, {"Flag", ftBoolean}, {"Amount", ftFloat}},
                      {{kNull, kNull, kNull, kNull}}};
};

TEST_F(FieldTest, ReadsAndWritesThroughEveryAccessor) {
  typed.Open();
  typed.Edit();
  TField& when = typed.FieldByName("When");
  TField& at = typed.FieldByName("At");
  // The same serial goes to a date field and a date-time field. The date keeps only day 45352,
  // while the date-time keeps the 0.75, which reads back as 18:00.
  when.SetAsDateTime(45352.75);
  at.SetAsDateTime(45352.75);
  typed.FieldByName("Flag").SetAsString("true");
  typed.FieldByName("Amount").SetAsString("2.5");
  typed.Post();
  EXPECT_EQ(when.AsString(), "2024-03-01");
  EXPECT_EQ(when.AsDateTime(), 45352.0);
  EXPECT_EQ(at.AsString(), "2024-03-01 18:00:00");
  EXPECT_EQ(at.AsFloat(), 45352.75);
  EXPECT_TRUE(typed.FieldByName("Flag").AsBoolean());
  EXPECT_EQ(typed.FieldByName("Flag").AsString(), "True");
  // Amount holds 2.5, and reading it as an integer rounds up to 3, matching the ftInteger
  // conversion case.
  EXPECT_EQ(typed.FieldByName("Amount").AsInteger(), 3);
  EXPECT_THROW((void)when.AsBoolean(), EDatabaseError);
  // Post left the set browsing, so Edit is needed again before Clear can change the field.
  typed.Edit();
  when.Clear();
  EXPECT_TRUE(when.IsNull());
  EXPECT_EQ(when.AsString(), "");
}

// OnValidate throws before -1 is kept, so Age still reads 41. OnChange ran once, for the accepted
// write, and the fixture logged one FieldChange.
TEST_F(FieldTest, ValidationRejectsBeforeTheValueIsKept) {
  people.Open();
  TField& age = people.FieldByName("Age");
  int changes = 0;
  age.OnChange = [&](TField&) { ++changes; };
  age.OnValidate = [](TField& field) {
    if (field.AsInteger() < 0) throw EDatabaseError("Age cannot be negative");
  };
  people.Edit();
  age.SetAsInteger(41);
  EXPECT_THROW(age.SetAsInteger(-1), EDatabaseError);
  EXPECT_EQ(age.AsInteger(), 41);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "FieldChange Age"), 1);
}

// OnGetText receives true from DisplayText and false from Text. SetText goes through OnSetText,
// which appends "!". DisplayLabel falls back to the field name, and a read-only field rejects
// writes.
TEST_F(FieldTest, TextHandlersAndReadOnly) {
  people.Open();
  TField& name = people.FieldByName("FName");
  name.OnGetText = [](const TField& field, bool displayText) {
    return displayText ? "<" + field.AsString() + ">" : field.AsString();
  };
  name.OnSetText = [](TField& field, const std::string& text) { field.SetAsString(text + "!"); };
  EXPECT_EQ(name.DisplayText(), "<Jean>");
  EXPECT_EQ(name.Text(), "Jean");
  people.Edit();
  name.SetText("Paul");
  EXPECT_EQ(name.AsString(), "Paul!");
  EXPECT_EQ(name.DisplayLabel(), "FName");
  name.SetReadOnly(true);
  EXPECT_THROW(name.SetAsString("x"), EDatabaseError);
}

}  // namespace
}  // namespace vesk::testing
