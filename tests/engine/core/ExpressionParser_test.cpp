/*
 * Checks the expression parser by printing each parsed tree as compact prefix text with Show and
 * comparing it to one expected string, so precedence, function argument forms, syntax flags and
 * error texts are each fixed by a literal. The fixture parses against the People fields with an
 * error context whose default words give the "in filter expression" ending. Errors are compared as
 * message text through ErrorMessageOf, and one test catches EVdbEngineError itself to check the
 * code. The last tests drive ExpressionParser on a token stream to see where it stops, and feed
 * very deep texts to see them refused.
 */
#include <gtest/gtest.h>

#include "engine/core/ExpressionParser.h"
#include "tests/engine/core/ExpressionFixture.h"

namespace vesk {
namespace {

using testing::ErrorMessageOf;

// The tree as (operator operands...), columns by name, constants as text.
std::string Show(const ExprNode& node) {
  // Prints "(head operands...)": left child, then right child, then args, each printed
  // recursively. Absent children are skipped, so a unary node shows one operand and IN shows its
  // tested value followed by its list, e.g. "(IN Age 3)".
  auto operands = [](std::string head, const ExprNode& n) {
    for (const ExprNode* child : {n.left.get(), n.right.get()}) {
      if (child != nullptr) head += " " + Show(*child);
    }
    for (const ExprPtr& arg : n.args) head += " " + Show(*arg);
    return "(" + head + ")";
  };
  switch (node.kind) {
    case ExprKind::kConstant:
      // The null flag is tested before the value, so a null constant prints NULL whatever value it
      // holds. As the Functions cases show, a '' constant parses to NULL. Text constants are
      // quoted so 'x' cannot be mistaken for a column x.
      if (node.isNull) return "NULL";
      if (std::holds_alternative<std::string>(node.value)) return "'" + FormatValue(node.value) + "'";
      return FormatValue(node.value);
    // The table prefix appears only when the parse kept one: "[LName]" prints bare and
    // "People.FName" prints qualified.
    case ExprKind::kColumn: return (node.tableName.empty() ? "" : node.tableName + ".") + node.name;
    // The parameter's name is followed by its number. With "? ... :Limit", the "?" has no name and
    // number 0, giving ":0", and ":Limit" gets 1, giving ":Limit1".
    case ExprKind::kParameter: return ":" + node.name + std::to_string(node.parameter);
    case ExprKind::kAllColumns: return "*";
    // Aggregates print by numeric code. The tests expect AGG1 for COUNT and AGG5 for MAX.
    case ExprKind::kAggregate: return operands("AGG" + std::to_string(node.code), node);
    case ExprKind::kFunction:
      // Option and size are added only when nonzero. CAST(Age AS string(20)) prints "CAST/1/20",
      // CAST('1' AS money) prints "CAST/7", and a plain UPPER prints just its name.
      return operands(FunctionName(node.code) + (node.option != 0 ? "/" + std::to_string(node.option) : "") +
                          (node.size != 0 ? "/" + std::to_string(node.size) : ""),
                      node);
    // Negation gets its own head "neg" so unary minus stays distinct from binary "-". "- -Cols /
    // 4" thus prints "(/ (neg Cols) 4)".
    default: return operands(node.code == kOpNegate ? "neg" : OperatorName(node.code), node);
  }
}

class ExpressionParserTest : public ::testing::Test {
 protected:
  // Every call gets a fresh error context naming People. The default ExpressionSyntax admits no
  // aggregates, parameters or "*", and the error cases below rely on that.
  std::string Parse(std::string_view text, ExpressionSyntax syntax = {}) {
    ExpressionErrorContext errors;
    errors.table = "People";
    return Show(*ParseExpressionText(text, FieldListResolver(fields_, "People"), syntax, errors));
  }

