/*
 * Tests how tables are created, opened, validated, indexed and cached, using the TableTest
 * fixture. Each test first makes the People table through `directory_->CreateTable` and then opens
 * cursors with the fixture's `Open`. Results are checked both through the cursor and on the files
 * under `folder_`. The cases cover finding a table by name regardless of case or extension,
 * rejected definitions, a damaged header, rebuilding a lost index, adding and dropping secondary
 * indexes, exclusive write caching, the in-memory directory and a required memo.
 */
#include "engine/core/DataTable.h"

#include <gtest/gtest.h>

#include <fstream>

#include "TableFixture.h"
#include "engine/files/EngineError.h"
#include "tests/support/ErrorCode.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

using testing::ErrorCodeOf;

using DataTableTest = TableTest;

TEST_F(DataTableTest, NamesWithExtensionOrOtherCaseOpenTheSameFiles) {
  directory_->CreateTable("People", PeopleDefinition(), IfExists::Refuse);
  EXPECT_TRUE(fs::exists(folder_ / "People.DAT"));
  EXPECT_TRUE(fs::exists(folder_ / "People.IDX"));
  EXPECT_TRUE(fs::exists(folder_ / "People.BLB"));
  // After the rename only a lowercase file exists, so the opens below succeed only if the lookup
  // ignores case and accepts a name with or without the .DAT extension.
  fs::rename(folder_ / "People.DAT", folder_ / "people.dat");
  auto cursor = Open("PEOPLE.DAT");
  // The reported name is the requested one without its extension and in the caller's case, not the
  // case of the file on disk.
  EXPECT_EQ(cursor->Table().Name(), "PEOPLE");
  auto second = Open("people");
  EXPECT_EQ(&second->Table(), &cursor->Table()) << "one table object per directory";
  // The two cursors above still hold the table, so a request for exclusive use (second argument
  // true) fails with an access error.
  EXPECT_EQ(ErrorCodeOf([&] { Open("People", true); }), VDB_OSEACCES);
  EXPECT_EQ(ErrorCodeOf([&] { Open("Missing"); }), VDB_OSENOENT);
  EXPECT_EQ(ErrorCodeOf([&] { directory_->CreateTable("People", PeopleDefinition(), IfExists::Refuse); }),
            VDB_TABLEEXISTS);
}

// Each case breaks one part of an otherwise valid People definition. Creation must then fail with
// that case's code, and it must do so before the data file is written.
TEST_F(DataTableTest, CreationChecksLeaveNoFilesBehind) {
  struct Case {
    const char* what;
    std::function<void(TableDefinition&)> spoil;
    uint16_t code;
  };
  const Case cases[] = {
      {"duplicate field name", [](auto& d) { d.data.fields[2].name = "lname"; }, VDB_INVALIDFIELDNAME},
      {"name starting with a digit", [](auto& d) { d.data.fields[2].name = "1st"; }, VDB_INVALIDFIELDNAME},
      {"string over 250", [](auto& d) { d.data.fields[1].size = 251; }, VDB_INVALIDFLDTYPE},
      {"bad default", [](auto& d) { d.data.fields[3].defaultValue = "abc"; }, VDB_INVALIDVCHKSTRUCT},
      {"index on a memo", [](auto& d) { d.secondaries[0].fieldNumbers = {5}; }, VDB_SEARCHCOLREQD},
      {"unnamed secondary", [](auto& d) { d.secondaries[0].name = ""; }, VDB_INDEXNAMEREQUIRED},
      {"same index twice", [](auto& d) { d.secondaries[1].name = "LNAMEINDEX"; }, VDB_INDEXEXISTS},
      {"unknown language", [](auto& d) { d.data.languageId = 0x7FFF; }, VDB_CANNOTLOADLDDRV},
      {"encryption without a password", [](auto& d) { d.data.encrypted = true; }, VDB_INVALIDPASSWORD},
  };
  for (const Case& c : cases) {
    TableDefinition definition = PeopleDefinition();
    c.spoil(definition);
    EXPECT_EQ(ErrorCodeOf([&] { directory_->CreateTable("Bad", definition, IfExists::Refuse); }), c.code) << c.what;
    // Only the .DAT file is checked, so a stray index or blob file from a failed creation would go
    // unnoticed here.
    EXPECT_FALSE(fs::exists(folder_ / "Bad.DAT")) << c.what;
  }
}

