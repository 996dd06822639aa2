/*
 * Tests the helpers that build the main query's SQL text and read mailing-list files, with no data
 * folder needed. BuildMainQuerySql combines a filter, a marks condition, a sort column and
 * direction, and the edit-mode flag. QuoteSqlText quotes literals, SortColumnOf maps a sort index
 * to a column, and MailingListRecords and RecordListCondition turn file text into a ZIndex IN
 * condition.
 */
#include "data/MainQuery.h"

#include "data/MailingListFile.h"

#include <gtest/gtest.h>

namespace vesk::testing {
namespace {

TEST(MainQueryTest, StatementFollowsFilterMarksSortAndEditMode) {
  struct Case {
    MainViewState view;
    const char* sql;
  };
  // State fields in order: filter, marks condition, sort column, direction, edit mode. The filter
  // gets parentheses only when a marks condition is ANDed after it, and NOCASE always ends the
  // ORDER BY.
  const Case cases[] = {
      {{"", "", "LName", "ASC", false}, "SELECT * FROM GAddress ORDER BY LName ASC NOCASE"},
      {{"", "", "Company", "DESC", false}, "SELECT * FROM GAddress ORDER BY Company DESC NOCASE"},
      {{"Category LIKE 'Amis'", "Marked = true", "LName", "ASC", false},
       "SELECT * FROM GAddress WHERE (Category LIKE 'Amis') AND Marked = true ORDER BY LName ASC NOCASE"},
      {{"LName LIKE 'a%' OR FName LIKE 'a%'", "Marked = false", "LName", "ASC", false},
       "SELECT * FROM GAddress WHERE (LName LIKE 'a%' OR FName LIKE 'a%') AND Marked = false ORDER BY LName ASC "
       "NOCASE"},
      {{"", "Marked = false", "CreationDate", "ASC", false},
       "SELECT * FROM GAddress WHERE Marked = false ORDER BY CreationDate ASC NOCASE"},
      {{"Company IS NULL", "", "FName", "ASC", false},
       "SELECT * FROM GAddress WHERE Company IS NULL ORDER BY FName ASC NOCASE"},
      // Edit mode needs a live result: the order goes, the conditions stay.
      {{"LName LIKE \"%dup%\"", "Marked = true", "LName", "ASC", true},
       "SELECT * FROM GAddress WHERE (LName LIKE \"%dup%\") AND Marked = true"},
      {{"", "", "LName", "ASC", true}, "SELECT * FROM GAddress"},
      {{CategoryFilterCondition("O'Neil"), "", "LName", "ASC", false},
       "SELECT * FROM GAddress WHERE Category LIKE 'O''Neil' ORDER BY LName ASC NOCASE"},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildMainQuerySql(c.view), c.sql);
}

TEST(MainQueryTest, QuotingDoublesEveryQuote) {
  EXPECT_EQ(QuoteSqlText(""), "''");
  EXPECT_EQ(QuoteSqlText("Amis"), "'Amis'");
  EXPECT_EQ(QuoteSqlText("'"), "''''");
  // Doubling every quote keeps the whole input inside one literal.
  EXPECT_EQ(QuoteSqlText("a' OR 'x'='x"), "'a'' OR ''x''=''x'");
}

TEST(SortColumnOf, EachSortIndexHasItsColumnAndAnUnknownOneSortsByName) {
  EXPECT_EQ(SortColumnOf(0), "LName");
  EXPECT_EQ(SortColumnOf(4), "CreationDate");
  EXPECT_EQ(SortColumnOf(9), "BZip");
  EXPECT_EQ(SortColumnOf(10), "LName");
  // Indexes outside the known range, such as 10 and -1, fall back to LName.
  EXPECT_EQ(SortColumnOf(-1), "LName");
}

TEST(MailingListFileTest, RecordsAreTheNumbersBeforeTheFirstSpaceOfEachLine) {
  struct Case {
    const char* text;
    std::vector<int64_t> records;
  };
  // A line counts only if it starts with a decimal number that fits. The leading blank, the minus
  // sign, the hex prefix and the 20-digit overflow each reject their line, and a last line without
  // a space still counts.
  for (const Case& c : {Case{"", {}}, Case{"7", {7}}, Case{"10 a b\n9 c\n", {10, 9}},
                        Case{"\n 5 x\n-3 y\n0x1F z\n8", {8}}, Case{"99999999999999999999 huge\n4 ok", {4}}}) {
    EXPECT_EQ(MailingListRecords(QString::fromLatin1(c.text)), c.records) << c.text;
  }
  EXPECT_EQ(RecordListCondition({12, 40}), "ZIndex IN (12 , 40)");
  // An empty list still yields the IN clause, with nothing between the parentheses.
  EXPECT_EQ(RecordListCondition({}), "ZIndex IN ()");
}

}  // namespace
}  // namespace vesk::testing
