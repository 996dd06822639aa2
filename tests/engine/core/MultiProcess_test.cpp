// Locks and change detection between real processes sharing one folder.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "ChildProcess.h"
#include "TableFixture.h"
#include "engine/core/TableRepair.h"
#include "engine/files/EngineError.h"

namespace vesk::testing {
namespace {

// Every test starts with People holding one record, "First". The table lives in folder_, which the
// child processes open by path.
class MultiProcessTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    directory_->CreateTable("People", PeopleDefinition(), IfExists::Refuse);
    auto cursor = Open("People");
    Add(*cursor, {{1, std::string("First")}});
  }
  // Returns the engine error code of a failed open, or 0 if it succeeded. The opened cursor is
  // dropped at once, so nothing stays open afterwards.
  uint16_t OpenError(bool exclusive) {
    try {
      Open("People", exclusive);
    } catch (const EVdbEngineError& error) {
      return error.ErrorCode();
    }
    return 0;
  }
};

// Each block's ChildProcess ends when the block closes. The open after both blocks therefore
// checks that the exclusive lock was released.
TEST_F(MultiProcessTest, ExclusiveOpensConflictAcrossProcesses) {
  {
    ChildProcess child({"open-shared", folder_.string(), "People"});
    ASSERT_TRUE(child.Ready());
    // A shared holder refuses an exclusive open but admits another shared one.
    EXPECT_EQ(OpenError(true), VDB_OSEACCES);
    EXPECT_EQ(OpenError(false), 0);
  }
  {
    ChildProcess child({"open-exclusive", folder_.string(), "People"});
    ASSERT_TRUE(child.Ready());
    // An exclusive holder refuses even a shared open.
    EXPECT_EQ(OpenError(false), VDB_OSEACCES);
  }
  EXPECT_EQ(OpenError(true), 0) << "free again once the other process closed";
}

// VerifyTable is refused with VDB_OSEACCES while another process has the table open shared.
TEST_F(MultiProcessTest, AVerifyOnlyReadsYetNeedsTheTableToItself) {
  ChildProcess child({"open-shared", folder_.string(), "People"});
  ASSERT_TRUE(child.Ready());
  uint16_t code = 0;
  try {
    (void)VerifyTable(directory_, "People", {});
  } catch (const EVdbEngineError& error) {
    code = error.ErrorCode();
  }
  EXPECT_EQ(code, VDB_OSEACCES);
}

TEST_F(MultiProcessTest, EditOfARecordLockedElsewhereFailsAfterTheRetries) {
  // 15 retries at 100 ms each come to about 1500 ms of waiting. The check below asks for at least
  // 1400 ms.
  session_->Settings().lockRetryCount = 15;
  session_->Settings().lockWaitTime = 100;
  ChildProcess child({"hold-first-record", folder_.string(), "People"});
  ASSERT_TRUE(child.Ready());
  auto cursor = Open("People");
  ASSERT_TRUE(cursor->MoveFirst());
  std::vector<uint8_t> shown, record;
  cursor->GetCurrent(shown);
  auto started = std::chrono::steady_clock::now();
  try {
    // The child holds the first record's lock, so Edit must give up with VDB_RECLOCKFAILED after
    // all retries.
    cursor->Edit(shown, record);
    FAIL();
  } catch (const EVdbEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), VDB_RECLOCKFAILED);
  }
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1400));
  // Once the child has finished, the same Edit succeeds. CancelEdit then ends it without posting.
  child.Finish();
  cursor->Edit(shown, record);
  cursor->CancelEdit(record);
}

TEST_F(MultiProcessTest, ChangesOfAnotherProcessAreSeenAtTheNextRead) {
  // Each pass opens a new cursor and has a child append a record with a name of its own. Both
  // detection modes must show the child's row without reopening.
  for (bool strict : {false, true}) {
    SCOPED_TRACE(strict ? "strict change detection" : "stamps only");
    session_->Settings().strictChangeDetection = strict;
    auto cursor = Open("People");
    const std::string name = strict ? "Strict" : "Plain";
    const uint32_t before = cursor->RecordCount();
    ChildProcess child({"append", folder_.string(), "People", name});
    ASSERT_TRUE(child.Ready());
    // The count read after the child's append must already include it.
    EXPECT_EQ(cursor->RecordCount(), before + 1);
    ASSERT_TRUE(cursor->Locate({1}, {name}, {}));
  }
}

