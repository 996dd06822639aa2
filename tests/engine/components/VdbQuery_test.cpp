/*
 * Tests the SQL query component against a temporary database. The fixture creates GAddress with
 * four rows in table order Martin, arnaud, Zola and Dupont, and each test opens or executes a
 * query on it. The tests check whether a result is live or canned, whether edits and SQL writes
 * reach the table, how a canned result is held in memory or spilled to disk, how parameters and
 * partial commits behave, and which rows different SELECT forms return. OpenQuery always closes
 * before reopening, so one query object serves many statements in a row. Rows and Column walk the
 * cursor from First to Eof and leave it at the end.
 */
#include "engine/components/VdbQuery.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/components/MemoryResultBudget.h"
#include "engine/files/EngineError.h"
#include "tests/engine/components/DatabaseFixture.h"
#include "tests/engine/core/TableFixture.h"

namespace vesk {
namespace {

using testing::MakeField;
using testing::MakeIndex;
namespace fs = std::filesystem;

// The %s takes the ORDER BY direction. Only Martin and arnaud are both in 'Amis' and marked, so
// every variant of this query returns those two rows.
constexpr const char* kMainQuery =
    "SELECT * FROM GAddress WHERE Category LIKE 'Amis' AND Marked = true ORDER BY LName %s NOCASE";

// The text is formatted into a fixed buffer that snprintf cuts at 199 characters. The template
// plus the longest direction used, "DESCENDING", fits within it.
std::string MainQuery(const std::string& direction) {
  char text[200];
  std::snprintf(text, sizeof text, kMainQuery, direction.c_str());
  return text;
}

// GAddress(ZIndex, LName, FName, Category, Marked, Age) with the address
// table's primary index and a case-insensitive ascending index on LName;
// Cats(Name, Label) for joins.
class VdbQueryTest : public testing::DatabaseTest {
 protected:
  // Field numbers in MakeIndex count from 1. The primary index therefore covers ZIndex, LName and
  // FName, and LNameIndex covers LName alone. ZIndex is auto-increment and is never set in the
  // loop below.
  void SetUp() override {
    DatabaseTest::SetUp();
    TableDefinition address;
    address.data.fields = {MakeField("ZIndex", kTypeInteger, 0, kSubtypeAutoInc),
                           MakeField("LName", kTypeString, 40),
                           MakeField("FName", kTypeString, 40),
                           MakeField("Category", kTypeString, 20),
                           MakeField("Marked", kTypeBoolean),
                           MakeField("Age", kTypeInteger)};
    address.primary = MakeIndex("", {1, 2, 3}, true, false);
    address.secondaries = {MakeIndex("LNameIndex", {2}, false, true)};
    table_.SetDatabaseName("VESK");
    table_.SetTableName("GAddress");
    table_.CreateTable(address);
    table_.Open();
    struct Row {
      const char* last;
      const char* category;
      bool marked;
      int age;
    };
    // The append order fixes the table order that later tie and order checks rely on. Only Zola is
    // unmarked, and only Dupont is outside 'Amis'.
    for (const Row& row : {Row{"Martin", "Amis", true, 40}, Row{"arnaud", "Amis", true, 30},
                           Row{"Zola", "Amis", false, 50}, Row{"Dupont", "Travail", true, 30}}) {
      table_.Append();
      table_.FieldByName("LName").SetAsString(row.last);
      table_.FieldByName("Category").SetAsString(row.category);
      table_.FieldByName("Marked").SetAsBoolean(row.marked);
      table_.FieldByName("Age").SetAsInteger(row.age);
      table_.Post();
    }
    query_.SetDatabaseName("VESK");
  }
  // The query is closed before the table and before the base fixture tears down the database.
  void TearDown() override {
    query_.Close();
    table_.Close();
    DatabaseTest::TearDown();
  }

