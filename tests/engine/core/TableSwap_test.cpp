// The swap that puts a maintenance operation's new files in place: nothing
// of its work is left behind in the folder, an interrupted step is finished
// or forgotten by the next open, and leftovers of a live step are left alone.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "TableFixture.h"
#include "engine/core/TableCopy.h"
#include "engine/core/TableOptimize.h"
#include "engine/core/TableRepair.h"
#include "engine/core/TableRestructure.h"
#include "engine/core/TableSwap.h"
#include "engine/files/EngineError.h"
#include "engine/files/OsFile.h"
#include "support/ErrorCode.h"

namespace vesk::testing {
namespace {

constexpr size_t kId = 0, kLName = 1, kFName = 2, kNotes = 4;

// Every record of a table as text, by record ID.
using Contents = std::map<int64_t, std::string>;

// Each test starts from a People table of 40 appended records, 14 of which are then deleted.
class TableSwapTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    directory_->CreateTable("People", PeopleDefinition(), IfExists::Refuse);
    auto cursor = Open("People");
    // (i * 7) % 13 spreads the 40 records over 13 last names (i = 2 gives L1), so names repeat.
    // The notes run from 50 to 1610 bytes, each one letter repeated.
    for (int i = 0; i < 40; ++i) {
      std::vector<uint8_t> record;
      cursor->InitRecord(record);
      cursor->PutField(record, kLName, "L" + std::to_string((i * 7) % 13));
      cursor->PutField(record, kFName, "F" + std::to_string(i));
      const std::string notes(static_cast<size_t>(50 + i * 40), static_cast<char>('a' + i % 26));
      cursor->WriteBlob(record, kNotes, {notes.begin(), notes.end()});
      cursor->Append(record);
    }
    // i / 3 runs from 0 to 13, so there are 14 deletions, each that many steps past the first live
    // record. If the cursor walks in append order, this removes the records appended at i = 0, 2,
    // 4 and so on up to 26.
    for (int i = 0; i < 40; i += 3) {
      ASSERT_TRUE(cursor->MoveFirst());
      cursor->MoveBy(i / 3);
      cursor->Delete();
    }
  }

  // Snapshots are keyed by record ID, so equal snapshots also show that the IDs and blob bytes
  // survived. Null fields read as <null>, so they differ from empty text.
  Contents Read(const std::string& table = "People") {
    Contents contents;
    TDataCursor cursor(directory_->OpenTable(table, false, true), true);
    std::vector<uint8_t> record;
    for (bool ok = cursor.MoveFirst(); ok; ok = cursor.MoveNext()) {
      cursor.GetCurrent(record);
      const std::vector<uint8_t> notes = cursor.ReadBlob(record, kNotes);
      const auto text = [&](size_t field) {
        const FieldValue value = cursor.GetField(record, field);
        return IsNull(value) ? std::string("<null>") : FormatValue(value);
      };
      contents[std::get<int64_t>(cursor.GetField(record, kId))] =
          text(kLName) + "|" + text(kFName) + "|" + std::string(notes.begin(), notes.end());
    }
    return contents;
  }

  // Collects the bare names of regular files only, so any journal, temporary or backup left beside
  // the table shows up in the comparisons.
  std::set<std::string> Files() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      if (entry.is_regular_file()) names.insert(entry.path().filename().string());
    }
    return names;
  }

  // The ofstream is a temporary, so it is closed and its text is on disk before the next
  // statement.
  void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
};

// One replacing operation: a trace label, the action to run on the directory, and the exact file
// set expected once it finishes.
struct Replacing {
  const char* name;
  std::function<void(TableSwapTest&, const std::shared_ptr<TDataDirectory>&)> run;
  std::set<std::string> files;  // what the folder holds afterwards
};

TEST_F(TableSwapTest, ReplacingOperationsLeaveOnlyTheTableAndItsBackups) {
  const std::set<std::string> table = {"People.DAT", "People.IDX", "People.BLB"};
  std::set<std::string> withBackups = table;
  withBackups.insert({"People.DBK", "People.IBK", "People.BBK"});
  // Keeps the same fields, numbered i + 1, and the same indexes, but sets a new description and
  // encryption with a password. The files must be rewritten while the records stay equal.
  const auto sameStructure = [] {
    RestructureRequest request;
    const TableDefinition definition = PeopleDefinition();
    for (size_t i = 0; i < definition.data.fields.size(); ++i) {
      request.fields.push_back({static_cast<uint16_t>(i + 1), definition.data.fields[i]});
    }
    request.primary = definition.primary;
    request.secondaries = definition.secondaries;
    request.description = "changed";
    request.encrypted = true;
    request.password = "secret";
    return request;
  };
  const Replacing cases[] = {
      {"optimise", [](auto&, auto& folder) { OptimizeTable(folder, "People", "NameIndex", false, {}); }, withBackups},
      {"optimise without backup", [](auto&, auto& folder) { OptimizeTable(folder, "People", "", true, {}); }, table},
      {"restructure",
       [&](auto&, auto& folder) { ASSERT_TRUE(RestructureTable(folder, "People", sameStructure(), {}, {})); },
       withBackups},
      {"empty", [](auto&, auto& folder) { folder->OpenTable("People", true, false)->EmptyTable(); }, table},
  };
  // The cases share one table; empty runs last, so the others still have records to carry over.
  for (const Replacing& replacing : cases) {
    SCOPED_TRACE(replacing.name);
    const Contents before = Read();
    replacing.run(*this, directory_);
    EXPECT_EQ(Files(), replacing.files);
    EXPECT_TRUE(VerifyTable(directory_, "People", {}));
    EXPECT_EQ(Read(), std::string(replacing.name) == "empty" ? Contents{} : before);
    // Removing the backups lets each case's file set start from the three table files.
    // std::filesystem::remove just returns false where no backup was made.
    for (const char* backup : {"People.DBK", "People.IBK", "People.BBK"}) std::filesystem::remove(folder_ / backup);
  }
}