TEST_F(MultiProcessTest, ConcurrentWritersLoseNothing) {
  constexpr int kEach = 1000;
  auto cursor = Open("People");
  // The child starts before the parent's loop, so both append at the same time, 1000 records each.
  ChildProcess child({"append", folder_.string(), "People", "Child", std::to_string(kEach)});
  for (int i = 0; i < kEach; ++i) Add(*cursor, {{1, std::string("Parent") + std::to_string(i)}});
  ASSERT_TRUE(child.Ready());
  ASSERT_EQ(child.Finish(), 0);
  // 2 × 1000 appends plus the seeded record give 2001 rows, and the last ID listed must be 2001.
  EXPECT_EQ(cursor->RecordCount(), 2u * kEach + 1);
  std::vector<std::string> ids = Column(*cursor, 0);
  EXPECT_EQ(ids.size(), 2u * kEach + 1);
  EXPECT_EQ(ids.back(), std::to_string(2 * kEach + 1)) << "record IDs are handed out once each";
  // CheckIntegrity returns an empty string when the indexes agree with the data.
  EXPECT_EQ(cursor->Table().Indexes().CheckIntegrity(), "");
}

TEST_F(MultiProcessTest, AppendsOfAnotherProcessKeepRecordIdsUnique) {
  auto cursor = Open("People");
  EXPECT_EQ(cursor->RecordCount(), 1u);
  ChildProcess child({"append", folder_.string(), "People", "Second"});
  ASSERT_TRUE(child.Ready());
  EXPECT_EQ(cursor->RecordCount(), 2u);
  EXPECT_EQ(Column(*cursor, 1), (std::vector<std::string>{"First", "Second"}));
  Add(*cursor, {{1, std::string("Third")}});
  // The parent's "Third" gets ID 3, not 2, so it saw the ID the child used.
  EXPECT_EQ(Column(*cursor, 0), (std::vector<std::string>{"1", "2", "3"})) << "record IDs stay unique";
}