  // Closing first lets a new SQL text and RequestLive apply at the next Open. Live is requested by
  // default, so a test must pass false to force a canned result.
  void OpenQuery(const std::string& sql, bool live = true) {
    query_.Close();
    query_.SetSQL(sql);
    query_.RequestLive = live;
    query_.Open();
  }
  std::vector<std::string> Column(TDataSet& set, const std::string& field) {
    std::vector<std::string> values;
    for (set.First(); !set.Eof(); set.Next()) values.push_back(set.FieldByName(field).AsString());
    return values;
  }
  // Every row of the open query as "a|b|c".
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (query_.First(); !query_.Eof(); query_.Next()) {
      std::string row;
      for (size_t i = 0; i < query_.FieldCount(); ++i) row += (i ? "|" : "") + query_.FieldAt(i).AsString();
      rows.push_back(row);
    }
    return rows;
  }

  TVdbTable table_;
  TVdbQuery query_;
};

// A result is live only when an index gives exactly the requested order. With ASC NOCASE the
// case-insensitive ascending LNameIndex yields arnaud before Martin. Without NOCASE, byte order
// puts 'M' (0x4D) before 'a' (0x61), so the result has to be sorted and is canned.
TEST_F(VdbQueryTest, MainQueryIsLiveOnlyWithAnIndexOfTheSameOrder) {
  OpenQuery(MainQuery("ASC"));
  EXPECT_TRUE(query_.ResultIsLive());
  EXPECT_EQ(query_.RecordCount(), 2);
  EXPECT_EQ(Column(query_, "LName"), (std::vector<std::string>{"arnaud", "Martin"}));

  OpenQuery("SELECT * FROM GAddress WHERE Category LIKE 'Amis' AND Marked = true ORDER BY LName");
  EXPECT_FALSE(query_.ResultIsLive()) << "a case-insensitive index does not give a case-sensitive order";
  EXPECT_EQ(Column(query_, "LName"), (std::vector<std::string>{"Martin", "arnaud"}));

  OpenQuery(MainQuery("DESC"));
  EXPECT_FALSE(query_.ResultIsLive());
  EXPECT_EQ(Column(query_, "LName"), (std::vector<std::string>{"Martin", "arnaud"}));

  // The query is closed before the table gets a descending LName index. After that, the DESCENDING
  // spelling finds a matching index and the result is live.
  query_.Close();
  IndexDefinition descending = MakeIndex("LNameDesc", {2}, false, true);
  descending.descending = true;
  descending.fieldDescending = {true};
  table_.AddIndex(descending);
  OpenQuery(MainQuery("DESCENDING"));
  EXPECT_TRUE(query_.ResultIsLive());
  EXPECT_EQ(Column(query_, "LName"), (std::vector<std::string>{"Martin", "arnaud"}));

  OpenQuery(MainQuery("ASC"), false);
  EXPECT_FALSE(query_.ResultIsLive()) << "live only on request";

  // A table alias with a plain WHERE and no ORDER BY stays live. arnaud and Dupont are the two
  // rows aged 30.
  OpenQuery("SELECT * FROM GAddress g WHERE g.Age = 30");
  EXPECT_TRUE(query_.ResultIsLive());
  EXPECT_EQ(query_.RecordCount(), 2);
}

// Clearing Marked on Martin makes the row fail the WHERE clause, so the live result drops from 2
// rows to 1. table_ is a separate cursor and has to Refresh before it sees the posted value.
TEST_F(VdbQueryTest, LivePostReachesTheTableAndDropsARecordThatStopsMatching) {
  OpenQuery(MainQuery("ASC"));
  ASSERT_TRUE(query_.Locate("LName", {std::string("Martin")}));
  query_.Edit();
  query_.FieldByName("Marked").SetAsBoolean(false);
  query_.Post();
  EXPECT_EQ(query_.RecordCount(), 1);
  EXPECT_EQ(Column(query_, "LName"), (std::vector<std::string>{"arnaud"}));
  table_.Refresh();
  ASSERT_TRUE(table_.Locate("LName", {std::string("Martin")}));
  EXPECT_FALSE(table_.FieldByName("Marked").AsBoolean());
}

// An edit to a canned result changes only the in-memory row. The table still holds Martin, and
// reopening the query recomputes the rows from the table.
TEST_F(VdbQueryTest, CannedEditStaysInTheResult) {
  OpenQuery(MainQuery("DESC"));
  ASSERT_FALSE(query_.ResultIsLive());
  query_.First();
  query_.Edit();
  query_.FieldByName("LName").SetAsString("Changed");
  query_.Post();
  EXPECT_EQ(query_.FieldByName("LName").AsString(), "Changed");
  EXPECT_TRUE(table_.Locate("LName", {std::string("Martin")}));
  OpenQuery(MainQuery("DESC"));
  EXPECT_EQ(Column(query_, "LName"), (std::vector<std::string>{"Martin", "arnaud"}));
}

// A canned result stays in memory while the budget lets it and goes to the
// private directory beyond; its rows are the same either way, and closing
// the query gives back what it held.
TEST_F(VdbQueryTest, CannedResultsStayInMemoryWithinTheirBudgetAndGoToDiskBeyondIt) {
  // The budget is a shared singleton, so the test compares Held against its value at the start
  // rather than against zero. privateDir is redirected to the test folder and restored at the end.
  MemoryResultBudget& budget = MemoryResultBudget::Instance();
  std::string& privateDir = TVdbSession::Default().Settings().privateDir;
  const std::string savedPrivateDir = privateDir;
  privateDir = (folder_ / "private").string();
  std::filesystem::create_directories(privateDir);
  const uint64_t before = budget.Held();

  OpenQuery(MainQuery("DESC"));
  ASSERT_FALSE(query_.ResultIsLive());
  const std::vector<std::string> rows = Rows();
  EXPECT_GT(budget.Held(), before);
  EXPECT_TRUE(std::filesystem::is_empty(privateDir));
  query_.Close();
  EXPECT_EQ(budget.Held(), before);

  // Taking everything left in the budget leaves no room for the next result, so it must go to the
  // private directory. The rows must still match the in-memory run, and closing the query must
  // delete the file.
  const uint64_t rest = budget.Limit() - budget.Held();
  ASSERT_TRUE(budget.Take(rest));
  OpenQuery(MainQuery("DESC"));
  EXPECT_EQ(Rows(), rows);
  EXPECT_FALSE(std::filesystem::is_empty(privateDir));
  query_.Close();
  EXPECT_TRUE(std::filesystem::is_empty(privateDir));
  budget.Give(rest);
  EXPECT_EQ(budget.Held(), before);
  privateDir = savedPrivateDir;
}

// Executing with the parameter unset throws before any row changes. Once it is set, all 4 rows are
// updated.
TEST_F(VdbQueryTest, UpdateNeedsItsParameterAndIsSeenByOtherCursors) {
  query_.SetSQL("UPDATE GAddress SET Marked = :NewValue");
  try {
    query_.ExecSQL();
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "No value for parameter 'NewValue'");
  }
  query_.ParamByName("NewValue").SetValue(false);
  query_.ExecSQL();
  EXPECT_EQ(query_.RowsAffected(), 4);
  table_.Refresh();
  for (table_.First(); !table_.Eof(); table_.Next()) EXPECT_FALSE(table_.FieldByName("Marked").AsBoolean());

