/*
 * Checks the conversion between table values and tab-separated text. Each case is parsed from a
 * cell and formatted back, whole lines are joined and split, and escaping keeps tabs and line
 * breaks inside one cell. Bad text or out-of-range values raise std::runtime_error. One shared
 * case table drives three tests, so a case added there must hold in every direction: parse,
 * format, and the empty-cell null.
 */
#include "tools/vdb/TsvCells.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "tests/support/Definitions.h"

namespace vesk {
namespace {

// Every field gets the name "F". MakeField takes the size before the subtype, the reverse of this
// helper's order.
FieldDefinition Field(uint8_t type, uint8_t subtype = kSubtypeNone, uint8_t size = 0) {
  return testing::MakeField("F", type, size, subtype);
}

// Timestamps count milliseconds with day numbers, so 0001-01-01 00:00:00.001 is day 1 and becomes
// 1 * 86400000 + 1.
constexpr double kMsPerDay = 86400000.0;

// One case must hold both ways: ParseCell(cell) gives value, and FormatCell(value) gives back
// exactly cell. Each cell is therefore written in the one form the formatter produces, such as
// lowercase hex or the BCD's trailing zero.
struct RoundTripCase {
  const char* label;
  FieldDefinition field;
  std::string cell;  // unescaped
  FieldValue value;
};

// Day numbers start at 1 for 0001-01-01. Times are milliseconds since midnight: 12:34:56.007 is
// 12*3600000 + 34*60000 + 56*1000 + 7 = 45296007.
std::vector<RoundTripCase> RoundTripCases() {
  return {
      {"ascii string", Field(kTypeString, 0, 40), "Dupont", std::string("Dupont")},
      {"unicode string", Field(kTypeString, 0, 40), "Zoë Ærø 東京 🙂", std::string("Zoë Ærø 東京 🙂")},
      {"backslash string", Field(kTypeString, 0, 40), "C:\\dir\\t", std::string("C:\\dir\\t")},
      {"memo with tab and lines", Field(kTypeBlob, kSubtypeMemo), "a\tb\r\nc\nd\\", std::string("a\tb\r\nc\nd\\")},
      {"first date", Field(kTypeDate), "0001-01-01", Date{1}},
      {"date after a leap day", Field(kTypeDate), "2000-03-01", Date{730180}},
      {"leap day", Field(kTypeDate), "2024-02-29", Date{738945}},
      {"last date", Field(kTypeDate), "9999-12-31", Date{3652059}},
      {"midnight", Field(kTypeTime), "00:00:00", Time{0}},
      {"last millisecond", Field(kTypeTime), "23:59:59.999", Time{86399999}},
      {"time with ms", Field(kTypeTime), "12:34:56.007", Time{45296007}},
      {"timestamp", Field(kTypeTimestamp), "2000-03-01 12:00:00", Timestamp{730180 * kMsPerDay + 43200000}},
      {"timestamp with ms", Field(kTypeTimestamp), "0001-01-01 00:00:00.001", Timestamp{kMsPerDay + 1}},
      {"true", Field(kTypeBoolean), "true", true},
      {"false", Field(kTypeBoolean), "false", false},
      {"smallint min", Field(kTypeSmallInt), "-32768", int64_t{-32768}},
      {"integer negative", Field(kTypeInteger), "-2147483648", int64_t{std::numeric_limits<int32_t>::min()}},
      {"autoinc", Field(kTypeInteger, kSubtypeAutoInc), "42", int64_t{42}},
      {"word max", Field(kTypeWord), "65535", int64_t{65535}},
      {"largeint min", Field(kTypeLargeInt), "-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"float negative", Field(kTypeFloat), "-1.5", -1.5},
      {"float tenth", Field(kTypeFloat), "0.1", 0.1},
      {"float large", Field(kTypeFloat), "1.2345678901234567e+300", 1.2345678901234567e+300},
      {"money", Field(kTypeFloat, kSubtypeMoney), "-1234.56", -1234.56},
      {"bcd", Field(kTypeBcd), "-12.340", Bcd{"-12.340"}},
      {"bytes", Field(kTypeBytes, 0, 4), "00ff10ab", Bytes{0x00, 0xff, 0x10, 0xab}},
      {"varbytes", Field(kTypeVarBytes, 0, 8), "5c09", Bytes{0x5c, 0x09}},
      {"binary blob", Field(kTypeBlob), "0d0a00", Bytes{0x0d, 0x0a, 0x00}},
      {"graphic", Field(kTypeBlob, kSubtypeGraphic), "89504e47", Bytes{0x89, 0x50, 0x4e, 0x47}},
  };
}

TEST(TsvCellsTest, CellsConvertToValuesAndBack) {
  for (const RoundTripCase& c : RoundTripCases()) {
    EXPECT_EQ(ParseCell(c.cell, c.field), c.value) << c.label;
    EXPECT_EQ(FormatCell(c.value, c.field), c.cell) << c.label;
  }
}

// The memo case holds tabs and line breaks, yet the joined line may hold none. JoinTsvLine must
// therefore escape each cell, and UnescapeCell on each split piece must give the cell back.
TEST(TsvCellsTest, ExportedLineImportsToTheSameValues) {
  const auto cases = RoundTripCases();
  std::vector<std::string> cells;
  for (const RoundTripCase& c : cases) cells.push_back(FormatCell(c.value, c.field));
  // A null formats to an empty cell. Placed last, it checks that a trailing empty cell survives
  // the split.
  cells.push_back(FormatCell(std::monostate{}, Field(kTypeDate)));  // a null at the end of the line
  const std::string line = JoinTsvLine(cells);
  ASSERT_EQ(line.find_first_of("\r\n"), std::string::npos);

  const auto split = SplitTsvLine(line);
  // The count is one more than the cases, for the trailing null.
  ASSERT_EQ(split.size(), cases.size() + 1);
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(ParseCell(UnescapeCell(split[i]), cases[i].field), cases[i].value) << cases[i].label;
  }
  EXPECT_TRUE(IsNull(ParseCell(UnescapeCell(split.back()), Field(kTypeDate))));
}

// An empty cell is null whatever the type, so an empty string field cannot be told apart from null
// in this format.
TEST(TsvCellsTest, EmptyCellIsNullForEveryType) {
  for (const RoundTripCase& c : RoundTripCases()) {
    EXPECT_TRUE(IsNull(ParseCell("", c.field))) << c.label;
    EXPECT_EQ(FormatCell(std::monostate{}, c.field), "") << c.label;
  }
}

// Walks every day number from 1 to 3652059 (9999-12-31) through text and back. ASSERT stops at the
// first day that does not come back and prints its text.
TEST(TsvCellsTest, EveryDayNumberMatchesOneCalendarDate) {
  const FieldDefinition field = Field(kTypeDate);
  for (int32_t day = 1; day <= 3652059; ++day) {
    const std::string text = FormatCell(Date{day}, field);
    const FieldValue back = ParseCell(text, field);
    ASSERT_EQ(std::get<Date>(back).day, day) << text;
  }
}

TEST(TsvCellsTest, EscapingKeepsCellsAndLinesApart) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"}, {"a\tb", "a\\tb"}, {"line1\r\nline2", "line1\\r\\nline2"}, {"back\\slash", "back\\\\slash"},
      {"\\n", "\\\\n"},   {"", ""},
  };
  // A backslash is escaped too, so the two characters \n become \\n and are not read back as a
  // line break.
  for (const auto& [text, cell] : cases) {
    EXPECT_EQ(EscapeCell(text), cell);
    EXPECT_EQ(UnescapeCell(cell), text);
  }
  // A lone backslash at the end and an unknown escape are errors rather than literal text.
  EXPECT_THROW((void)UnescapeCell("ends\\"), std::runtime_error);
  EXPECT_THROW((void)UnescapeCell("\\x41"), std::runtime_error);
}

