/*
 * Exercises TVdbTable as a data set over a contacts table. The fixture creates GAddress, opens it
 * on LNameIndex and appends three contacts. Each test then browses, edits, searches, filters,
 * streams the memo or reads the header. SetUp leaves the table open and TearDown closes it, so a
 * test that needs it closed closes it itself. Names walks from First to Eof, so it moves the
 * current record and follows whichever index is set.
 */
#include "engine/components/VdbTable.h"

#include "engine/components/VdbBlobStream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/files/EngineError.h"
#include "tests/engine/core/TableFixture.h"
#include "tests/engine/components/DatabaseFixture.h"

namespace vesk {
namespace {

using testing::MakeField;
using testing::MakeIndex;

namespace fs = std::filesystem;

// Contacts(ZIndex, LName, FName, Company, Marked, Comment) with the address
// table's kind of indexes: a unique primary over the first four columns and a
// case-insensitive one on LName.
TableDefinition Contacts() {
  TableDefinition definition;
  definition.data.fields = {MakeField("ZIndex", kTypeInteger, 0, kSubtypeAutoInc), MakeField("LName", kTypeString, 40),
                            MakeField("FName", kTypeString, 40),  MakeField("Company", kTypeString, 40),
                            MakeField("Marked", kTypeBoolean),     MakeField("Comment", kTypeBlob, 0, kSubtypeMemo)};
  // Index field numbers count from 1, so {1, 2, 3, 4} covers ZIndex through Company and {2} is
  // LName.
  definition.primary = MakeIndex("", {1, 2, 3, 4}, true, false);
  definition.secondaries = {MakeIndex("LNameIndex", {2}, false, true)};
  return definition;
}

class VdbTableTest : public testing::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    table_.SetDatabaseName("VESK");
    table_.SetTableName("GAddress");
    table_.CreateTable(Contacts());
    // The index is set before Open, so every walk starts in LName order: Arnaud, Martin, Zola.
    table_.SetIndexName("LNameIndex");
    table_.Open();
    for (auto [last, first] : {std::pair{"Martin", "Paul"}, {"Arnaud", "Claire"}, {"Zola", "Emile"}}) {
      table_.Append();
      table_.FieldByName("LName").SetAsString(last);
      table_.FieldByName("FName").SetAsString(first);
      table_.Post();
    }
  }
  void TearDown() override {
    table_.Close();
    DatabaseTest::TearDown();
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (table_.First(); !table_.Eof(); table_.Next()) names.push_back(table_.FieldByName("LName").AsString());
    return names;
  }

  TVdbTable table_;
};

TEST_F(VdbTableTest, BrowsesEditsAndDeletesThroughFields) {
  EXPECT_EQ(Names(), (std::vector<std::string>{"Arnaud", "Martin", "Zola"}));
  EXPECT_EQ(table_.RecordCount(), 3);
  // With both options on, the lowercase prefix mar matches Martin, which is second in LName order.
  ASSERT_TRUE(table_.Locate("LName", {std::string("mar")}, {true, true}));
  EXPECT_EQ(table_.RecNo(), 2);
  table_.Edit();
  table_.FieldByName("LName").SetAsString("Bernard");
  table_.FieldByName("Comment").SetAsString("Ami d'enfance");
  table_.Post();
  // Bernard still sorts between Arnaud and Zola, so the renamed record keeps position 2.
  EXPECT_EQ(table_.RecNo(), 2);
  EXPECT_EQ(table_.FieldByName("Comment").AsString(), "Ami d'enfance");
  // Martin was appended first, so the auto-increment gave it 1.
  EXPECT_EQ(table_.FieldByName("ZIndex").AsInteger(), 1);
  table_.SetIndexName("");
  EXPECT_EQ(table_.FieldByName("LName").AsString(), "Bernard") << "switching index keeps the record";
  table_.Delete();
  // In primary order, led by ZIndex, the records are Bernard 1, Arnaud 2 and Zola 3, so deleting
  // the first leaves Arnaud current.
  EXPECT_EQ(table_.FieldByName("LName").AsString(), "Arnaud");
  EXPECT_EQ(table_.RecordCount(), 2);
}

TEST_F(VdbTableTest, BlobStreamsWriteInPiecesAndPostOrCancel) {
  table_.First();
  TField& comment = table_.FieldByName("Comment");
  // A write stream needs the record in edit first.
  EXPECT_THROW(TVdbBlobStream(table_, comment, TVdbBlobStream::Mode::Write), EDatabaseError);
  table_.Edit();
  {
    TVdbBlobStream stream(table_, comment, TVdbBlobStream::Mode::Write);
    const std::string first = "Première ligne\r\n";
    const std::string second(600, 'x');
    stream.Write(reinterpret_cast<const uint8_t*>(first.data()), first.size());
    stream.Write(reinterpret_cast<const uint8_t*>(second.data()), second.size());
    // After both writes the field holds the first line and 600 x characters; seeking to ten bytes
    // past the line and truncating keeps the line and ten x.
    stream.Seek(first.size() + 10);
    stream.Truncate();
  }
  table_.Post();
  TVdbBlobStream reader(table_, comment, TVdbBlobStream::Mode::Read);
  EXPECT_EQ(reader.Size(), std::string("Première ligne\r\n").size() + 10);
  std::vector<uint8_t> head(9);
  // Nine bytes spell Première because è takes two bytes in UTF-8.
  EXPECT_EQ(reader.Read(head.data(), head.size()), 9u);
  EXPECT_EQ(std::string(head.begin(), head.end()), "Première");

  table_.Edit();
  comment.SetAsString("changed");
  table_.Cancel();
  EXPECT_EQ(comment.AsString().substr(0, 9), "Première") << "a cancelled change never reaches the file";
  EXPECT_THROW(TVdbBlobStream(table_, table_.FieldByName("LName"), TVdbBlobStream::Mode::Read), EVdbEngineError);
}