  // Only arnaud and Dupont are aged 30. Both become marked and 31, and with NOCASE ordering arnaud
  // comes before Dupont.
  query_.SetSQL("UPDATE GAddress SET Marked = TRUE, Age = Age + 1 WHERE Age = 30 COMMIT INTERVAL 1");
  query_.ExecSQL();
  EXPECT_EQ(query_.RowsAffected(), 2);
  OpenQuery("SELECT LName, Age FROM GAddress WHERE Marked ORDER BY LName NOCASE", false);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"arnaud|31", "Dupont|31"}));
}

// A parameter without a value is taken from the field of the same name in the master's current
// record. :LName gets "Zola" from table_, but no field supplies :Least, so the open fails.
TEST_F(VdbQueryTest, UnsetParametersComeFromTheDataSource) {
  TDataSource master(&table_);
  query_.DataSource = &master;
  ASSERT_TRUE(table_.Locate("LName", {std::string("Zola")}));
  EXPECT_THROW(OpenQuery("SELECT * FROM GAddress WHERE LName = :LName AND Age > :Least"), EDatabaseError)
      << "Least has neither a value nor a master field";
  // The SQL is still set, so Open reuses it. Zola, aged 50, passes Age > 10.
  query_.ParamByName("Least").SetValue(int64_t{10});
  query_.Open();
  EXPECT_EQ(Column(query_, "LName"), (std::vector<std::string>{"Zola"}));
}

