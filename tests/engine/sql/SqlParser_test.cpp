/*
 * Checks ParseSqlStatement, which turns SQL text into a SqlStatement carrying its type, the parsed
 * parts for that kind of statement, and the parameter names in order of appearance. The first test
 * accepts one example of each statement form. The second checks the clause contents of a select,
 * an update and a create. The third checks that failures throw EVdbEngineError with VDB_SQLPARSE
 * and a message quoting the unexpected text.
 */
#include <gtest/gtest.h>

#include "engine/files/EngineError.h"
#include "engine/sql/SqlParser.h"

namespace vesk {
namespace {

// Returns the parse error's message after checking its code, or "no error" when parsing succeeds.
// Other exception types escape and fail the calling test.
std::string SqlErrorOf(const std::string& text) {
  try {
    (void)ParseSqlStatement(text);
  } catch (const EVdbEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), VDB_SQLPARSE) << text;
    return error.Context().message;
  }
  return "no error";
}

TEST(SqlParser, AcceptsEveryStatementForm) {
  struct Case {
    const char* text;
    SqlStatementType type;
  };
  // The cases cover lowercase keywords, quoted file paths, MEMORY tables, comma and outer joins,
  // chained UNIONs, a trailing semicolon, both DROP INDEX spellings, and update options after
  // WHERE.
  const Case cases[] = {
      {"SELECT * FROM GAddress", SqlStatementType::stSelect},
      {"select distinct a.LName, UPPER(FName) AS F, Age x INTO Result FROM \"data/GAddress.DAT\" a "
       "LEFT OUTER JOIN Cat AS c ON a.Category = c.Name, Third t WHERE Age > 3 GROUP BY 1, F "
       "HAVING COUNT(*) > 1 ORDER BY 2 DESCENDING, LName ASC NOCASE TOP 10 NOJOINOPTIMIZE "
       "UNION ALL SELECT * FROM MEMORY Temp UNION SELECT * FROM Other;",
       SqlStatementType::stSelect},
      {"SELECT ALL a.* FROM A a INNER JOIN B b ON a.x = b.y RIGHT JOIN C ON C.z = a.x", SqlStatementType::stSelect},
      {"INSERT INTO GAddress (LName, Marked) VALUES ('Dupont', TRUE)", SqlStatementType::stInsert},
      {"INSERT INTO Archive SELECT * FROM GAddress WHERE Marked", SqlStatementType::stInsert},
      {"UPDATE GAddress g SET Marked = :NewValue, LName = UPPER(LName) FROM GAddress g, Cat WHERE Age > ? "
       "NOAUTOINC COMMIT INTERVAL 50 FLUSH",
       SqlStatementType::stUpdate},
      {"DELETE FROM GAddress WHERE Marked = FALSE", SqlStatementType::stDelete},
      {"CREATE TABLE T (Id autoinc, Name string(40) NOT NULL, Amount bcd(2), Notes memo, PRIMARY KEY (Id))",
       SqlStatementType::stCreateTable},
      {"CREATE UNIQUE NOCASE INDEX ByName ON T (Name DESC, Id)", SqlStatementType::stCreateIndex},
      {"ALTER TABLE T ADD COLUMN Born date, DROP Amount", SqlStatementType::stAlterTable},
      {"DROP TABLE 'MEMORY/T'", SqlStatementType::stDropTable},
      {"DROP INDEX T.ByName", SqlStatementType::stDropIndex},
      {"DROP INDEX ByName ON T", SqlStatementType::stDropIndex},
      {"START TRANSACTION", SqlStatementType::stStartTransaction},
      {"COMMIT WORK FLUSH", SqlStatementType::stCommitTransaction},
      {"ROLLBACK", SqlStatementType::stRollbackTransaction},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseSqlStatement(c.text).type, c.type) << c.text;
  }
}

