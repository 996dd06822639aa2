// The maintenance operations as the program reaches them through TVdbTable:
// events with the sender, definitions loaded, changed and applied.

#include <gtest/gtest.h>

#include "engine/components/VdbTable.h"
#include "engine/files/EngineError.h"
#include "tests/engine/components/DatabaseFixture.h"
#include "tests/engine/core/TableFixture.h"

namespace vesk {
namespace {

// Each test starts with People holding Martin, Arnaud and Zola, all aged 40, and with the data set
// closed, since maintenance calls refuse an open one, as the first test checks.
class VdbTableMaintenanceTest : public testing::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    table_.SetDatabaseName("VESK");
    table_.SetTableName("People");
    table_.CreateTable(testing::PeopleDefinition());
    table_.Open();
    for (const char* name : {"Martin", "Arnaud", "Zola"}) {
      table_.Append();
      table_.FieldByName("LName").SetAsString(name);
      table_.FieldByName("Age").SetAsInteger(40);
      table_.Post();
    }
    table_.Close();
  }
  void TearDown() override {
    table_.Close();
    DatabaseTest::TearDown();
  }
  // Opens and closes around the walk so it can run between maintenance calls. The order follows
  // the current index: with none set it is append order, and with LNameIndex it is alphabetical.
  std::vector<std::string> Names() {
    table_.Open();
    std::vector<std::string> names;
    for (table_.First(); !table_.Eof(); table_.Next()) names.push_back(table_.FieldByName("LName").AsString());
    table_.Close();
    return names;
  }
  TVdbTable table_;
};

TEST_F(VdbTableMaintenanceTest, VerifyRepairAndOptimiseReportThroughTheTablesEvents) {
  std::vector<std::string> lines;
  // The sender passed to each event is the table whose call raised it.
  table_.OnVerifyLog = [&](TVdbTable& sender, const std::string& line) {
    EXPECT_EQ(&sender, &table_);
    lines.push_back(line);
  };
  int progress = 0;
  table_.OnRepairProgress = [&](TVdbTable&, const std::string&, int) { ++progress; };
  EXPECT_TRUE(table_.VerifyTable());
  // A sound table verifies true and logs two lines.
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_TRUE(table_.RepairTable(true));
  EXPECT_GT(progress, 0);
  table_.OptimizeTable("", true);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Martin", "Arnaud", "Zola"}));
  table_.Open();
  EXPECT_THROW(table_.VerifyTable(), std::exception) << "needs the data set closed";
}

TEST_F(VdbTableMaintenanceTest, ARepairGivenTheSchemaMakesALostIndexFileAnewWithItsIndexes) {
  std::filesystem::remove(folder_ / "People.IDX");
  std::vector<std::string> lines;
  table_.OnRepairLog = [&](TVdbTable&, const std::string& line) { lines.push_back(line); };
  const TableDefinition schema = testing::PeopleDefinition();
  // Returns false here, where the index file had to be remade, while the sound table in the first
  // test returned true; the schema supplies the index definitions the lost file held.
  EXPECT_FALSE(table_.RepairTable(false, &schema));
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Index file missing, index file made anew with the index definitions of the table's schema"),
            lines.end());
  EXPECT_TRUE(table_.VerifyTable());
  // The remade file carries LNameIndex again, so this index orders the names alphabetically.
  table_.SetIndexName("LNameIndex");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Arnaud", "Martin", "Zola"}));
}

TEST_F(VdbTableMaintenanceTest, RestructureFromTheDefinitionListsAndAStopByOnDataLost) {
  // Fills the restructure lists from the table's definition, which gives five fields for People.
  table_.UpdateRestructureDefs();
  ASSERT_EQ(table_.RestructureFieldDefs.GetCount(), 5);
  table_.RestructureFieldDefs.Delete(table_.RestructureFieldDefs.IndexOf("Age"));
  TDataLossCause seen = dlUnknown;
  // Clearing go stops the restructure before any change, so Age still holds 40 below; the last
  // flag is left alone.
  table_.OnDataLost = [&](TVdbTable&, TDataLossCause cause, const std::string& context, bool& go, bool&) {
    seen = cause;
    EXPECT_EQ(context, "Age");
    go = false;
  };
  EXPECT_FALSE(table_.RestructureTable(0, 0, 1, 0, false, "", "", 512, -1, true));
  EXPECT_EQ(seen, dlFieldDeletion);
  table_.Open();
  EXPECT_EQ(table_.FieldByName("Age").AsInteger(), 40) << "stopped: the table is as it was";
  table_.Close();

  // With no handler, the restructure goes on past the deleted field and the loss of the Age column
  // is accepted.
  table_.OnDataLost = {};
  table_.RestructureIndexDefs.Delete(table_.RestructureIndexDefs.IndexOf("NameIndex"));
  EXPECT_TRUE(table_.RestructureTable(0, 0, 1, 0, false, "", "", 512, -1, true));
  table_.Open();
  EXPECT_EQ(table_.FindField("Age"), nullptr);
  // The empty name is the primary index; NameIndex is gone and LNameIndex remains.
  EXPECT_EQ(table_.IndexNames(), (std::vector<std::string>{"", "LNameIndex"}));
  table_.Close();
  EXPECT_EQ(table_.GetUserMajorVersion(), 1);
}

TEST_F(VdbTableMaintenanceTest, CopyToAnotherFolderThenEmptyTheCopy) {
  std::filesystem::create_directories(folder_ / "copy");
  table_.CopyTable((folder_ / "copy").string(), "Copied");
  TVdbTable copy;
  copy.SetDatabaseName((folder_ / "copy").string());
  copy.SetTableName("Copied");
  copy.SetExclusive(true);
  copy.Open();
  EXPECT_EQ(copy.RecordCount(), 3);
  copy.EmptyTable();
  EXPECT_EQ(copy.RecordCount(), 0);
  copy.Append();
  copy.FieldByName("LName").SetAsString("New");
  copy.Post();
  // Emptying the copy starts its auto-increment again, so the first new record gets 1.
  EXPECT_EQ(copy.FieldByName("ZIndex").AsInteger(), 1);
  copy.Close();
}

}  // namespace
}  // namespace vesk