// The unique index on LName makes the second row set to 'Same' a key violation. Without COMMIT
// INTERVAL the three 'Amis' rows form one part, so none of them keeps the new name. The expected
// order is case-sensitive, which puts Zola before arnaud.
TEST_F(VdbQueryTest, FailedUpdateWritesBackItsOpenPart) {
  table_.AddIndex(MakeIndex("UniqueLast", {2}, true, false));
  query_.SetSQL("UPDATE GAddress SET LName = 'Same' WHERE Category = 'Amis'");
  try {
    query_.ExecSQL();
    ADD_FAILURE() << "no error";
  } catch (const EVdbEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), VDB_KEYVIOL);
  }
  OpenQuery("SELECT LName FROM GAddress WHERE Category = 'Amis' ORDER BY LName", false);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Martin", "Zola", "arnaud"}));
}

// A part that fails is written back whole; the parts before it stay.
TEST_F(VdbQueryTest, FailedUpdateKeepsTheCommittedPartsOnly) {
  // Appending "Zolax" beforehand makes Zola's update to "Zolax" the one that violates the unique
  // index.
  table_.AddIndex(MakeIndex("UniqueLast", {2}, true, false));
  table_.Append();
  table_.FieldByName("LName").SetAsString("Zolax");
  table_.Post();
  struct Case {
    const char* interval;
    std::vector<std::string> after;
  };
  // Martin, arnaud and Zola are changed in that order; Zola's new name is taken.
  for (const Case& c : {Case{"", {"Dupont", "Martin", "Zola", "Zolax", "arnaud"}},
                        Case{" COMMIT INTERVAL 2", {"Dupont", "Martinx", "Zola", "Zolax", "arnaudx"}}}) {
    // With no interval, the failing part holds all three rows and nothing changes. With COMMIT
    // INTERVAL 2, the part holding Martin and arnaud commits before Zola's part fails.
    query_.SetSQL(std::string("UPDATE GAddress SET LName = LName || 'x' WHERE Category = 'Amis'") + c.interval);
    try {
      query_.ExecSQL();
      ADD_FAILURE() << "no error";
    } catch (const EVdbEngineError& error) {
      EXPECT_EQ(error.ErrorCode(), VDB_KEYVIOL);
    }
    table_.Refresh();
    std::vector<std::string> names = Column(table_, "LName");
    // The names are sorted byte-wise so the comparison does not depend on table order, which puts
    // the uppercase names before "arnaud".
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.after) << c.interval;
  }
}

// Zola's record lock makes the DELETE fail. No row of the failing part is deleted, including the
// Martin and arnaud rows read before Zola, so all 4 rows remain.
TEST_F(VdbQueryTest, DeleteTouchesNoRowOfAPartWithALockedRow) {
  ASSERT_TRUE(table_.Locate("LName", {std::string("Zola")}));
  table_.Edit();  // holds the record lock
  query_.SetSQL("DELETE FROM GAddress WHERE Category = 'Amis'");
  try {
    query_.ExecSQL();
    ADD_FAILURE() << "no error";
  } catch (const EVdbEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), VDB_RECLOCKFAILED);
  }
  // Cancel releases the record lock before the table is refreshed and counted.
  table_.Cancel();
  table_.Refresh();
  EXPECT_EQ(table_.RecordCount(), 4);
}

// TOP and MaxRowCount keep the first rows of the full order, ties included,
// however many rows they leave out.
TEST_F(VdbQueryTest, CannedTopIsThePrefixOfTheFullOrder) {
  // 37 and 11 share no factor, so Age cycles through 0 to 10. For i = 1, 37 % 11 gives 4. Of the
  // 300 rows, 218 have Age above 2. Adding the 4 fixture rows gives 222, so TOP 400 must return
  // the whole result.
  for (int i = 0; i < 300; ++i) {
    table_.Append();
    table_.FieldByName("LName").SetAsString("N" + std::to_string(i));
    table_.FieldByName("Age").SetAsInteger((i * 37) % 11);
    table_.Post();
  }
  OpenQuery("SELECT LName, Age FROM GAddress WHERE Age > 2 ORDER BY Age DESC", false);
  const std::vector<std::string> all = Rows();
  for (int top : {1, 7, 60, 400}) {
    OpenQuery("SELECT LName, Age FROM GAddress WHERE Age > 2 ORDER BY Age DESC TOP " + std::to_string(top), false);
    const size_t expected = std::min<size_t>(all.size(), static_cast<size_t>(top));
    EXPECT_EQ(Rows(), std::vector<std::string>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(expected)))
        << top;
  }
  // MaxRowCount cuts a result without TOP exactly as TOP 5 would.
  query_.MaxRowCount = 5;
  OpenQuery("SELECT LName, Age FROM GAddress WHERE Age > 2 ORDER BY Age DESC", false);
  EXPECT_EQ(Rows(), std::vector<std::string>(all.begin(), all.begin() + 5));
}