  std::vector<FieldDefinition> fields_ = testing::PeopleFields();
};

// Besides binding order, the expectations show that column names resolve to the field's own
// spelling (lname to LName), that || parses to the same "+" node as addition, and that TRUE and
// false print in lower case.
TEST_F(ExpressionParserTest, Precedence) {
  struct Case {
    const char* text;
    const char* tree;
  } cases[] = {
      {"Active OR Active AND NOT Active", "(OR Active (AND Active (NOT Active)))"},
      {"NOT Age = 1 AND lname <> 'x'", "(AND (NOT (= Age 1)) (<> LName 'x'))"},
      {"Age + 2 * 3 - -Cols / 4", "(- (+ Age (* 2 3)) (/ (neg Cols) 4))"},
      {"LName || FName = 'ab'", "(= (+ LName FName) 'ab')"},
      {"(Age + 2) * 3 >= 9", "(>= (* (+ Age 2) 3) 9)"},
      {"Age BETWEEN 1 AND 2 AND Cols NOT BETWEEN 3 AND 4", "(AND (BETWEEN Age 1 2) (NOT BETWEEN Cols 3 4))"},
      {"Age NOT IN (1, 2) OR Age IN (3)", "(OR (NOT IN Age 1 2) (IN Age 3))"},
      {"Email IS NOT NULL AND LName NOT LIKE 'x%' OR Email IS NULL",
       "(OR (AND (IS NOT NULL Email) (NOT LIKE LName 'x%')) (IS NULL Email))"},
      {"[LName] = People.FName AND \"People\".[Age] > 1", "(AND (= LName People.FName) (> People.Age 1))"},
      {"TRUE = false AND NULL IS NULL", "(AND (= true false) (IS NULL NULL))"},
  };
  // The source text is streamed on failure so a broken row can be found among the cases.
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.tree) << c.text;
}

// Keyword forms (FROM/FOR, THEN/ELSE, IN, WITH, TO) and comma forms of the same function produce
// the same tree shape. TRIM and EXTRACT carry their keyword as the option number. CURRENT_TIME
// without parentheses equals the call with them.
TEST_F(ExpressionParserTest, Functions) {
  struct Case {
    const char* text;
    const char* tree;
  } cases[] = {
      {"UPPER(LName) = LOWER('X')", "(= (UPPER LName) (LOWER 'X'))"},
      {"SUBSTRING(LName FROM 2 FOR 3) = SUBSTRING(FName, 1)", "(= (SUBSTRING LName 2 3) (SUBSTRING FName 1))"},
      {"TRIM(LEADING '-' FROM LName) = TRIM(BOTH ' ' FROM FName)", "(= (TRIM/1 '-' LName) (TRIM/3 ' ' FName))"},
      {"EXTRACT(DAYOFWEEK FROM Born) = LENGTH(LName)", "(= (EXTRACT/5 Born) (LENGTH LName))"},
      {"POS('a' IN LName) = OCCURS('b' IN FName)", "(= (POS 'a' LName) (OCCURS 'b' FName))"},
      {"REPLACE('a' || 'b' WITH 'c' IN LName) = ''", "(= (REPLACE (+ 'a' 'b') 'c' LName) NULL)"},
      {"CAST(Age AS string(20)) = CAST('1' AS money)", "(= (CAST/1/20 Age) (CAST/7 '1'))"},
      {"ROUND(Salary TO 2) = ABS(ROUND(Salary))", "(= (ROUND Salary 2) (ABS (ROUND Salary)))"},
      {"IF(Active THEN 1 ELSE 2) = IF(Active, 3, 4)", "(= (IF Active 1 2) (IF Active 3 4))"},
      {"IFNULL(Age THEN 0 ELSE Age) = COALESCE(Age, Cols, 1)", "(= (IFNULL Age 0 Age) (COALESCE Age Cols 1))"},
      {"TEXTSEARCH('a b' IN Notes) OR TEXTOCCURS('x' IN FName) > 0",
       "(OR (TEXTSEARCH 'a b' Notes) (> (TEXTOCCURS 'x' FName) 0))"},
      {"LASTAUTOINC('People') = IDENT_CURRENT('People')", "(= (LASTAUTOINC 'People') (IDENT_CURRENT 'People'))"},
      {"Born = CURRENT_DATE() OR Starts < current_time OR Seen > CURRENT_TIMESTAMP",
       "(OR (OR (= Born (CURRENT_DATE)) (< Starts (CURRENT_TIME))) (> Seen (CURRENT_TIMESTAMP)))"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.tree) << c.text;
}

// With all three flags set, aggregates, parameters and "*" parse. "People.*" reduces to the bare
// "*".
TEST_F(ExpressionParserTest, SyntaxFlagsAdmitWhatStatementsNeed) {
  ExpressionSyntax sql;
  sql.allowAggregates = sql.allowParameters = sql.allowAllColumns = true;
  EXPECT_EQ(Parse("COUNT(*) > ? AND MAX(Age) < :Limit", sql), "(AND (> (AGG1 *) :0) (< (AGG5 Age) :Limit1))");
  EXPECT_EQ(Parse("People.*", sql), "*");
}

// Each message gives what was expected, then what was found, then the context words. An empty
// text, or one holding only a comment, gets its own "is empty" message.
TEST_F(ExpressionParserTest, ErrorsNameTheProblemAndTheContext) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"LName =", "Expression expected, instead found end of expression in filter expression"},
      {"LName = 'x' Age", "End of expression expected, instead found 'Age' in filter expression"},
      {"(Age = 1", ") expected, instead found end of expression in filter expression"},
      {"Age BETWEEN 1 OR 2", "AND keyword expected, instead found 'OR' in filter expression"},
      {"Email IS 1", "NULL keyword expected, instead found '1' in filter expression"},
      {"COUNT(LName) > 1", "Aggregate functions are not allowed in filter expression"},
      {"LName = ?", "Parameters are not allowed in filter expression"},
      {"LName = :Name", "Parameters are not allowed in filter expression"},
      {"LName IN (SELECT LName FROM People)", "Sub-select queries are not allowed in filter expression"},
      {"* = 1", "* (all columns) symbol is not allowed in filter expression"},
      {"Nope = 1", "Invalid column name 'Nope' in filter expression"},
      {"Other.LName = 1", "Invalid column name 'LName' or table correlation name 'Other' in filter expression"},
      {"Frob(LName) = 1", "Invalid function name 'Frob' in filter expression"},
      {"LName | 'x' = 'y'", "Invalid operator |, the concatenation operator is || in filter expression"},
      {"TRIM(BOTH 'ab' FROM LName) = 'x'",
       "Single character constant expected, instead found 'ab' in filter expression"},
      {"CAST(Age AS text) = 'x'", "Type name expected, instead found 'text' in filter expression"},
      {"", "filter expression is empty"},
      {" /* nothing */ ", "filter expression is empty"},
  };
  // ErrorMessageOf runs the lambda and returns the message it threw; Parse's result is discarded.
  for (const Case& c : cases) EXPECT_EQ(ErrorMessageOf([&] { Parse(c.text); }), c.message) << c.text;
}

