/*
 * Tests compiled filter expressions against People records built in memory. The fixture keeps each
 * record beside its LName label. Passing compiles a text, runs Matches over every row in insertion
 * order and joins the labels of the rows that pass. Each case can therefore be checked against a
 * space-separated list. The tests cover `=` with trailing `*` and the case options, LIKE, nulls
 * and the other column types, functions, type errors, how errors are wrapped, the shape of the
 * compiled tree, a second locale's collation, and the environment hooks for memo text and the last
 * auto-increment value.
 */
#include <gtest/gtest.h>

#include "engine/core/ExpressionFilter.h"
#include "tests/engine/core/ExpressionFixture.h"

namespace vesk {
namespace {

using testing::Day;
using testing::ErrorMessageOf;
using testing::MakeRecord;
using testing::Values;

// Rows are known by their LName (or "-" when it is null).
class ExpressionFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Dupont fills every column except Seen and Notes. The other rows leave most columns null, and
    // the last row has no LName, so it is labelled "-".
    Add({{"LName", "Dupont"},
         {"FName", "Jean Paul"},
         {"Email", "jp@x.org"},
         {"Cols", int64_t{3}},
         {"Age", int64_t{40}},
         {"Born", Day(2003, 4, 11)},
         {"Active", true},
         {"Salary", 1.5},
         {"Starts", Time{9 * 3600000}}});
    Add({{"LName", "Dup*"}, {"Cols", int64_t{2}}, {"Age", int64_t{25}}, {"Born", Day(2003, 4, 12)}, {"Active", false}});
    Add({{"LName", "DUPRE"}, {"Email", "d@x.org"}, {"Cols", int64_t{3}}, {"Starts", Time{15 * 3600000}}});
    Add({{"LName", "dupuis"}, {"Cols", int64_t{1}}, {"Age", int64_t{60}}});
    Add({{"LName", "\xC3\x89ric"}, {"Cols", int64_t{4}}});  // Éric
    Add({{"LName", "eric"}});
    Add({{"FName", "Nobody"}});
  }

  void Add(const Values& values) {
    records_.push_back(MakeRecord(fields_, values, locale_));
    auto name = values.find("LName");
    // A null LName is shown as "-" so that null rows still appear in the expected lists.
    names_.push_back(name == values.end() ? "-" : std::get<std::string>(name->second));
  }

  CompiledFilter Compile(std::string_view text, FilterOptions options = {}) {
    // The table name passed here is the one that appears in compile errors.
    return CompiledFilter::Compile(text, fields_, locale_, options, "People");
  }

  // The rows that pass, by name, in order.
  std::string Passing(std::string_view text, FilterOptions options = {}) {
    CompiledFilter filter = Compile(text, options);
    std::string out;
    for (size_t i = 0; i < records_.size(); ++i) {
      if (filter.Matches(records_[i].data())) out += (out.empty() ? "" : " ") + names_[i];
    }
    return out;
  }

  std::vector<FieldDefinition> fields_ = testing::PeopleFields();
  TableLocale locale_;
  std::vector<std::vector<uint8_t>> records_;
  std::vector<std::string> names_;
};

// Going by the cases below, the first flag makes comparisons ignore case, and the second makes a
// trailing `*` a literal character instead of a prefix mark.
constexpr FilterOptions kNoPartial{false, true};
constexpr FilterOptions kNoCase{true, false};

// By default a trailing `*` matches on the prefix before it. For example, 'Dup*' matches Dupont
// and Dup*, and `'*'` matches every non-null name. `<>` passes the null row. `LName > 'd'`
// compares bytes, so 'D' (0x44) is below 'd' (0x64), while dupuis is a longer string than 'd' and
// so sorts after it.
TEST_F(ExpressionFilterTest, StringEqualityPrefixAndCase) {
  struct Case {
    const char* text;
    FilterOptions options;
    const char* rows;
  } cases[] = {
      {"LName = 'Dup*'", {}, "Dupont Dup*"},
      {"LName = 'Dup*'", kNoPartial, "Dup*"},
      {"LName = 'dup*'", kNoCase, "Dupont Dup* DUPRE dupuis"},
      {"LName = 'dupre'", kNoCase, "DUPRE"},
      {"LName <> 'Dup*'", {}, "DUPRE dupuis \xC3\x89ric eric -"},
      {"'Dup*' = LName", {}, "Dupont Dup*"},
      {"LName = '*'", {}, "Dupont Dup* DUPRE dupuis \xC3\x89ric eric"},
      {"LName > 'd'", {}, "dupuis \xC3\x89ric eric"},  // bytes: É sorts after every ASCII letter
      {"'d' < LName", {}, "dupuis \xC3\x89ric eric"},
  };
  for (const Case& c : cases) EXPECT_EQ(Passing(c.text, c.options), c.rows) << c.text;
}

