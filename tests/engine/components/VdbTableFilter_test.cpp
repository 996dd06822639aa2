/*
 * Tests the row filter of a table. The fixture creates Labels with five rows, and a filter text
 * set with SetFilter has no effect until SetFiltered(true). The tests check counts, positions and
 * index use under a filter, how filter options decide prefix and case matching, null comparisons,
 * the OnFilterRecord callback and its errors, rejected filter texts, posted changes and Locate.
 * Names walks from First to Eof and joins the names with spaces.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/components/ApplicationErrors.h"
#include "engine/components/VdbTable.h"
#include "engine/files/EngineError.h"
#include "tests/engine/core/TableFixture.h"
#include "tests/engine/components/DatabaseFixture.h"

namespace vesk {
namespace {

using testing::MakeField;
using testing::MakeIndex;

namespace fs = std::filesystem;

// Labels(ID, Name, Cols, Email, Notes): label formats with their number of columns.
TableDefinition Labels() {
  // ID is the auto-increment primary key. Notes is a memo, so a LIKE on it searches long text.
  TableDefinition definition;
  definition.data.fields = {MakeField("ID", kTypeInteger, 0, kSubtypeAutoInc), MakeField("Name", kTypeString, 30),
                            MakeField("Cols", kTypeInteger), MakeField("Email", kTypeString, 40),
                            MakeField("Notes", kTypeBlob, 0, kSubtypeMemo)};
  definition.primary = MakeIndex("", {1}, true);
  return definition;
}

class VdbTableFilterTest : public testing::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    table_.SetDatabaseName("VESK");
    table_.SetTableName("Labels");
    table_.CreateTable(Labels());
    table_.Open();
    // "Dup*" contains a literal star, so wildcard and literal matching can be told apart. A
    // nullptr email leaves the field unset, while Martin's email is set to an empty string.
    const std::tuple<const char*, int, const char*> rows[] = {{"Dupont", 3, "d@x.org"}, {"Dup*", 1, nullptr},
                                                               {"DUPRE", 3, nullptr},     {"dupuis", 2, "u@x.org"},
                                                               {"Martin", 3, ""}};
    for (auto [name, cols, email] : rows) {
      table_.Append();
      table_.FieldByName("Name").SetAsString(name);
      table_.FieldByName("Cols").SetAsInteger(cols);
      if (email != nullptr) table_.FieldByName("Email").SetAsString(email);
      table_.Post();
    }
  }
  void TearDown() override {
    table_.Close();
    DatabaseTest::TearDown();
  }
  std::string Names() {
    std::string names;
    for (table_.First(); !table_.Eof(); table_.Next()) {
      names += (names.empty() ? "" : " ") + table_.FieldByName("Name").AsString();
    }
    return names;
  }

  TVdbTable table_;
};

// RecordCount and RecNo count only the records that pass the filter. Last on three filtered
// records is RecNo 3. After ColsIndex is added on Cols, reopening the table lets the same filter
// run fully through the index.
TEST_F(VdbTableFilterTest, ColumnsFilterCountsItsRowsAndUsesAnIndexOnceThereIsOne) {
  table_.SetFilter("Cols=3");
  EXPECT_EQ(table_.RecordCount(), 5) << "not filtered yet";
  table_.SetFiltered(true);
  EXPECT_EQ(table_.FieldByName("Name").AsString(), "Dupont") << "switching Filtered moves to the first record";
  EXPECT_EQ(Names(), "Dupont DUPRE Martin");
  EXPECT_EQ(table_.RecordCount(), 3);
  EXPECT_EQ(table_.GetFilterOptimizeLevel(), foNone);
  table_.Last();
  EXPECT_EQ(table_.RecNo(), 3);

  table_.Close();
  table_.AddIndex(MakeIndex("ColsIndex", {3}));
  table_.Open();
  EXPECT_EQ(Names(), "Dupont DUPRE Martin") << "Filter and Filtered survive closing";
  EXPECT_EQ(table_.GetFilterOptimizeLevel(), foFull);
  table_.SetFiltered(false);
  EXPECT_EQ(table_.RecordCount(), 5);
  EXPECT_EQ(table_.GetFilterOptimizeLevel(), foNone);
}

// By these cases, the first option makes matching case-insensitive, and the second takes the
// trailing star literally rather than as a prefix. Martin's empty email matches "= NULL" just as
// IS NULL does.
TEST_F(VdbTableFilterTest, OptionsDecidePrefixesAndCaseAndNullComparesLikeIsNull) {
  ASSERT_TRUE(table_.Locate("Name", {std::string("dupuis")}, {}));
  table_.Edit();
  table_.FieldByName("Notes").SetAsString("Wide labels");
  table_.Post();
  table_.SetFiltered(true);
  struct Case {
    const char* text;
    FilterOptions options;
    const char* names;
  } cases[] = {
      {"Name = 'Dup*'", {}, "Dupont Dup*"},
      {"Name = 'Dup*'", {false, true}, "Dup*"},
      {"Name = 'dup*'", {true, false}, "Dupont Dup* DUPRE dupuis"},
      {"Email = NULL", {}, "Dup* DUPRE Martin"},
      {"Email IS NULL", {}, "Dup* DUPRE Martin"},
      {"Email <> NULL", {}, "Dupont dupuis"},
      {"Notes LIKE '%wide%'", {}, "dupuis"},
  };
  for (const Case& c : cases) {
    table_.SetFilterOptions(c.options);
    table_.SetFilter(c.text);
    EXPECT_EQ(Names(), c.names) << c.text;
  }
}

// The callback runs only for records that already pass "Cols = 3". An exception it throws goes to
// the application error handler, and the record is accepted, which is why DUPRE stays while Martin
// is refused.
TEST_F(VdbTableFilterTest, CallbackSeesTheCandidateAndItsErrorsLetTheRecordThrough) {
  std::vector<std::string> reported;
  ApplicationErrorHandler previous =
      SetApplicationErrorHandler([&](const std::exception& error) { reported.push_back(error.what()); });
  std::vector<std::string> seen;
  table_.SetFilter("Cols = 3");
  table_.SetOnFilterRecord([&](TDataSet& data, bool& accept) {
    const std::string name = data.FieldByName("Name").AsString();
    seen.push_back(name);
    if (name == "DUPRE") throw std::runtime_error("cannot decide DUPRE");
    accept = name != "Martin";
  });
  table_.SetFiltered(true);
  EXPECT_EQ(Names(), "Dupont DUPRE");
  EXPECT_EQ(seen, (std::vector<std::string>{"Dupont", "DUPRE", "Martin"})) << "only the expression's records";
  EXPECT_EQ(reported, (std::vector<std::string>{"cannot decide DUPRE"}));
  // Removing the callback leaves only the expression, so Martin passes again. The previous error
  // handler is restored afterwards.
  table_.SetOnFilterRecord(nullptr);
  EXPECT_EQ(Names(), "Dupont DUPRE Martin");
  SetApplicationErrorHandler(previous);
}

// Each rejected text throws VDB_INVALIDFILTER naming the table and leaves the previous filter text
// and its 3 records in place.
TEST_F(VdbTableFilterTest, FilterErrorsKeepTheFilterInPlace) {
  table_.SetFilter("Cols = 3");
  table_.SetFiltered(true);
  for (const char* text : {"Cols =", "Name + 1", "Nope = 1"}) {
    try {
      table_.SetFilter(text);
      FAIL() << text;
    } catch (const EVdbEngineError& error) {
      EXPECT_EQ(error.ErrorCode(), VDB_INVALIDFILTER);
      EXPECT_NE(std::string(error.what()).find("Filter error for the table 'Labels' - "), std::string::npos);
    }
  }
  EXPECT_EQ(table_.Filter(), "Cols = 3");
  EXPECT_EQ(table_.RecordCount(), 3);
  table_.SetFilter("  ");
  EXPECT_EQ(table_.RecordCount(), 5) << "an empty text removes the expression";
}

// Setting Dupont's Cols to 1 takes it out of the set. Appending Zola with 3 brings it in at the
// end of the table, and Last then deletes Zola.
TEST_F(VdbTableFilterTest, PostedChangesMoveRecordsInAndOutOfTheFilteredSet) {
  table_.SetFilter("Cols = 3");
  table_.SetFiltered(true);
  table_.First();
  table_.Edit();
  table_.FieldByName("Cols").SetAsInteger(1);
  table_.Post();
  EXPECT_EQ(table_.RecordCount(), 2);
  table_.First();
  EXPECT_EQ(table_.FieldByName("Name").AsString(), "DUPRE");
  table_.Append();
  table_.FieldByName("Name").SetAsString("Zola");
  table_.FieldByName("Cols").SetAsInteger(3);
  table_.Post();
  EXPECT_EQ(table_.RecordCount(), 3);
  EXPECT_EQ(Names(), "DUPRE Martin Zola");
  table_.Last();
  table_.Delete();
  EXPECT_EQ(table_.RecordCount(), 2);
}

// Under "Cols <> 3" only Dup* and dupuis are visible. The case-insensitive partial search for
// "dup" therefore reaches Dup* first. An empty search text finds Dup*'s null email.
TEST_F(VdbTableFilterTest, LocateWithoutIndexFindsOnlyFilteredRecords) {
  table_.SetFilter("Cols <> 3");
  table_.SetFiltered(true);
  EXPECT_FALSE(table_.Locate("Name", {std::string("DUPRE")}, {}));
  ASSERT_TRUE(table_.Locate("Name", {std::string("dup")}, {true, true}));
  EXPECT_EQ(table_.FieldByName("Name").AsString(), "Dup*");
  ASSERT_TRUE(table_.Locate("Email", {std::string("")}, {}));
  EXPECT_EQ(table_.FieldByName("Name").AsString(), "Dup*");
  EXPECT_EQ(table_.RecordCount(), 2) << "the temporary filter is gone";
}

}  // namespace
}  // namespace vesk