// Memos of a canned result are read back from the table once the rows are
// sorted: each must stay with its own row, also when TOP drops most rows
// on the way.
TEST_F(VdbQueryTest, CannedMemosStayWithTheirRows) {
  TableDefinition definition;
  definition.data.fields = {MakeField("ID", kTypeInteger, 0, kSubtypeAutoInc), MakeField("Name", kTypeString, 20),
                            MakeField("Rank", kTypeInteger), MakeField("Notes", kTypeBlob, 0, kSubtypeMemo)};
  definition.primary = MakeIndex("", {1}, true, false);
  TVdbTable notes;
  notes.SetDatabaseName("VESK");
  notes.SetTableName("Notes");
  notes.CreateTable(definition);
  notes.Open();
  // Every third row gets no memo, and its Notes field is expected to read back as an empty string.
  // The other memos differ in length, for example note(4) is "note 4xxxx", so a memo attached to
  // the wrong row would not compare equal.
  const auto note = [](int i) { return i % 3 == 0 ? std::string() : "note " + std::to_string(i) + std::string(i, 'x'); };
  for (int i = 0; i < 300; ++i) {
    notes.Append();
    notes.FieldByName("Name").SetAsString(std::to_string(i));
    notes.FieldByName("Rank").SetAsInteger((i * 37) % 101);
    if (!note(i).empty()) notes.FieldByName("Notes").SetAsString(note(i));
    notes.Post();
  }
  notes.Close();
  for (const char* top : {"", "TOP 10"}) {
    SCOPED_TRACE(top);
    OpenQuery(std::string("SELECT Name, Rank, Notes FROM Notes ORDER BY Rank DESC ") + top, false);
    size_t rows = 0;
    for (query_.First(); !query_.Eof(); query_.Next(), ++rows) {
      const int i = std::stoi(query_.FieldByName("Name").AsString());
      EXPECT_EQ(query_.FieldByName("Notes").AsString(), note(i)) << i;
    }
    // *top is zero only for the empty suffix, which expects all 300 rows.
    EXPECT_EQ(rows, *top != 0 ? 10u : 300u);
  }
}

// A result in the order of an index (either way) equals the sorted one,
// ties in table order although the index holds them in record-ID order.
TEST_F(VdbQueryTest, ResultAlongAnIndexEqualsTheSortedResult) {
  // "martin" and, later, "MARTIN" tie with "Martin" under NOCASE. This gives three equal keys
  // whose table order differs from their record-ID order.
  table_.Append();
  table_.FieldByName("LName").SetAsString("martin");
  table_.FieldByName("Age").SetAsInteger(20);
  table_.Post();
  ASSERT_TRUE(table_.Locate("LName", {std::string("Zola")}));
  table_.Delete();
  table_.Append();  // takes Zola's slot, before martin's, with a later record ID
  table_.FieldByName("LName").SetAsString("MARTIN");
  table_.FieldByName("Age").SetAsInteger(60);
  table_.Post();
  for (const char* where : {"", " WHERE Age > 25"}) {
    for (const char* direction : {"", " DESC"}) {
      for (const char* top : {"", " TOP 1", " TOP 3"}) {
        const std::string select = std::string("SELECT LName, Age FROM GAddress") + where;
        OpenQuery(select + " ORDER BY LName" + direction + " NOCASE" + top, false);
        const std::vector<std::string> alongIndex = Rows();
        // UPPER(LName) cannot be read along any index and has to be sorted. It must therefore
        // match the index-ordered result in every combination of filter, direction and TOP.
        OpenQuery(select + " ORDER BY UPPER(LName)" + direction + " NOCASE" + top, false);
        EXPECT_EQ(alongIndex, Rows()) << where << direction << top;
      }
    }
  }
  // In descending order the three Martin spellings come first. Among them Martin precedes MARTIN
  // because it comes first in the table, even though their record IDs follow a different order.
  OpenQuery("SELECT LName FROM GAddress ORDER BY LName DESC NOCASE TOP 2", false);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Martin", "MARTIN"})) << "among equal keys the table's order decides";
}