// The null row never passes LIKE but does pass NOT LIKE. As in the first case, `'e_%'` misses Éric
// because accents still count here.
TEST_F(ExpressionFilterTest, LikeUnderLanguageZero) {
  struct Case {
    const char* text;
    FilterOptions options;
    const char* rows;
  } cases[] = {
      // Character-wise LIKE: case ignored, accents not.
      {"LName LIKE '%dup%'", {}, "Dupont Dup* DUPRE dupuis"},
      {"LName LIKE 'e_%'", {}, "eric"},
      {"LName LIKE '\xC3\xA9_ic'", {}, "\xC3\x89ric"},  // é matches É
      {"LName LIKE '%R_C'", {}, "\xC3\x89ric eric"},
      {"LName LIKE 'd%p%s'", {}, "dupuis"},
      {"LName NOT LIKE '%u%'", {}, "\xC3\x89ric eric -"},
      // A single trailing % is a prefix =: case matters, the option does not reach it.
      {"LName LIKE 'dup%'", {}, "dupuis"},
      {"LName LIKE 'dup%'", kNoCase, "dupuis"},
      {"LName NOT LIKE 'Dup%'", {}, "DUPRE dupuis \xC3\x89ric eric -"},
      {"LName LIKE '%'", {}, "Dupont Dup* DUPRE dupuis \xC3\x89ric eric"},
      // Only %s at the ends: a search for the text between them.
      {"LName LIKE '%ONT'", {}, "Dupont"},
      {"LName LIKE '%%uP%%'", {}, "Dupont Dup* DUPRE dupuis"},
      {"LName LIKE '%DUPUIS%'", {}, "dupuis"},
      {"LName LIKE '%dupuiss%'", {}, ""},
      {"LName LIKE 'ERIC'", {}, "eric"},
      {"LName LIKE 'dUP%%'", {}, "Dupont Dup* DUPRE dupuis"},
      {"LName LIKE '%p*'", {}, "Dup*"},
  };
  for (const Case& c : cases) EXPECT_EQ(Passing(c.text, c.options), c.rows) << c.text;
}

// A comparison with NULL acts as an IS NULL test, and two null columns compare equal. NULL in an
// IN list matches null rows, and NOT BETWEEN and NOT on a boolean also pass the null rows. Integer
// division truncates: for Age / 7 = 3, only 25 gives 3, while 40 and 60 give 5 and 8. A string
// constant is converted to the column's type, so '02:00 PM' becomes a time and 'false' a boolean.
TEST_F(ExpressionFilterTest, NullsAndOtherTypes) {
  struct Case {
    const char* text;
    const char* rows;
  } cases[] = {
      {"Email = NULL", "Dup* dupuis \xC3\x89ric eric -"},
      {"Email IS NULL", "Dup* dupuis \xC3\x89ric eric -"},
      {"Email <> NULL", "Dupont DUPRE"},
      {"Email = FName", "Dup* dupuis \xC3\x89ric eric"},  // both null
      {"Email > 'a'", "Dupont DUPRE"},
      {"Cols=3", "Dupont DUPRE"},
      {"Cols IN (1, 4)", "dupuis \xC3\x89ric"},
      {"Age NOT IN (25, NULL)", "Dupont dupuis"},
      {"LName IN ('eric', 'Dup*', NULL)", "Dup* eric -"},
      {"LName BETWEEN 'DUPRE' AND 'dupuis'", "Dupont Dup* DUPRE dupuis"},  // bytes: upper case first
      {"LName BETWEEN '' AND 'z'", ""},  // no prefix, case counts, NULL finds null
      {"LName NOT IN ('Dupont', '')", "Dup* DUPRE dupuis \xC3\x89ric eric"},  // an empty text is null
      {"Age BETWEEN 25 AND 40", "Dupont Dup*"},
      {"Age NOT BETWEEN 25 AND 40", "DUPRE dupuis \xC3\x89ric eric -"},
      {"Age < 30", "Dup*"},
      {"Born = '2003-04-11'", "Dupont"},
      {"'2003-04-11' < Born", "Dup*"},
      {"Born BETWEEN '2003-04-01' AND '2003-04-30'", "Dupont Dup*"},
      {"Starts < '02:00 PM' AND Starts >= '09:00'", "Dupont"},
      {"Active", "Dupont"},
      {"NOT Active", "Dup* DUPRE dupuis \xC3\x89ric eric -"},
      {"Active = 'false'", "Dup*"},
      {"Salary * 2 = 3", "Dupont"},
      {"Age + 1 > 40 OR Cols - 4 = 0", "Dupont dupuis \xC3\x89ric"},
      {"Age / 7 = 3", "Dup*"},
  };
  for (const Case& c : cases) EXPECT_EQ(Passing(c.text), c.rows) << c.text;
}