TEST(TsvCellsTest, SplittingKeepsEmptyCellsAndDropsACarriageReturn) {
  // Consecutive and trailing tabs give empty cells.
  EXPECT_EQ(SplitTsvLine("a\t\tb\t"), (std::vector<std::string_view>{"a", "", "b", ""}));
  // A carriage return at the end of the line is not part of the last cell.
  EXPECT_EQ(SplitTsvLine("a\tb\r"), (std::vector<std::string_view>{"a", "b"}));
  // An empty line is one empty cell, not zero cells.
  EXPECT_EQ(SplitTsvLine(""), std::vector<std::string_view>{""});
}

TEST(TsvCellsTest, InvalidCellsAreRejectedNamingTheFieldAndText) {
  // 2023-02-29 is no leap day and 0000-12-31 lies before day 1. 12:00:00.5 has a shorter fraction
  // than the three digits accepted above. Signs, spaces, commas, nan and inf are all refused.
  const std::pair<FieldDefinition, const char*> cases[] = {
      {Field(kTypeDate), "2023-02-29"},
      {Field(kTypeDate), "2024-13-01"},
      {Field(kTypeDate), "0000-12-31"},
      {Field(kTypeDate), "24-01-01"},
      {Field(kTypeDate), "2024-1-01"},
      {Field(kTypeDate), "2024/01/01"},
      {Field(kTypeTime), "24:00:00"},
      {Field(kTypeTime), "12:60:00"},
      {Field(kTypeTime), "12:00"},
      {Field(kTypeTime), "12:00:00.5"},
      {Field(kTypeTimestamp), "2024-01-01"},
      {Field(kTypeTimestamp), "2024-01-01T00:00:00"},
      {Field(kTypeBoolean), "yes"},
      {Field(kTypeBoolean), "1"},
      {Field(kTypeSmallInt), "32768"},
      {Field(kTypeWord), "-1"},
      {Field(kTypeInteger), "2147483648"},
      {Field(kTypeInteger), "1.5"},
      {Field(kTypeInteger), "+1"},
      {Field(kTypeInteger), " 1"},
      {Field(kTypeLargeInt), "9223372036854775808"},
      {Field(kTypeFloat), "abc"},
      {Field(kTypeFloat), "1,5"},
      {Field(kTypeFloat), "nan"},
      {Field(kTypeFloat), "inf"},
      {Field(kTypeBcd), "1."},
      {Field(kTypeBcd), "-.5"},
      {Field(kTypeBcd), "1e3"},
      {Field(kTypeBytes, 0, 4), "abc"},
      {Field(kTypeVarBytes, 0, 4), "zz"},
      {Field(kTypeBlob), "0x00"},
  };
  // Each entry is taken by value, so the name can be changed on a copy of the const table entry.
  for (auto [field, text] : cases) {
    // The error message must quote both this name and the text.
    field.name = "Days";
    try {
      (void)ParseCell(text, field);
      ADD_FAILURE() << "accepted '" << text << "' for type " << int(field.type);
    } catch (const std::runtime_error& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("'Days'"), std::string::npos) << message;
      EXPECT_NE(message.find(std::string("'") + text + "'"), std::string::npos) << message;
    }
  }
}

// Date{0} lies before day 1, and Time{86400000} is one past 23:59:59.999. A negative timestamp and
// infinity have no text, and type 99 is no known type. A value of the wrong alternative for the
// field throws as well.
TEST(TsvCellsTest, ValuesThatDoNotFitTheTypeAreRejected) {
  EXPECT_THROW((void)FormatCell(int64_t{5}, Field(kTypeDate)), std::runtime_error);
  EXPECT_THROW((void)FormatCell(std::string("x"), Field(kTypeInteger)), std::runtime_error);
  EXPECT_THROW((void)FormatCell(Date{0}, Field(kTypeDate)), std::runtime_error);
  EXPECT_THROW((void)FormatCell(Time{86400000}, Field(kTypeTime)), std::runtime_error);
  EXPECT_THROW((void)FormatCell(Timestamp{-1}, Field(kTypeTimestamp)), std::runtime_error);
  EXPECT_THROW((void)FormatCell(std::numeric_limits<double>::infinity(), Field(kTypeFloat)), std::runtime_error);
  EXPECT_THROW((void)ParseCell("1", Field(99)), std::runtime_error);
}

}  // namespace
}  // namespace vesk
