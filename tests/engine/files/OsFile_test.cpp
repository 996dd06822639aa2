#include "engine/files/OsFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/files/EngineError.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/TestFolder.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// A forked process that runs the given steps on command, one at a time, and
// reports each step's result (an engine error's code when it throws). State
// captured by reference lives on in the child's copy of the memory. Fork it
// before the parent opens the file: a descriptor inherited through fork shares
// its open file description, and with it its locks.
class ChildProcess {
 public:
  explicit ChildProcess(std::vector<std::function<int()>> steps) {
    int commands[2];
    int reports[2];
    if (::pipe(commands) != 0 || ::pipe(reports) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::close(commands[1]);
      ::close(reports[0]);
      uint8_t step;
      while (::read(commands[0], &step, 1) == 1) {
        int result;
        try {
          result = steps.at(step)();
        } catch (const EVdbEngineError& error) {
          result = error.ErrorCode();
        } catch (...) {
          result = -1;
        }
        if (::write(reports[1], &result, sizeof result) != sizeof result) break;
      }
      ::_exit(0);
    }
    ::close(commands[0]);
    ::close(reports[1]);
    commands_ = commands[1];
    reports_ = reports[0];
  }

  int Run(uint8_t step) {
    int result = -2;
    if (::write(commands_, &step, 1) != 1 || ::read(reports_, &result, sizeof result) != sizeof result) return -2;
    return result;
  }

  // Ends the child; its files close and their locks go with them.
  void Finish() {
    if (pid_ <= 0) return;
    ::close(commands_);
    ::close(reports_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
  }
  ~ChildProcess() { Finish(); }

 private:
  pid_t pid_ = 0;
  int commands_ = -1;
  int reports_ = -1;
};

using testing::ErrorCodeOf;

class OsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::FreshTestFolder("vesk_osfile");
    path_ = NewTable("Table.DAT");
  }
  void TearDown() override {
    for (auto& file : open_) FileList::Instance().Close(file);
    open_.clear();
    fs::remove_all(dir_);
  }

  std::string NewTable(const std::string& name) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path) << "content";
    return path;
  }
  std::shared_ptr<OsFile> Open(OpenMode mode, const std::string& path = {}) {
    auto file = FileList::Instance().Open(path.empty() ? path_ : path, mode, false, false);
    open_.push_back(file);
    return file;
  }
  void Close(const std::shared_ptr<OsFile>& file) {
    FileList::Instance().Close(file);
    open_.erase(std::find(open_.begin(), open_.end(), file));
  }

  fs::path dir_;
  std::string path_;
  std::vector<std::shared_ptr<OsFile>> open_;
};

TEST_F(OsFileTest, SharedOpensInOneProcessShareOneHandle) {
  auto first = Open(OpenMode::Shared);
  auto second = Open(OpenMode::Shared, (dir_ / "." / "Table.DAT").string());
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->TableName(), "Table");
  char text[7];
  ASSERT_EQ(second->ReadAt(0, text, sizeof text), sizeof text);
  EXPECT_EQ(std::string(text, sizeof text), "content");
  // The handle stays open until its last use is closed.
  Close(first);
  EXPECT_EQ(ErrorCodeOf([&] { Open(OpenMode::Exclusive); }), VDB_OSEACCES);
  first.reset();
  Close(second);
  second.reset();
  EXPECT_EQ(ErrorCodeOf([&] { Open(OpenMode::Exclusive); }), 0);
}

TEST_F(OsFileTest, ExclusiveOpenConflictsWithAnyOtherOpenInTheProcess) {
  struct Case {
    OpenMode first;
    OpenMode second;
    uint16_t code;
  };
  const Case cases[] = {
      {OpenMode::Shared, OpenMode::Shared, 0},
      {OpenMode::Shared, OpenMode::Exclusive, VDB_OSEACCES},
      {OpenMode::Exclusive, OpenMode::Shared, VDB_OSEACCES},
      {OpenMode::Exclusive, OpenMode::Exclusive, VDB_OSEACCES},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = NewTable("Case" + std::to_string(++n) + ".DAT");
    Open(c.first, path);
    EXPECT_EQ(ErrorCodeOf([&] { Open(c.second, path); }), c.code);
  }
  EXPECT_EQ(ErrorCodeOf([&] { Open(OpenMode::Shared, (dir_ / "Missing.DAT").string()); }), VDB_OSENOENT);
}