// SUBSTRING and POS count from 1: 'p' is at position 3 of Dupont. LENGTH counts characters, so
// Éric has length 4. IFNULL(x, a, b) gives a when x is null, so DUPRE, with Cols 3 and no Age,
// gives 1 + 1 = 2. ROUND(25 / 10.0 TO 0) gives 3. TEXTOCCURS counts how many of its words occur,
// ignoring case: jean and paul are found and zz is not, which gives 2.
TEST_F(ExpressionFilterTest, Functions) {
  struct Case {
    const char* text;
    const char* rows;
  } cases[] = {
      {"UPPER(LName) = 'DUPRE'", "DUPRE"},
      {"LOWER(LName) LIKE '\xC3\xA9%'", "\xC3\x89ric"},
      {"LENGTH(LName) = 4", "Dup* \xC3\x89ric eric"},
      {"SUBSTRING(LName FROM 2 FOR 3) = 'upo'", "Dupont"},
      {"SUBSTRING(LName FROM 2) = 'ric'", "\xC3\x89ric eric"},
      {"TRIM(LEADING 'D' FROM LName) = 'upont'", "Dupont"},
      {"TRIM(TRAILING 's' FROM LName) || '!' = 'dupui!'", "dupuis"},
      {"POS('p' IN LName) = 3", "Dupont Dup* dupuis"},
      {"OCCURS('u' IN LName) = 2", "dupuis"},
      {"REPLACE('u' WITH 'o' IN LName) = 'Dopont'", "Dupont"},
      {"EXTRACT(YEAR FROM Born) = 2003 AND EXTRACT(DAY FROM Born) = 12", "Dup*"},
      {"EXTRACT(DAYOFWEEK FROM Born) = 6", "Dupont"},  // 11 April 2003 was a Friday
      {"EXTRACT(HOUR FROM Starts) = 15", "DUPRE"},
      {"CAST(Cols AS string) = '3'", "Dupont DUPRE"},
      {"CAST(LName AS string(3)) = 'Dup'", "Dupont Dup*"},
      {"CAST('2003-04-12' AS date) = Born", "Dup*"},
      {"ABS(Cols - 3) = 1 AND ROUND(Age / 10.0 TO 0) = 3", "Dup*"},
      {"IF(Cols > 2 THEN 'big' ELSE 'small') = 'big'", "Dupont DUPRE \xC3\x89ric"},
      {"IF(Cols > 2, 1, 0) + IFNULL(Age, 1, 0) = 2", "DUPRE \xC3\x89ric"},
      {"COALESCE(Email, FName, 'none') = 'none'", "Dup* dupuis \xC3\x89ric eric"},
      {"TEXTSEARCH('paul' IN FName)", "Dupont"},
      {"TEXTOCCURS('jean paul zz' IN FName) = 2", "Dupont"},
      {"Born < CURRENT_DATE AND Seen IS NULL", "Dupont Dup*"},
  };
  for (const Case& c : cases) EXPECT_EQ(Passing(c.text), c.rows) << c.text;
}

