// A writer stopped at any write, truncate or sync of a change, or cut off by
// a power cut there: the table opens, verifies clean, and holds each record
// as it was before the change or as the change made it, memos included.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>

#include "ChildProcess.h"
#include "TableFixture.h"
#include "engine/core/TableRepair.h"
#include "tests/support/FaultWalk.h"
#include "engine/files/FaultInjection.h"

namespace vesk::testing {
namespace {

// One record as the test compares it: every field as text, memo whole.
using Row = std::vector<std::string>;
using Rows = std::map<int64_t, Row>;  // by record ID

constexpr int kRecords = 12;

Row RowOf(TDataCursor& cursor, std::vector<uint8_t>& record) {
  Row row;
  for (size_t field = 0; field < cursor.Fields().size(); ++field) {
    if (cursor.Fields()[field].IsBlob()) {
      const std::vector<uint8_t> memo = cursor.ReadBlob(record, field);
      row.emplace_back(memo.begin(), memo.end());
    } else {
      const FieldValue value = cursor.GetField(record, field);
      row.push_back(IsNull(value) ? "<null>" : FormatValue(value));
    }
  }
  return row;
}

class InterruptedWriteTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    work_ = folder_ / "work";
    start_ = folder_ / "start";
    std::filesystem::create_directories(start_);
    auto directory = session_->OpenDirectory(start_.string());
    directory->CreateTable("People", PeopleDefinition(), IfExists::Refuse);
    {
      TDataCursor cursor(directory->OpenTable("People", false, false), false);
      for (int i = 1; i <= kRecords; ++i) {
        // Memos of one, two and three blocks.
        std::vector<uint8_t> record;
        cursor.InitRecord(record);
        cursor.PutField(record, 1, "Name" + std::to_string(i));
        cursor.PutField(record, 3, int64_t{i});
        cursor.PutField(record, 4, TaggedMemo("memo" + std::to_string(i), 300 * (i % 3 + 1)));
        cursor.Append(record);
      }
      // A freed chain and a free slot, so that changes take blocks and slots from the free lists.
      ASSERT_TRUE(cursor.GotoRecordId(kRecords));
      cursor.Delete();
      cursor.FlushBuffers();
    }
    before_ = ReadAll(start_);
  }

  void Prepare() {
    std::filesystem::remove_all(work_);
    std::filesystem::copy(start_, work_);
  }

  // Every record of the folder's table, opened for writing as the program
  // opens it (which puts right a change cut short).
  Rows ReadAll(const std::filesystem::path& folder) {
    auto session = std::make_shared<TDataSession>("Check");
    TDataCursor cursor(session->OpenDirectory(folder.string())->OpenTable("People", false, false), true);
    Rows rows;
    std::vector<uint8_t> record;
    for (bool ok = cursor.MoveFirst(); ok; ok = cursor.MoveNext()) {
      cursor.GetCurrent(record);
      Row row = RowOf(cursor, record);
      rows[std::stoll(row[0])] = row;
    }
    return rows;
  }

  // Runs `change` (on the work folder, in a child, then a flush that syncs
  // it) to its end once for the state it leaves, then stopped before each of
  // its file operations, and cut off there as by a power cut: each time the
  // table opens, verifies clean, and each record is as before or as after.
  void Walk(const std::function<void(TDataCursor&)>& change) {
    auto work = [&] {
      auto session = std::make_shared<TDataSession>("Writer");
      TDataCursor cursor(session->OpenDirectory(work_.string())->OpenTable("People", false, false), false);
      change(cursor);
      cursor.FlushBuffers();
    };
    Prepare();
    ASSERT_EQ(RunInChild(work, std::nullopt, FaultEffect::Stop), ChildEnd::Finished);
    const Rows after = ReadAll(work_);
    ASSERT_NE(after, before_);

    auto check = [&](const FaultPoint&) {
      Rows found;
      ASSERT_NO_THROW(found = ReadAll(work_)) << "the table does not open";
      for (const auto& [id, row] : found) {
        const bool old = before_.count(id) != 0 && before_.at(id) == row;
        const bool fresh = after.count(id) != 0 && after.at(id) == row;
        EXPECT_TRUE(old || fresh) << "record " << id << " is neither as before nor as after";
      }
      for (const auto& [id, row] : before_) {
        EXPECT_TRUE(found.count(id) != 0 || after.count(id) == 0) << "record " << id << " went";
      }
      auto session = std::make_shared<TDataSession>("Verify");
      EXPECT_TRUE(VerifyTable(session->OpenDirectory(work_.string()), "People", {}));
    };
    Prepare();
    const FileOperationCounts counts = CountFileOperations(work);
    std::cout << "[ points   ] " << counts[0] << " writes, " << counts[4] << " syncs\n";
    EXPECT_GE(counts[0], 5u);
    EXPECT_GE(counts[4], 5u) << "the flush syncs the change in steps";
    for (FaultEffect effect : {FaultEffect::Stop, FaultEffect::StopLosingUnsynced}) {
      WalkEveryStop([&] { Prepare(); }, work, check, effect);
    }
  }

  std::filesystem::path work_;
  std::filesystem::path start_;
  Rows before_;
};

TEST_F(InterruptedWriteTest, AppendingARecordWithAMemo) {
  Walk([](TDataCursor& cursor) {
    std::vector<uint8_t> record;
    cursor.InitRecord(record);
    cursor.PutField(record, 1, std::string("Added"));
    cursor.PutField(record, 4, TaggedMemo("added", 1100));
    cursor.Append(record);
  });
}

TEST_F(InterruptedWriteTest, UpdatingARecordAndItsMemo) {
  Walk([](TDataCursor& cursor) {
    if (!cursor.GotoRecordId(3)) throw std::runtime_error("no record 3");
    std::vector<uint8_t> shown, record;
    cursor.GetCurrent(shown);
    cursor.Edit(shown, record);
    cursor.PutField(record, 1, std::string("Changed"));
    cursor.PutField(record, 4, TaggedMemo("changed", 700));
    cursor.Post(record);
  });
}

TEST_F(InterruptedWriteTest, DeletingARecord) {
  Walk([](TDataCursor& cursor) {
    if (!cursor.GotoRecordId(5)) throw std::runtime_error("no record 5");
    cursor.Delete();
  });
}

TEST_F(InterruptedWriteTest, ImportingThirtyRows) {
  Walk([](TDataCursor& cursor) {
    auto batch = cursor.Table().BeginBatch();
    std::vector<uint8_t> record;
    for (int i = 0; i < 30; ++i) {
      cursor.InitRecord(record);
      cursor.PutField(record, 1, "Row" + std::to_string(i));
      cursor.PutField(record, 4, TaggedMemo("row" + std::to_string(i), 200 + 40 * i));
      cursor.Append(record);
    }
    batch.Commit();
  });
}

}  // namespace
}  // namespace vesk::testing
