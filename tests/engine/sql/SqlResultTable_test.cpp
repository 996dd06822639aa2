/*
 * Runs SELECT statements into a table named Result and reads that table back. The fixture builds
 * People with three rows and gives the second a memo. Select parses the SQL, runs it into Result
 * and returns the row count. Rows renders every record through a cursor as text joined by '|'. The
 * tests check column order, sorting, later edits to the result, and that a second select replaces
 * the first result.
 */
#include <gtest/gtest.h>

#include "engine/core/TableRepair.h"
#include "engine/sql/SqlParser.h"
#include "engine/sql/SqlSelectRunner.h"
#include "tests/engine/core/TableFixture.h"

namespace vesk {
namespace {

class ResultTableTest : public testing::TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    directory_->CreateTable("People", testing::PeopleDefinition(), IfExists::Refuse);
    auto people = Open("People");
    // Field 1 is LName, field 2 FName, field 3 Age, and field 4 the Notes memo, as the expected
    // rows show. Zola has no first name, so it renders as "-".
    Add(*people, {{1, std::string("Martin")}, {2, std::string("Anne")}, {3, int64_t{40}}});
    Add(*people, {{1, std::string("Dupont")}, {2, std::string("Paul")}, {3, int64_t{30}}});
    Add(*people, {{1, std::string("Zola")}, {3, int64_t{50}}});
    // A memo on a record in the middle of the slots, so the order changes around it.
    std::vector<uint8_t> record;
    // Moves to the second record in cursor order, which is Dupont according to the expected rows
    // below.
    people->MoveFirst();
    people->MoveNext();
    people->GetCurrent(record);
    const std::vector<uint8_t> original = record;
    const std::string note = "calls back on Mondays";
    // The memo goes in as a BlobChange on field 4. The record bytes themselves pass unchanged as
    // both old and new.
    people->Table().ModifyRecord(people->CurrentRecordNumber(), original, record,
                                 {BlobChange{4, std::vector<uint8_t>(note.begin(), note.end())}}, true, false);
  }

  int64_t Select(const std::string& sql) {
    const SqlStatement statement = ParseSqlStatement(sql);
    // The resolver hands back the fixture's directory whatever number it is asked for.
    return RunSelectIntoTable(directory_, statement.select, {}, SqlLimits{}, "Result",
                              [this](uint64_t) { return directory_; });
  }

  // Every row of the result as "a|b|c", memos as their text.
  std::vector<std::string> Rows(TDataCursor& cursor) {
    std::vector<std::string> rows;
    std::vector<uint8_t> record;
    const auto& fields = cursor.Table().Fields();
    for (bool ok = cursor.MoveFirst(); ok; ok = cursor.MoveNext()) {
      cursor.GetCurrent(record);
      std::string row;
      for (size_t f = 0; f < fields.size(); ++f) {
        if (f > 0) row += "|";
        // Memo fields print their raw bytes, so an empty memo shows as nothing. Null plain fields
        // print as "-".
        if (fields[f].IsBlob()) {
          const std::vector<uint8_t> memo = cursor.ReadBlob(record, f);
          row += std::string(memo.begin(), memo.end());
        } else {
          const FieldValue value = cursor.GetField(record, f);
          row += IsNull(value) ? "-" : FormatValue(value);
        }
      }
      rows.push_back(row);
    }
    return rows;
  }
};

TEST_F(ResultTableTest, StreamedRowsKeepEveryColumnInAnyOrderAndTheTableTakesMoreRows) {
  // LName descending gives Zola, Martin, Dupont. Each row lists Notes, Age, FName, LName in that
  // order.
  EXPECT_EQ(Select("SELECT Notes, Age, FName, LName FROM People ORDER BY LName DESC"), 3);
  std::string problems;
  EXPECT_TRUE(VerifyTable(directory_, "Result", {[&](const std::string& line) { problems += line + "\n"; }, {}}))
      << problems;
  auto result = Open("Result");
  EXPECT_EQ(Rows(*result), (std::vector<std::string>{"|50|-|Zola", "|40|Anne|Martin", "calls back on Mondays|30|Paul|Dupont"}));
  // The result holds exactly one slot per row.
  EXPECT_EQ(result->Table().Data().SlotCount(), 3u);

  // The table takes changes like any other.
  std::vector<uint8_t> record;
  result->InitRecord(record);
  result->PutField(record, 3, std::string("Morel"));
  // The appended Morel row shows up last, after the first row (Zola) is deleted.
  result->Append(record);
  ASSERT_TRUE(result->MoveFirst());
  result->GetCurrent(record);
  result->Table().DeleteRecord(result->CurrentRecordNumber(), record, result.get());
  EXPECT_EQ(Rows(*result), (std::vector<std::string>{"|40|Anne|Martin", "calls back on Mondays|30|Paul|Dupont", "|-|-|Morel"}));

  // A second result replaces the first.
  result.reset();
  // Age below 45 keeps Dupont (30) and Martin (40), in that order.
  EXPECT_EQ(Select("SELECT LName, Notes FROM People WHERE Age < 45 ORDER BY Age"), 2);
  EXPECT_EQ(Rows(*Open("Result")), (std::vector<std::string>{"Dupont|calls back on Mondays", "Martin|"}));
}

TEST_F(ResultTableTest, TextsSharingTheirFirstBytesSortAsBytes) {
  auto people = Open("People");
  for (const char* name : {"Montpellier-Est", "Mont", "Montpellier", "Montpellier-Centre", "Montpellie", "Mo"}) {
    Add(*people, {{1, std::string(name)}, {3, int64_t{60}}});
  }
  people.reset();
  // The original three rows have other ages, so only the six new names are sorted. A name that is
  // a prefix of another sorts first, as in "Montpellie" before "Montpellier".
  Select("SELECT LName FROM People WHERE Age = 60 ORDER BY LName");
  EXPECT_EQ(Rows(*Open("Result")), (std::vector<std::string>{"Mo", "Mont", "Montpellie", "Montpellier",
                                                             "Montpellier-Centre", "Montpellier-Est"}));
}

}  // namespace
}  // namespace vesk