// Constants that cannot be converted to the column's type fail at compile time, with the text
// quoted. Type mismatches name both types and the operator or function. A filter whose result is
// not boolean is refused.
TEST_F(ExpressionFilterTest, TypeErrors) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"Born = '11/04/2003'", "'11/04/2003' is not a valid date"},
      {"Starts = '25:00'", "'25:00' is not a valid time"},
      {"Seen > '2003-04-11 9h'", "'2003-04-11 9h' is not a valid date and time"},
      {"Active = 'yes'", "'yes' is not a valid boolean"},
      {"Age IN (1, 'two')", "'two' is not a valid number"},
      {"LName = 3", "Type mismatch between string and integer for the = operator in filter expression"},
      {"Born > Starts", "Type mismatch between date and time for the > operator in filter expression"},
      {"UPPER(Age) = 'X'",
       "Type mismatch between integer and string for the UPPER function argument in filter expression"},
      {"Age + LName > 1", "Type mismatch between integer and string for the + operator in filter expression"},
      {"Age LIKE '1%'", "Type mismatch between integer and string for the LIKE operator in filter expression"},
      {"Active AND Age", "Type mismatch between integer and boolean for the AND operator in filter expression"},
      {"IF(Active, 1, 'x') = 1",
       "Type mismatch between integer and string for the IF function argument in filter expression"},
      {"TEXTSEARCH(LName IN FName)", "The words of TEXTSEARCH must be a string constant in filter expression"},
      {"TEXTOCCURS('x' IN UPPER(FName)) > 0", "TEXTOCCURS must search a string or memo column in filter expression"},
      {"LName", "filter expression must be a boolean expression"},
      {"Age + 1", "filter expression must be a boolean expression"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorMessageOf([&] { (void)Compile(c.text); }), c.message) << c.text;
}

TEST_F(ExpressionFilterTest, ErrorsCarryTheTableName) {
  // The syntax error is raised under VDB_INVALIDFILTER, and `what()` prefixes the table name given
  // to Compile. FAIL runs only if no exception was thrown.
  try {
    (void)Compile("LName >=");
    FAIL();
  } catch (const EVdbEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), VDB_INVALIDFILTER);
    EXPECT_STREQ(error.what(),
                 "VDB Engine Error # 10051 Filter error for the table 'People' - Expression expected, instead found "
                 "end of expression in filter expression");
  }
}

// What index optimisation reads: the column on the left, constants folded,
// prepared prefix comparisons.
TEST_F(ExpressionFilterTest, CompiledTreeShape) {
  // The constants 30 + 10 are folded to 40, and the sides are swapped so the column is on the
  // left. `<=` is flipped to `>=` to keep the same meaning.
  CompiledFilter flipped = Compile("30 + 10 <= Age");
  EXPECT_EQ(flipped.Root().code, kOpGreaterEqual);
  ASSERT_TRUE(flipped.Root().left->IsColumn());
  EXPECT_EQ(flipped.Root().left->field, 5);
  EXPECT_EQ(std::get<int64_t>(flipped.Root().right->value), 40);

  // A LIKE with a single trailing `%` becomes a prefix `=` over the 2 characters "Du". It stays
  // case-sensitive even when kNoCase is given.
  CompiledFilter like = Compile("LName LIKE 'Du%'", kNoCase);
  EXPECT_EQ(like.Root().code, kOpEqual);
  EXPECT_TRUE(like.Root().prefixCompare);
  EXPECT_EQ(like.Root().prefixLength, 2u);
  EXPECT_FALSE(like.Root().caseInsensitive);
  EXPECT_EQ(std::get<std::string>(like.Root().right->value), "Du");

  // A function call is also moved to the left, with the column as its argument.
  CompiledFilter upper = Compile("'X' = UPPER(LName)");
  EXPECT_EQ(upper.Root().left->kind, ExprKind::kFunction);
  EXPECT_EQ(upper.Root().left->code, kFnUpper);
  EXPECT_TRUE(upper.Root().left->args[0]->IsColumn());

  CompiledFilter date = Compile("Born = '2003-04-11'");
  EXPECT_EQ(date.Root().right->type, kTypeDate);
  EXPECT_EQ(std::get<Date>(date.Root().right->value), Day(2003, 4, 11));
}