// Sorted text keys: nulls before every text, ties in table order either way,
// texts alike in their first sixteen bytes ordered by the rest.
TEST_F(VdbQueryTest, CannedTextOrderPutsNullsFirstAndKeepsTiesInTableOrder) {
  // An empty category is left unset, so Nobody's Category is null. "Associations spo" is exactly
  // 16 bytes long, and the two longer texts first differ at byte 20.
  for (const auto& [name, category] : {std::pair{"Nobody", ""}, {"Zed", "Associations sport B"},
                                       {"Yann", "Associations sport A"}, {"Xavier", "Associations spo"}}) {
    table_.Append();
    table_.FieldByName("LName").SetAsString(name);
    if (*category != '\0') table_.FieldByName("Category").SetAsString(category);
    table_.Post();
  }
  OpenQuery("SELECT LName, Category FROM GAddress ORDER BY Category", false);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Nobody|", "Martin|Amis", "arnaud|Amis", "Zola|Amis",
                                              "Xavier|Associations spo", "Yann|Associations sport A",
                                              "Zed|Associations sport B", "Dupont|Travail"}));
  OpenQuery("SELECT LName, Category FROM GAddress ORDER BY Category DESC", false);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Dupont|Travail", "Zed|Associations sport B",
                                              "Yann|Associations sport A", "Xavier|Associations spo", "Martin|Amis",
                                              "arnaud|Amis", "Zola|Amis", "Nobody|"}));
}

TEST_F(VdbQueryTest, ProgressIsReportedAndCanStopAnUpdate) {
  std::vector<int> seen;
  // abort is set once percent reaches 50. With 4 rows and COMMIT INTERVAL 1 this happens on the
  // second row, whose change is not kept, so only Martin ends up aged 0.
  query_.OnQueryProgress = [&](TVdbQuery&, int percent, bool& abort) {
    seen.push_back(percent);
    abort = percent >= 50;
  };
  query_.SetSQL("UPDATE GAddress SET Age = 0 COMMIT INTERVAL 1");
  query_.ExecSQL();
  EXPECT_EQ(seen, (std::vector<int>{25, 50}));
  EXPECT_EQ(query_.RowsAffected(), 1) << "the row before the stop stays changed";
  table_.Refresh();
  EXPECT_EQ(Column(table_, "Age"), (std::vector<std::string>{"0", "30", "50", "30"}));

  seen.clear();
  std::vector<int> saved;
  // The new handler never sets abort. A canned 4-row SELECT then reports both query and save
  // progress in steps of 25.
  query_.OnQueryProgress = [&](TVdbQuery&, int percent, bool&) { seen.push_back(percent); };
  query_.OnSaveProgress = [&](TVdbQuery&, int percent) { saved.push_back(percent); };
  OpenQuery("SELECT LName FROM GAddress ORDER BY Age", false);
  EXPECT_EQ(seen, (std::vector<int>{25, 50, 75, 100}));
  EXPECT_EQ(saved, (std::vector<int>{25, 50, 75, 100}));
}

// The parse error leaves the query unprepared. Opening it again as canned fails in the same way.
TEST_F(VdbQueryTest, MisspeltOrderByColumnIsAnSqlError) {
  query_.SetSQL("SELECT * FROM GAddress ORDER BY LNme");
  query_.RequestLive = true;
  try {
    query_.Open();
    ADD_FAILURE() << "no error";
  } catch (const EVdbEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), VDB_SQLPARSE);
    EXPECT_EQ(error.Context().message, "Invalid column name 'LNme' specified in ORDER BY clause");
  }
  EXPECT_FALSE(query_.Prepared());
  query_.RequestLive = false;
  EXPECT_THROW(query_.Open(), EVdbEngineError);
}