TEST_F(TableSwapTest, CopyOverAnExistingTableReplacesItWhole) {
  const Contents people = Read();
  directory_->CreateTable("Other", PeopleDefinition(), IfExists::Refuse);
  {
    auto cursor = Open("Other");
    Add(*cursor, {{kLName, std::string("old")}});
  }
  {
    auto source = directory_->OpenTable("People", false, true);
    CopyTable(source, kPrimarySlot, *directory_, "Other", {});
    // The target is open: it cannot be replaced under its user.
    auto held = directory_->OpenTable("Other", false, true);
    // The refused copy must leave Other as the first copy made it, which the checks after this
    // block confirm.
    EXPECT_EQ(ErrorCodeOf([&] { CopyTable(source, kPrimarySlot, *directory_, "Other", {}); }), VDB_OSEACCES);
  }
  EXPECT_EQ(Read("Other"), people);
  EXPECT_TRUE(VerifyTable(directory_, "Other", {}));
  EXPECT_EQ(Files(),
            (std::set<std::string>{"People.DAT", "People.IDX", "People.BLB", "Other.DAT", "Other.IDX", "Other.BLB"}));
}

TEST_F(TableSwapTest, AnIncompleteJournalIsForgottenWithTheTemporaryFiles) {
  const Contents before = Read();
  {
    auto source = directory_->OpenTable("People", false, true);
    // Makes a full copy under People~0, so the journal written below names files that exist.
    CopyTable(source, kPrimarySlot, *directory_, "People~0", {});
  }
  const std::string journal = "vesk table swap 1\nR\t1\tPeople.DAT\tPeople~0.DAT\t\n";
  for (const char* name : {"People.SWP", "People.SWN"}) {
    SCOPED_TRACE(name);
    WriteFile(name, journal);
    WriteFile("People~7.IDX", "left behind");
    // Opening People must drop the journal and both temporaries while keeping the records
    // unchanged.
    EXPECT_EQ(Read(), before);
    EXPECT_EQ(Files(), (std::set<std::string>{"People.DAT", "People.IDX", "People.BLB"}));
    auto source = directory_->OpenTable("People", false, true);
    // Recreates People~0 so the second journal name starts from the same files.
    CopyTable(source, kPrimarySlot, *directory_, "People~0", {});
  }
}

TEST_F(TableSwapTest, LeftoversOfALiveStepAreLeftAlone) {
  {
    auto source = directory_->OpenTable("People", false, true);
    CopyTable(source, kPrimarySlot, *directory_, "People~3", {});
  }
  WriteFile("People.SWP", "vesk table swap 1\n");
  {
    // Another user of the temporary table and of the journal: neither may go.
    auto temporary = directory_->OpenTable("People~3", true, false);
    const int journal = ::open((folder_ / "People.SWP").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(journal, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(kOpenModeLockOffset);
    lock.l_len = 1;
    // An OFD lock belongs to this open file description and conflicts with other descriptions'
    // locks even within this process, so it blocks the engine as another user would.
    ASSERT_EQ(::fcntl(journal, F_OFD_SETLK, &lock), 0);
    // While the journal is locked, opening People fails with VDB_OSEACCES.
    EXPECT_EQ(ErrorCodeOf([&] { (void)directory_->OpenTable("People", false, true); }), VDB_OSEACCES);
    ::close(journal);
    // Closing the only descriptor released the lock. People~3 still stays because temporary keeps
    // it open.
    EXPECT_NO_THROW((void)directory_->OpenTable("People", false, true));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "People~3.DAT"));
  }
  (void)Read();
  // With temporary closed, this open removes People~3 and the journal.
  EXPECT_EQ(Files(), (std::set<std::string>{"People.DAT", "People.IDX", "People.BLB"}));
}

}  // namespace
}  // namespace vesk::testing
