/*
 * Tests the fault injection hooks around file operations: counting each kind of operation, failing
 * one chosen operation with the usual engine error, and stopping at one, with or without losing
 * what was not synced. Each test works in a folder named after the process id, emptied on set up
 * and removed on tear down after any armed fault is disarmed. A shared helper writes a synced
 * "old!" and then unsynced changes, so every stopping point leaves contents the tests can tell
 * apart.
 */
#include "engine/files/FaultInjection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/files/OsFile.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/FaultWalk.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

class FaultInjectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("vesk-fault-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    path_ = (folder_ / "T.DAT").string();
  }
  void TearDown() override {
    // Disarming first keeps a fault armed by one test from carrying over into the next.
    FaultInjection::Disarm();
    fs::remove_all(folder_);
  }

  std::string Contents() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Writes "old!" and syncs it, then overwrites it and appends, unsynced.
  void WriteSyncedThenUnsynced() const {
    auto file = FileList::Instance().Create(path_, OpenMode::Shared, false, true);
    file->WriteAt(0, "old!", 4);
    file->Sync();
    file->WriteAt(0, "new", 3);
    file->WriteAt(4, "tail", 4);
    // After the two writes the file reads "new!tail"; cutting it to 6 leaves "new!ta", the
    // contents a stop at the folder sync expects.
    file->Truncate(6);
    FileList::Instance().Close(file);
  }

  fs::path folder_;
  std::string path_;
};

TEST_F(FaultInjectionTest, CountsEachKindOfOperation) {
  const auto counts = testing::CountFileOperations([this] {
    WriteSyncedThenUnsynced();
    FileList::Instance().Rename(path_, path_ + ".B", false);
    FileList::Instance().Remove(path_ + ".B", false);
    SyncFolder(folder_.string());
  });
  // The create empties the new file: one truncate more.
  EXPECT_EQ(counts, (testing::FileOperationCounts{3, 1, 2, 1, 2}));
}

TEST_F(FaultInjectionTest, AFailedOperationRaisesTheUsualErrorAndTheNextOneWorks) {
  FaultInjection::Arm(FaultPoint{FileOperation::Write, 2}, FaultEffect::Fail);
  auto file = FileList::Instance().Create(path_, OpenMode::Shared, false, true);
  file->WriteAt(0, "a", 1);
  // Write 2 is the second write, so "a" lands, "b" fails with VDB_WRITEERR, and the later "c" at
  // the same offset lands, leaving "ac".
  EXPECT_EQ(testing::ErrorCodeOf([&] { file->WriteAt(1, "b", 1); }), VDB_WRITEERR);
  file->WriteAt(1, "c", 1);
  FileList::Instance().Close(file);
  EXPECT_EQ(Contents(), "ac");
}

TEST_F(FaultInjectionTest, AStopLeavesWhatWasWrittenAndALossTakesBackWhatWasNotSynced) {
  struct Case {
    FaultEffect effect;
    std::string left;
  };
  // Stopped at the sync of the folder: every write and the truncate are done.
  for (const Case& c : {Case{FaultEffect::Stop, std::string("new!ta")},
                        Case{FaultEffect::StopLosingUnsynced, std::string("old!")}}) {
    // The body runs under RunInChild and the file is read back once it has ended: with Stop every
    // write stands, with StopLosingUnsynced only the synced "old!" remains.
    const auto end = testing::RunInChild(
        [this] {
          WriteSyncedThenUnsynced();
          SyncFolder(folder_.string());
        },
        FaultPoint{FileOperation::Sync, 2}, c.effect);
    EXPECT_EQ(end, testing::ChildEnd::Stopped);
    EXPECT_EQ(Contents(), c.left);
  }
}

TEST_F(FaultInjectionTest, AWalkStopsBeforeEveryOperationInTurn) {
  std::vector<std::string> seen;
  // The first function removes the file, the second is the body being walked, and the third
  // records the file's contents at each stop.
  testing::WalkEveryStop([this] { fs::remove(path_); }, [this] { WriteSyncedThenUnsynced(); },
                         [&](const FaultPoint&) { seen.push_back(Contents()); });
  // Before writes 1-3, truncates 1-2 (the create empties the file it made,
  // then the cut to 6), then the sync.
  EXPECT_EQ(seen, (std::vector<std::string>{"", "old!", "new!", "", "new!tail", "old!"}));
}

}  // namespace
}  // namespace vesk