TEST_F(OsFileTest, ExclusiveOpenConflictsWithAnOpenInAnotherProcess) {
  struct Case {
    const char* name;
    OpenMode child;
    OpenMode parent;
    uint16_t code;
  };
  const Case cases[] = {
      {"shared child, exclusive parent", OpenMode::Shared, OpenMode::Exclusive, VDB_OSEACCES},
      {"exclusive child, shared parent", OpenMode::Exclusive, OpenMode::Shared, VDB_OSEACCES},
      {"exclusive child, exclusive parent", OpenMode::Exclusive, OpenMode::Exclusive, VDB_OSEACCES},
      {"shared child, shared parent", OpenMode::Shared, OpenMode::Shared, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = NewTable("Case" + std::to_string(++n) + ".DAT");
    std::shared_ptr<OsFile> held;
    ChildProcess child({[&] {
      held = FileList::Instance().Open(path, c.child, false, false);
      return 0;
    }});
    ASSERT_EQ(child.Run(0), 0);
    EXPECT_EQ(ErrorCodeOf([&] { Open(c.parent, path); }), c.code);
    child.Finish();
    // The child's open ended with the child.
    if (c.code != 0) {
      EXPECT_EQ(ErrorCodeOf([&] { Open(OpenMode::Exclusive, path); }), 0);
    }
  }
}

TEST_F(OsFileTest, OpenInThisProcessBlocksAnExclusiveOpenInAnother) {
  for (OpenMode parentMode : {OpenMode::Shared, OpenMode::Exclusive}) {
    const std::string path = NewTable(parentMode == OpenMode::Shared ? "Shared.DAT" : "Exclusive.DAT");
    std::shared_ptr<OsFile> held;
    ChildProcess child({
        [&] {
          held = FileList::Instance().Open(path, OpenMode::Exclusive, false, false);
          return 0;
        },
        [&] {
          held = FileList::Instance().Open(path, OpenMode::Shared, false, false);
          return 0;
        },
    });
    Open(parentMode, path);
    EXPECT_EQ(child.Run(0), VDB_OSEACCES);
    EXPECT_EQ(child.Run(1), parentMode == OpenMode::Shared ? 0 : VDB_OSEACCES);
  }
}

TEST_F(OsFileTest, ByteLocksConflictAcrossProcessesAndSurviveClosingAnotherDescriptor) {
  constexpr uint64_t kByte = 0xFFFFFF00ull;
  std::shared_ptr<OsFile> childFile;
  ChildProcess child({
      [&] {
        childFile = FileList::Instance().Open(path_, OpenMode::Shared, false, false);
        return 0;
      },
      [&] { return childFile->TryLock(kByte, 1, true) ? 1 : 0; },
      [&] { return childFile->TryLock(kByte, 1, false) ? 1 : 0; },
      [&] { return childFile->TryLock(kByte + 1, 1, true) ? 1 : 0; },
      [&] {
        childFile->Unlock(kByte, 1);
        return 1;
      },
  });
  ASSERT_EQ(child.Run(0), 0);
  auto file = Open(OpenMode::Shared);
  ASSERT_TRUE(file->TryLock(kByte, 1, true));

  // Closing another descriptor of the same file, as any library might, does
  // not release the lock of this one.
  int other = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ::close(other);

  EXPECT_EQ(child.Run(1), 0);  // exclusive lock refused
  EXPECT_EQ(child.Run(2), 0);  // shared lock refused too
  EXPECT_EQ(child.Run(3), 1);  // the neighbouring byte is free

  file->Unlock(kByte, 1);
  EXPECT_EQ(child.Run(2), 1);                      // now the child reads...
  EXPECT_FALSE(file->TryLock(kByte, 1, true));     // ...and holds off a writer
  EXPECT_TRUE(file->TryLock(kByte, 1, false));     // but not another reader
  file->Unlock(kByte, 1);
  EXPECT_EQ(child.Run(4), 1);
  EXPECT_TRUE(file->TryLock(kByte, 1, true));
}

// A table made anew under an old one's name starts empty whatever the old
// file's size, with the old file's permissions, and a second name of the
// old file names the new, empty one as well.
TEST_F(OsFileTest, CreatingOverAnOldFileEmptiesItAndKeepsItsPermissionsAndOtherNames) {
  struct Case {
    const char* name;
    uintmax_t size;
    bool secondName;
  };
  const Case cases[] = {
      {"small", 7, false},
      {"large", uintmax_t{96} << 20, false},
      {"large, with a second name", uintmax_t{96} << 20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / "Old.DAT";
    const fs::path second = dir_ / "Second.DAT";
    fs::remove(path);
    fs::remove(second);
    std::ofstream(path) << "content";
    fs::resize_file(path, c.size);  // sparse: large in size, not on the disk
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    if (c.secondName) fs::create_hard_link(path, second);
    auto file = FileList::Instance().Create(path.string(), OpenMode::Exclusive, false, IfExists::Replace);
    file->WriteAt(0, "new", 3);
    FileList::Instance().Close(file);
    EXPECT_EQ(fs::file_size(path), 3u);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    if (c.secondName) EXPECT_TRUE(fs::equivalent(path, second));
  }
}

TEST_F(OsFileTest, FindsFilesWithoutRegardToCase) {
  std::ofstream(dir_ / "GADDRESS.dat") << "x";
  EXPECT_EQ(FindFileNoCase(dir_.string(), "GAddress.DAT"), (dir_ / "GADDRESS.dat").string());
  EXPECT_EQ(FindFileNoCase(dir_.string(), "GADDRESS.dat"), (dir_ / "GADDRESS.dat").string());
  EXPECT_EQ(FindFileNoCase(dir_.string(), "GAddress.IDX"), "");
  EXPECT_EQ(FindFileNoCase((dir_ / "missing").string(), "GAddress.DAT"), "");
}

}  // namespace
}  // namespace vesk