// The context passed in sets both the error code and the trailing words. VDB_SQLPARSE gives what()
// the "SQL error" prefix and the number 11949.
TEST_F(ExpressionParserTest, CallerChoosesCodeAndContextWords) {
  ExpressionErrorContext sql{VDB_SQLPARSE, "", "WHERE or JOIN clause"};
  try {
    (void)ParseExpressionText("LName >", FieldListResolver(fields_, "People"), {}, sql);
    // Reached only if the parse did not throw.
    FAIL();
  } catch (const EVdbEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), VDB_SQLPARSE);
    EXPECT_STREQ(error.what(),
                 "VDB Engine Error # 11949 SQL error - Expression expected, instead found end of expression in "
                 "WHERE or JOIN clause");
  }
}

// ParseExpression returns at the first token that cannot continue the expression and leaves that
// token unread.
TEST_F(ExpressionParserTest, StatementParserContinuesAfterTheExpression) {
  TokenStream tokens(TokenizeExpression("Age > 1 ORDER BY LName", {}));
  ExpressionParser parser(tokens, FieldListResolver(fields_, "People"), {}, {});
  EXPECT_EQ(Show(*parser.ParseExpression()), "(> Age 1)");
  // ORDER is still next, so a statement parser can go on from there.
  EXPECT_TRUE(tokens.Peek().IsKeyword("ORDER"));
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

// Texts that would build trees too deep for the recursive passes are refused.
TEST(ExpressionParserDepth, DeepTextsAreRefusedNotOverflowed) {
  // Each text is parsed fresh against People with the default syntax and error context.
  std::vector<FieldDefinition> fields = testing::PeopleFields();
  auto parse = [&](const std::string& text) {
    (void)ParseExpressionText(text, FieldListResolver(fields, "People"), {}, {});
  };
  std::string chain = "Age = 1";
  for (int i = 0; i < 500; ++i) chain += " OR Age = 1";
  // 501 terms joined by OR must still parse.
  EXPECT_NO_THROW(parse(chain));
  const std::string tooDeep = "Expression too deeply nested in filter expression";
  // 100000 open parentheses, 100000 unary minuses and 100000 additions each give the same depth
  // error instead of exhausting the stack.
  EXPECT_EQ(testing::ErrorMessageOf([&] { parse(std::string(100000, '(') + "1"); }), tooDeep);
  EXPECT_EQ(testing::ErrorMessageOf([&] { parse(std::string(100000, '-') + "1"); }), tooDeep);
  std::string sum = "1";
  for (int i = 0; i < 100000; ++i) sum += "+1";
  EXPECT_EQ(testing::ErrorMessageOf([&] { parse(sum + " = 1"); }), tooDeep);
}

}  // namespace
}  // namespace vesk