TEST_F(VdbTableTest, TheLastRecordCanBeDeletedAfterEof) {
  table_.Last();
  // Moving past the last record sets Eof but keeps Zola current, so Delete removes Zola.
  table_.Next();
  ASSERT_TRUE(table_.Eof());
  EXPECT_EQ(table_.FieldByName("LName").AsString(), "Zola");
  table_.Delete();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Arnaud", "Martin"}));
  table_.First();
  // In the same way, Prior before the first record sets Bof and leaves Arnaud current for the
  // edit.
  table_.Prior();
  ASSERT_TRUE(table_.Bof());
  table_.Edit();
  table_.FieldByName("FName").SetAsString("Claire-Marie");
  table_.Post();
  EXPECT_EQ(table_.FieldByName("LName").AsString(), "Arnaud");
}

TEST_F(VdbTableTest, AFailedPostKeepsTheInsertForCorrection) {
  table_.First();
  const int64_t id = table_.FieldByName("ZIndex").AsInteger();
  table_.Append();
  table_.FieldByName("LName").SetAsString("Nadal");
  table_.Post();
  EXPECT_GT(table_.FieldByName("ZIndex").AsInteger(), id);

  // Suppressing the auto-increment keeps the ZIndex set below instead of assigning a new one.
  table_.Cursor().SetSuppressAutoInc(true);
  // Last is Zola here, since Nadal sorts before it; giving it Arnaud's ID and names repeats all
  // four primary fields of Arnaud's record.
  table_.Last();
  table_.Edit();
  table_.FieldByName("ZIndex").SetAsInteger(id);
  table_.FieldByName("LName").SetAsString("Arnaud");
  table_.FieldByName("FName").SetAsString("Claire");
  try {
    table_.Post();
    FAIL();
  } catch (const EVdbEngineError& error) {
    EXPECT_STREQ(error.what(), "VDB Engine Error # 9729 Duplicate key found in the index '' of the table 'GAddress'");
  }
  // The failed post leaves the edit open with its values, so it can be corrected or cancelled;
  // after cancelling there are still four records, Nadal included.
  EXPECT_EQ(table_.State(), dsEdit);
  EXPECT_EQ(table_.FieldByName("LName").AsString(), "Arnaud");
  table_.Cancel();
  table_.Cursor().SetSuppressAutoInc(false);
  EXPECT_EQ(table_.RecordCount(), 4);
}

TEST_F(VdbTableTest, KeySearchesRangesAndFilters) {
  // LNameIndex ignores case, so ZOLA finds Zola.
  EXPECT_TRUE(table_.FindKey({std::string("ZOLA")}));
  EXPECT_EQ(table_.FieldByName("FName").AsString(), "Emile");
  // No key starts with B, so the nearest is the next one up, Martin.
  table_.FindNearest({std::string("B")});
  EXPECT_EQ(table_.FieldByName("LName").AsString(), "Martin");
  table_.SetRange({std::string("M")}, {std::string("Z")});
  EXPECT_EQ(Names(), (std::vector<std::string>{"Martin"})) << "a whole value ends the range: Zola > Z";
  EXPECT_EQ(table_.RecordCount(), 1);
  table_.CancelRange();
  // While filtering is on, records whose FName is Paul (here Martin) are rejected.
  table_.SetOnFilterRecord([](TDataSet& data, bool& accept) { accept = data.FieldByName("FName").AsString() != "Paul"; });
  table_.SetFiltered(true);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Arnaud", "Zola"}));
  EXPECT_EQ(table_.RecordCount(), 2);
  table_.SetFiltered(false);
  EXPECT_EQ(table_.RecordCount(), 3);
}

TEST_F(VdbTableTest, HeaderGettersWorkOnAClosedTableAndNamesMayCarryAPath) {
  table_.Close();
  // These getters read the header from the file, so the table need not be open.
  EXPECT_EQ(table_.GetVersionNum(), "3.00");
  {
    // An older format cannot be opened, but its version can be read for the upgrade.
    std::fstream file(folder_ / "GAddress.DAT", std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(8);
    file.put(4);
  }
  EXPECT_EQ(table_.GetVersionNum(), "2.00");
  EXPECT_THROW(table_.Open(), EVdbEngineError);
  {
    std::fstream file(folder_ / "GAddress.DAT", std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(8);
    // The test relies on writing 5 at this offset so that the getters below and byPath's Open
    // succeed.
    file.put(5);
  }
  EXPECT_EQ(table_.GetBlobBlockSize(), 512);
  EXPECT_EQ(table_.GetLanguageID(), 0);

  TVdbTable byPath;
  // A name with a folder and an extension is split: the folder becomes the database name and the
  // file stem the table name.
  byPath.SetTableName((folder_ / "GAddress.DAT").string());
  EXPECT_EQ(byPath.TableName(), "GAddress");
  EXPECT_EQ(byPath.DatabaseName(), folder_.string());
  byPath.Open();
  EXPECT_EQ(byPath.RecordCount(), 3);
  EXPECT_THROW(byPath.SetTableName("Other"), EDatabaseError);
  try {
    // byPath still has the table open, so an exclusive open by table_ fails with an access error
    // code.
    table_.SetExclusive(true);
    table_.Open();
    FAIL();
  } catch (const EVdbEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), VDB_OSEACCES);
  }
}

}  // namespace
}  // namespace vesk