TEST_F(DataTableTest, APlainTableMarkedEncryptedReadsAsDamagedNotAsLocked) {
  directory_->CreateTable("People", PeopleDefinition(), IfExists::Refuse);
  {
    // The inner scope closes the stream, so the patched byte is on disk before Open reads the
    // header.
    std::fstream file(folder_ / "People.DAT", std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(86);  // the encrypted flag
    file.put(1);
  }
  // No key block follows the header, so no password could help.
  EXPECT_EQ(ErrorCodeOf([&] { Open("People"); }), VDB_HEADERCORRUPT);
}

// Four records are added and "B" (record 2) is deleted, then the cursor is closed by its scope.
// With the .IDX gone, the next Open must rebuild the index from the surviving records: 3 rows in
// the order A C D. An empty CheckIntegrity result means no faults were found.
TEST_F(DataTableTest, AMissingIndexFileIsRebuiltFromTheRecords) {
  directory_->CreateTable("People", PeopleDefinition(), IfExists::Refuse);
  {
    auto cursor = Open("People");
    for (const char* name : {"A", "B", "C", "D"}) Add(*cursor, {{1, std::string(name)}});
    // ASSERT stops the test if positioning fails, so Delete can never remove a different record.
    ASSERT_TRUE(cursor->SetRecNo(2));
    cursor->Delete();
  }
  fs::remove(folder_ / "People.IDX");
  auto cursor = Open("People");
  EXPECT_EQ(cursor->RecordCount(), 3u);
  EXPECT_EQ(Column(*cursor, 1), (std::vector<std::string>{"A", "C", "D"}));
  EXPECT_EQ(cursor->Table().Indexes().CheckIntegrity(), "");
}

TEST_F(DataTableTest, SecondaryIndexesCanBeAddedAndDropped) {
  directory_->CreateTable("People", PeopleDefinition(), IfExists::Refuse);
  auto cursor = Open("People");
  for (const char* name : {"Paul", "Anne", "Zoé"}) Add(*cursor, {{2, std::string(name)}});
  cursor->Table().AddSecondaryIndex(MakeIndex("FNameIndex", {3}));
  cursor->SetIndexName("FNameIndex");
  EXPECT_EQ(Column(*cursor, 2), (std::vector<std::string>{"Anne", "Paul", "Zoé"}));
  // Index names are compared without regard to case, so "fnameindex" clashes with "FNameIndex".
  EXPECT_EQ(ErrorCodeOf([&] { cursor->Table().AddSecondaryIndex(MakeIndex("fnameindex", {3})); }), VDB_INDEXEXISTS);
  cursor->SetIndexName("");
  cursor->Table().DeleteIndex("FNameIndex");
  EXPECT_EQ(ErrorCodeOf([&] { cursor->SetIndexName("FNameIndex"); }), VDB_INVALIDINDEXNAME);
  // An empty index name cannot be deleted and gives its own code, distinct from an unknown name.
  EXPECT_EQ(ErrorCodeOf([&] { cursor->Table().DeleteIndex(""); }), VDB_INVALIDINDEXDELETE);
}

// While the table is open exclusively, 50 appends leave the .DAT size unchanged until FlushBuffers
// writes the cached pages out.
TEST_F(DataTableTest, AnExclusiveTableWritesItsCachesOnlyWhenFlushed) {
  directory_->CreateTable("People", PeopleDefinition(), IfExists::Refuse);
  auto cursor = Open("People", true);
  const auto sizeBefore = fs::file_size(folder_ / "People.DAT");
  for (int i = 0; i < 50; ++i) Add(*cursor, {{1, std::string("Name") + std::to_string(i)}});
  EXPECT_EQ(fs::file_size(folder_ / "People.DAT"), sizeBefore);
  cursor->FlushBuffers();
  EXPECT_GT(fs::file_size(folder_ / "People.DAT"), sizeBefore);
}

TEST_F(DataTableTest, InMemoryTablesLiveInTheMemoryDirectory) {
  auto memory = session_->OpenDirectory("memory");
  EXPECT_TRUE(memory->InMemory());
  memory->CreateTable("Scratch", PeopleDefinition(), IfExists::Replace);
  // The cursor is built directly on the memory directory's table rather than through the fixture's
  // Open.
  auto cursor = std::make_unique<TDataCursor>(memory->OpenTable("Scratch", false, false), false);
  Add(*cursor, {{1, std::string("Kept")}, {4, std::string("memo text")}});
  EXPECT_EQ(Column(*cursor, 1), (std::vector<std::string>{"Kept"}));
  // Nothing is written under the test folder for a table in the memory directory.
  EXPECT_FALSE(fs::exists(folder_ / "Scratch.DAT"));
  // The cursor is released first, so nothing still refers to the table when DeleteTable removes
  // it.
  cursor.reset();
  memory->DeleteTable("Scratch");
}

TEST_F(DataTableTest, ARequiredMemoIsAcceptedWithAValueAndRefusedWithout) {
  TableDefinition definition = PeopleDefinition();
  definition.data.fields[4].required = true;
  directory_->CreateTable("People", definition, IfExists::Refuse);
  auto cursor = Open("People");
  std::vector<uint8_t> record;
  cursor->InitRecord(record);
  cursor->PutField(record, 1, "Abel");
  // WriteBlob supplies the memo value that satisfies the required flag set on fields[4].
  cursor->WriteBlob(record, 4, {'n', 'o', 't', 'e'});
  cursor->Append(record);
  EXPECT_EQ(cursor->RecordCount(), 1);

  cursor->InitRecord(record);
  cursor->PutField(record, 1, "Bart");
  // Without a memo the append is refused with VDB_REQDERR. The unchanged count shows that the
  // failed append added no record.
  EXPECT_EQ(ErrorCodeOf([&] { cursor->Append(record); }), VDB_REQDERR);
  EXPECT_EQ(cursor->RecordCount(), 1);
}

}  // namespace
}  // namespace vesk::testing
