// Locks and change detection between real processes sharing one folder.

#include <gtest/gtest.h>

#include <chrono>

#include "ChildProcess.h"
#include "TableFixture.h"
#include "engine/files/EngineError.h"

namespace vesk::testing {
namespace {

class MultiProcessTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    directory_->CreateTable("People", PeopleDefinition(), IfExists::Refuse);
    auto cursor = Open("People");
    Add(*cursor, {{1, std::string("First")}});
  }
  uint16_t OpenError(bool exclusive) {
    try {
      Open("People", exclusive);
    } catch (const EVdbEngineError& error) {
      return error.ErrorCode();
    }
    return 0;
  }
};

TEST_F(MultiProcessTest, ExclusiveOpensConflictAcrossProcesses) {
  {
    ChildProcess child({"open-shared", folder_.string(), "People"});
    ASSERT_TRUE(child.Ready());
    EXPECT_EQ(OpenError(true), VDB_OSEACCES);
    EXPECT_EQ(OpenError(false), 0);
  }
  {
    ChildProcess child({"open-exclusive", folder_.string(), "People"});
    ASSERT_TRUE(child.Ready());
    EXPECT_EQ(OpenError(false), VDB_OSEACCES);
  }
  EXPECT_EQ(OpenError(true), 0) << "free again once the other process closed";
}

TEST_F(MultiProcessTest, EditOfARecordLockedElsewhereFailsAfterTheRetries) {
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
    cursor->Edit(shown, record);
    FAIL();
  } catch (const EVdbEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), VDB_RECLOCKFAILED);
  }
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1400));
  child.Finish();
  cursor->Edit(shown, record);
  cursor->CancelEdit(record);
}

TEST_F(MultiProcessTest, ChangesOfAnotherProcessAreSeenAtTheNextRead) {
  for (bool strict : {false, true}) {
    SCOPED_TRACE(strict ? "strict change detection" : "stamps only");
    session_->Settings().strictChangeDetection = strict;
    auto cursor = Open("People");
    const std::string name = strict ? "Strict" : "Plain";
    const uint32_t before = cursor->RecordCount();
    ChildProcess child({"append", folder_.string(), "People", name});
    ASSERT_TRUE(child.Ready());
    EXPECT_EQ(cursor->RecordCount(), before + 1);
    ASSERT_TRUE(cursor->Locate({1}, {name}, {}));
  }
}

TEST_F(MultiProcessTest, ConcurrentWritersLoseNothing) {
  constexpr int kEach = 1000;
  auto cursor = Open("People");
  ChildProcess child({"append", folder_.string(), "People", "Child", std::to_string(kEach)});
  for (int i = 0; i < kEach; ++i) Add(*cursor, {{1, std::string("Parent") + std::to_string(i)}});
  ASSERT_TRUE(child.Ready());
  ASSERT_EQ(child.Finish(), 0);
  EXPECT_EQ(cursor->RecordCount(), 2u * kEach + 1);
  std::vector<std::string> ids = Column(*cursor, 0);
  EXPECT_EQ(ids.size(), 2u * kEach + 1);
  EXPECT_EQ(ids.back(), std::to_string(2 * kEach + 1)) << "record IDs are handed out once each";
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
  EXPECT_EQ(Column(*cursor, 0), (std::vector<std::string>{"1", "2", "3"})) << "record IDs stay unique";
}

}  // namespace
}  // namespace vesk::testing