// Another language: accents never matter, case does unless ignored.
class ExpressionCollationTest : public ExpressionFilterTest {
 protected:
  // This SetUp replaces the base one, so only these four rows exist. The locale is set before Add
  // so the records are built under it.
  void SetUp() override {
    locale_ = {1036, 0};              // French
    Add({{"LName", "\xC3\x89ric"}});  // Éric
    Add({{"LName", "\xC3\xA9ric"}});  // éric
    Add({{"LName", "eric"}});
    Add({{"LName", "Eric"}});
  }
};

// Under this locale, `= 'eric'` matches éric and eric (accents ignored, case kept), and all four
// rows with kNoCase. `'%RIC'` finds nothing because case still counts.
TEST_F(ExpressionCollationTest, LikeAndEqualityFollowTheCollation) {
  struct Case {
    const char* text;
    FilterOptions options;
    const char* rows;
  } cases[] = {
      {"LName LIKE 'e_%'", {}, "\xC3\xA9ric eric"}, {"LName LIKE '%RIC'", {}, ""},
      {"LName = 'eric'", {}, "\xC3\xA9ric eric"},   {"LName = 'eric'", kNoCase, "\xC3\x89ric \xC3\xA9ric eric Eric"},
      {"LName = 'E*'", {}, "\xC3\x89ric Eric"},
  };
  for (const Case& c : cases) EXPECT_EQ(Passing(c.text, c.options), c.rows) << c.text;
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

// Memo texts and last record IDs come from the caller; here a record has a
// note when its LName is set.
class FakeEnvironment : public ExpressionEnvironment {
 public:
  explicit FakeEnvironment(const FieldDefinition& lname) : lname_(lname) {}
  // The record's note text is empty when LName is null, so LIKE and TEXTSEARCH on Notes fail for
  // that record.
  bool MemoText(const ExprNode& column, const uint8_t* record, std::string& text) const override {
    EXPECT_EQ(column.name, "Notes");
    text = FieldIsNull(lname_, record) ? "" : "Call back on Monday";
    return true;
  }
  std::optional<int64_t> LastAutoInc(const std::string& table) const override {
    // People's last value is 40, so `Age = LASTAUTOINC('People')` matches the record whose Age is
    // 40.
    return table == "People" ? std::optional<int64_t>(40) : std::nullopt;
  }

 private:
  // This holds a reference, so `fields` must outlive the environment, as it does in the test
  // below.
  const FieldDefinition& lname_;
};

TEST(ExpressionEnvironment, MemoTextAndLastAutoIncComeFromTheCaller) {
  std::vector<FieldDefinition> fields = testing::PeopleFields();
  std::vector<uint8_t> withNote = testing::MakeRecord(fields, {{"LName", "A"}, {"Age", int64_t{40}}});
  std::vector<uint8_t> without = testing::MakeRecord(fields, {{"Age", int64_t{40}}});
  FakeEnvironment environment(fields[0]);
  auto compile = [&](std::string_view text, const ExpressionEnvironment* env) {
    return CompiledFilter::Compile(text, fields, {}, {}, "People", env);
  };
  CompiledFilter like = compile("Notes LIKE '%monday%'", &environment);
  EXPECT_TRUE(like.Matches(withNote.data()));
  EXPECT_FALSE(like.Matches(without.data()));
  CompiledFilter search = compile("TEXTSEARCH('call monday' IN Notes)", &environment);
  EXPECT_TRUE(search.Matches(withNote.data()));
  EXPECT_FALSE(search.Matches(without.data()));
  EXPECT_TRUE(compile("Age = LASTAUTOINC('People')", &environment).Matches(without.data()));

  // With no environment the filter still compiles. The error is raised only when Matches needs the
  // last auto-increment value.
  CompiledFilter unavailable = compile("Age = IDENT_CURRENT('People')", nullptr);
  EXPECT_EQ(testing::ErrorMessageOf([&] { (void)unavailable.Matches(without.data()); }),
            "The last auto-increment value of the table People is not available in filter expression");
}

}  // namespace
}  // namespace vesk