TEST_F(VdbQueryTest, CannedSelectsComputeTheirRows) {
  // Cats is created and filled through SQL. Only "Amis" has a matching GAddress category, and
  // "Famille" has none, which is what the outer joins below depend on.
  query_.SetSQL("CREATE TABLE Cats (Name string(20), Label string(30))");
  query_.ExecSQL();
  query_.SetSQL("INSERT INTO Cats (Name, Label) VALUES ('Amis', 'Friends')");
  query_.ExecSQL();
  query_.SetSQL("INSERT INTO Cats VALUES ('Famille', 'Family')");
  query_.ExecSQL();
  query_.SetSQL("CREATE NOCASE INDEX ByName ON Cats (Name)");  // the inner join below reads through it
  query_.ExecSQL();
  struct Case {
    const char* sql;
    std::vector<std::string> rows;
  };
  // Worked values from the fixture: Amis has ages 40, 30 and 50, giving a count of 3, a maximum of
  // 50 and a sum of 120. COUNT over no rows is 0 while AVG is null, which shows as an empty
  // column. RUNSUM adds up in result order, giving 120 then 150 ascending, or 30 then 150
  // descending.
  const Case cases[] = {
      {"SELECT Category, COUNT(*) AS N, MAX(Age) FROM GAddress GROUP BY Category ORDER BY 2 DESC",
       {"Amis|3|50", "Travail|1|30"}},
      {"SELECT Category, SUM(Age) FROM GAddress GROUP BY Category HAVING COUNT(*) > 1", {"Amis|120"}},
      {"SELECT COUNT(*), AVG(Age) FROM GAddress WHERE Age > 100", {"0|"}},
      {"SELECT DISTINCT Age FROM GAddress ORDER BY Age", {"30", "40", "50"}},
      {"SELECT LName FROM GAddress ORDER BY Age DESC, LName TOP 2", {"Zola", "Martin"}},
      {"SELECT g.LName, c.Label FROM GAddress g JOIN Cats c ON g.Category = c.Name WHERE g.Age < 45 ORDER BY 1 NOCASE",
       {"arnaud|Friends", "Martin|Friends"}},
      {"SELECT g.LName FROM GAddress g, Cats c WHERE g.Category = c.Name AND c.Label = 'Friends' ORDER BY 1 NOCASE",
       {"arnaud", "Martin", "Zola"}},
      {"SELECT c.Label, g.LName FROM Cats c RIGHT JOIN GAddress g ON g.Category = c.Name WHERE g.Age = 30 ORDER BY 2",
       {"|Dupont", "Friends|arnaud"}},
      {"SELECT c.Name, g.LName FROM Cats c LEFT OUTER JOIN GAddress g ON g.Category = c.Name AND g.Age > 45",
       {"Amis|Zola", "Famille|"}},
      {"SELECT Name FROM Cats UNION SELECT Category FROM GAddress", {"Amis", "Famille", "Travail"}},
      {"SELECT Name FROM Cats UNION ALL SELECT Name FROM Cats", {"Amis", "Famille", "Amis", "Famille"}},
      {"SELECT UPPER(LName) AS U, Age * 2 FROM GAddress WHERE LName = 'Zola'", {"ZOLA|100"}},
      // A running sum follows the result's order.
      {"SELECT Category, SUM(Age), RUNSUM(Age) FROM GAddress GROUP BY Category", {"Amis|120|120", "Travail|30|150"}},
      {"SELECT Category, RUNSUM(Age) FROM GAddress GROUP BY Category ORDER BY 1 DESC", {"Travail|30", "Amis|150"}},
      // Ties keep the table's order, with or without TOP.
      {"SELECT LName, Age FROM GAddress ORDER BY Age TOP 2", {"arnaud|30", "Dupont|30"}},
      {"SELECT LName FROM GAddress WHERE Age < 45 ORDER BY Age DESC", {"Martin", "arnaud", "Dupont"}},
  };
  // Each case is opened with live requested, yet none of these statements may come out live.
  for (const Case& c : cases) {
    OpenQuery(c.sql);
    EXPECT_FALSE(query_.ResultIsLive()) << c.sql;
    EXPECT_EQ(Rows(), c.rows) << c.sql;
  }
  // Inner joins read in another order (Cats through its index right after
  // g) find the rows of the order as written.
  for (const std::string sql :
       {"SELECT g.LName, h.LName, c.Label FROM GAddress g JOIN GAddress h ON h.Age > g.Age JOIN Cats c "
        "ON c.Name = g.Category ORDER BY 1, 2",
        "SELECT g.LName, c.Label, h.LName FROM GAddress g, GAddress h, Cats c WHERE h.Category = c.Name AND "
        "g.Category = c.Name AND g.Age < h.Age ORDER BY 1, 3"}) {
    // NOJOINOPTIMIZE fixes the reading order to the order written in the statement. The non-empty
    // check keeps two empty results from passing the comparison.
    OpenQuery(sql + " NOJOINOPTIMIZE");
    const std::vector<std::string> asWritten = Rows();
    EXPECT_FALSE(asWritten.empty()) << sql;
    OpenQuery(sql);
    EXPECT_EQ(Rows(), asWritten) << sql;
  }
}