// Several processes writing one table at once, as several copies of the
// program sharing a data folder do: four change records with memos, each
// opening the table for each change as the command-line tool does, while two
// import records in batches. Every change that returned is in the table
// afterwards, every failure is a lock error, and the table verifies clean.
// VESK_STRESS=N multiplies the work (scripts/stress).
TEST_F(MultiProcessTest, SeveralWritersOfOneTableLoseNothing) {
  const char* stress = std::getenv("VESK_STRESS");
  // atoi gives 0 for an unset-looking or non-numeric value, and the max raises that to scale 1.
  const int scale = stress != nullptr ? std::max(1, std::atoi(stress)) : 1;
  constexpr int kWriters = 4;
  constexpr int kImporters = 2;
  // At scale 1 there are 40 rounds per writer and 200 seeded rows.
  const int rounds = 40 * scale;
  const int seeded = 200 * scale;
  struct Case {
    const char* table;
    bool sameRecords;  // all four change records 1 to 10; else each its own
  };
  for (Case c : {Case{"Apart", false}, Case{"Together", true}}) {
    SCOPED_TRACE(c.table);
    directory_->CreateTable(c.table, PeopleDefinition(), IfExists::Refuse);
    {
      auto cursor = Open(c.table);
      auto batch = cursor->Table().BeginBatch();
      // Seeds go in as one batch, each row with a 300-byte memo.
      for (int i = 0; i < seeded; ++i) Add(*cursor, {{1, "Seed" + std::to_string(i)}, {4, std::string(300, 's')}});
    }
    // In "Apart" each of the 4 writers gets 200 / 4 = 50 records, so writer w covers IDs 1 + 50w
    // to 50w + 50. In "Together" all writers use IDs 1 to 10.
    const int each = c.sameRecords ? 10 : seeded / kWriters;
    std::vector<std::unique_ptr<ChildProcess>> children;
    std::vector<std::string> logs;
    // Children 0 to 3 update records and children 4 and 5 import 25 × scale rows. Each child
    // writes its own log file.
    for (int w = 0; w < kWriters + kImporters; ++w) {
      logs.push_back((folder_ / (std::string(c.table) + std::to_string(w) + ".log")).string());
      const std::string name = "W" + std::to_string(w) + "N";
      if (w < kWriters) {
        const int first = c.sameRecords ? 1 : 1 + w * each;
        children.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{
            "update", folder_.string(), c.table, logs.back(), std::to_string(first), std::to_string(each),
            std::to_string(rounds), name}));
      } else {
        children.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{
            "import", folder_.string(), c.table, logs.back(), std::to_string(25 * scale), name}));
      }
    }
    // All six children are started before this loop, so they run concurrently. Each must report
    // ready and exit with 0.
    for (auto& child : children) {
      ASSERT_TRUE(child->Ready());
      EXPECT_EQ(child->Finish(), 0);
    }

    std::map<int32_t, std::vector<std::string>> updates;  // by record ID, in each writer's order
    std::set<std::string> imported;
    int failures = 0;
    for (const std::string& path : logs) {
      std::ifstream log(path);
      // Each log entry is a word and a value: "error" with a code, "new" with an imported name,
      // "missing" with an ID, or otherwise a record ID with the name written to it.
      for (std::string word, value; log >> word >> value;) {
        if (word == "error") {
          ++failures;
          const int code = std::stoi(value);
          EXPECT_TRUE(code == VDB_LOCKTIMEOUT || code == VDB_RECLOCKFAILED) << "failed with " << code;
        } else if (word == "new") {
          imported.insert(value);
        } else {
          ASSERT_NE(word, "missing") << "record " << value << " not found";
          updates[std::stoi(word)].push_back(value);
        }
      }
    }
    // At scale 1, at most 4 × 40 / 10 = 16 lock failures are tolerated.
    EXPECT_LE(failures, kWriters * rounds / 10);
    EXPECT_EQ(imported.size(), size_t{kImporters} * 25 * scale);

    auto cursor = Open(c.table);
    std::vector<uint8_t> record;
    std::set<std::string> names;
    for (bool ok = cursor->MoveFirst(); ok; ok = cursor->MoveNext()) {
      cursor->GetCurrent(record);
      const std::string name = FormatValue(cursor->GetField(record, 1));
      const std::vector<uint8_t> memo = cursor->ReadBlob(record, 4);
      names.insert(name);
      if (name.rfind("Seed", 0) == 0) continue;
      // Seed rows are skipped. Imported rows must carry a 1200-byte tagged memo and updated rows a
      // 600-byte one.
      const size_t length = imported.count(name) != 0 ? 1200 : 600;
      EXPECT_EQ(std::string(memo.begin(), memo.end()), TaggedMemo(name, length)) << "memo of " << name;
      if (imported.count(name) != 0) continue;
      // The logged names for this row are looked up by its record ID (field 0).
      const std::vector<std::string>& mine = updates[std::get<int64_t>(cursor->GetField(record, 0))];
      // When writers share records, the final name only has to be one of those logged for that ID.
      // When a single writer owns the record, it must be that writer's last.
      if (c.sameRecords) {
        EXPECT_NE(std::find(mine.begin(), mine.end(), name), mine.end()) << name << " was not written there";
      } else {
        EXPECT_EQ(name, mine.back()) << "a later change was lost";
      }
    }
    for (const std::string& name : imported) EXPECT_EQ(names.count(name), 1u) << name << " was not kept";
    if (!c.sameRecords) {
      for (const auto& [id, mine] : updates) EXPECT_EQ(names.count(mine.back()), 1u) << mine.back() << " was lost";
    }
    // Updates do not change the count, so it must equal seeded plus imported rows.
    EXPECT_EQ(cursor->RecordCount(), uint32_t(seeded) + imported.size());
    // The cursor is released before VerifyTable, which needs the table to itself.
    cursor.reset();
    EXPECT_TRUE(VerifyTable(directory_, c.table, {}));
  }
}

}  // namespace
}  // namespace vesk::testing