TEST(SqlParser, KeepsClausesAndParametersInOrder) {
  SqlStatement select = ParseSqlStatement(
      "SELECT DISTINCT a.LName, UPPER(FName) AS F FROM \"/data/GAddress.DAT\" a JOIN Cat c ON a.Category = c.Name "
      "WHERE Age > :Low AND Age < :High ORDER BY 2 DESC, LName NOCASE TOP 5 UNION ALL SELECT LName, FName FROM B");
  const SqlSelect& s = select.select;
  EXPECT_TRUE(s.distinct);
  ASSERT_EQ(s.columns.size(), 2u);
  EXPECT_EQ(s.columns[0].expression.text, "a.LName");
  EXPECT_EQ(s.columns[1].alias, "F");
  // The quoted path splits into directory "/data" and name "GAddress", with the extension dropped.
  EXPECT_EQ(s.from.name, "GAddress");
  EXPECT_EQ(s.from.directory, "/data");
  EXPECT_EQ(s.from.alias, "a");
  ASSERT_EQ(s.joins.size(), 1u);
  // A bare JOIN parses as an inner join.
  EXPECT_EQ(s.joins[0].kind, SqlJoinKind::kInner);
  EXPECT_EQ(s.joins[0].condition.text, "a.Category = c.Name");
  // Conditions keep their source text, parameter markers included.
  EXPECT_EQ(s.where.text, "Age > :Low AND Age < :High");
  ASSERT_EQ(s.orderBy.size(), 2u);
  EXPECT_EQ(s.orderBy[0].columnNumber, 2);
  EXPECT_TRUE(s.orderBy[0].descending);
  EXPECT_EQ(s.orderBy[1].expression.text, "LName");
  // NOCASE after the last ORDER BY item sets a flag for the whole ordering, not for one item.
  EXPECT_TRUE(s.orderNoCase);
  EXPECT_EQ(s.top, 5);
  EXPECT_TRUE(s.unionAll);
  ASSERT_EQ(s.unionParts.size(), 1u);
  EXPECT_EQ(select.parameters, (std::vector<std::string>{"Low", "High"}));

  SqlStatement update = ParseSqlStatement("UPDATE GAddress SET Marked = :NewValue WHERE Age = ? COMMIT INTERVAL 7");
  EXPECT_EQ(update.update.assignments[0].column, "Marked");
  EXPECT_EQ(update.update.assignments[0].value.text, ":NewValue");
  // The unnamed '?' is the statement's second parameter (index 1), after :NewValue at index 0. It
  // is listed with an empty name.
  EXPECT_EQ(update.update.where.firstParameter, 1);
  EXPECT_EQ(update.update.commitInterval, 7);
  EXPECT_EQ(update.parameters, (std::vector<std::string>{"NewValue", ""}));

  SqlStatement create = ParseSqlStatement("CREATE TABLE MEMORY T (Name string(40), Amount bcd(2))");
  // The MEMORY keyword yields the directory "Memory".
  EXPECT_EQ(create.createTable.table.directory, "Memory");
  EXPECT_EQ(create.createTable.columns[0].field.size, 40);
  EXPECT_EQ(create.createTable.columns[1].field.decimals, 2);
}

TEST(SqlParser, ErrorsNameTheOffendingText) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"UPDATE GAddress Marked = 1", "SET keyword expected, instead found '='"},
      {"UPDATE GAddress SET Marked 1", "'=' expected, instead found '1'"},
      {"SELECT * GAddress", "FROM keyword expected, instead found 'GAddress'"},
      {"SELECT * FROM A FULL OUTER JOIN B ON A.x = B.x", "FULL OUTER joins are not supported"},
      {"SELECT * FROM A WHERE", "Expression expected, instead found end of expression in WHERE or JOIN clause"},
      {"SELECT * FROM A ORDER LName", "BY keyword expected, instead found 'LName'"},
      {"SELECT * FROM A extra stuff", "End of statement expected, instead found 'stuff'"},
      {"SELEKT * FROM A",
       "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, START, COMMIT or ROLLBACK keyword "
       "expected, instead found 'SELEKT'"},
      {"CREATE TABLE T (Name strnig(4))", "Column type expected, instead found 'strnig'"},
      {"UPDATE A SET x = 1 FROM B",
       "The first table in the FROM clause must be the updated table 'A', instead found 'B'"},
      {"S", "No SQL statement available"},
  };
  for (const Case& c : cases) EXPECT_EQ(SqlErrorOf(c.text), c.message) << c.text;
  try {
    (void)ParseSqlStatement("UPDATE A SET x = :v", false);
    ADD_FAILURE();
  } catch (const EVdbEngineError& error) {
    EXPECT_NE(error.Context().message.find("Parameters are not allowed"), std::string::npos);
  }
}

}  // namespace
}  // namespace vesk