// Under a French table's collation accents do not separate texts: a UNION
// takes "Émile" and "Emile" for one row, as DISTINCT does.
TEST_F(VdbQueryTest, UnionDropsDuplicatesAsDistinctDoes) {
  TableDefinition names;
  names.data.languageId = 0x040C;
  names.data.fields = {MakeField("Name", kTypeString, 30)};
  TVdbTable table;
  table.SetDatabaseName("VESK");
  table.SetTableName("Noms");
  table.CreateTable(names);
  table.Open();
  // DISTINCT keeps the first spelling seen, so "Émile" stays and the later "Emile" is dropped as
  // its duplicate. Rows come out in order of first appearance.
  for (const char* name : {"Émile", "Ada", "Emile"}) {
    table.Append();
    table.FieldByName("Name").SetAsString(name);
    table.Post();
  }
  table.Close();
  OpenQuery("SELECT DISTINCT Name FROM Noms");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Émile", "Ada"}));
  OpenQuery("SELECT Name FROM Noms UNION SELECT Name FROM Noms");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Émile", "Ada"}));
}

TEST_F(VdbQueryTest, DeleteInsertSelectAndSchemaStatements) {
  // SELECT INTO creates Young from the two rows aged under 35, arnaud and Dupont.
  query_.SetSQL("SELECT LName, Age INTO Young FROM GAddress WHERE Age < 35");
  query_.ExecSQL();
  EXPECT_EQ(query_.RowsAffected(), 2);
  query_.SetSQL("ALTER TABLE Young ADD Note string(10), DROP Age");
  query_.ExecSQL();
  // Only Zola is older than 45. Its Category, "Amis", goes into Note, while the copied rows keep a
  // null Note.
  query_.SetSQL("INSERT INTO Young (LName, Note) SELECT LName, Category FROM GAddress WHERE Age > 45");
  query_.ExecSQL();
  query_.SetSQL("CREATE UNIQUE NOCASE INDEX ByName ON Young (LName)");
  query_.ExecSQL();
  // The new unique NOCASE index matches this order, so the result is live.
  OpenQuery("SELECT * FROM Young ORDER BY LName NOCASE");
  EXPECT_TRUE(query_.ResultIsLive());
  EXPECT_EQ(Rows(), (std::vector<std::string>{"arnaud|", "Dupont|", "Zola|Amis"}));
  query_.Close();
  // Only the two rows copied by SELECT INTO have a null Note.
  query_.SetSQL("DELETE FROM Young WHERE Note IS NULL");
  query_.ExecSQL();
  EXPECT_EQ(query_.RowsAffected(), 2);
  query_.SetSQL("DROP INDEX Young.ByName");
  query_.ExecSQL();
  query_.SetSQL("DROP TABLE Young");
  query_.ExecSQL();
  // DROP TABLE must remove the table's data file from the database folder.
  EXPECT_FALSE(fs::exists(folder_ / "Young.DAT"));
}

}  // namespace
}  // namespace vesk
