#pragma once
// A test of vdb commands in a fresh folder of its own, removed afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/support/TestFolder.h"
#include "tools/vdb/VdbCommands.h"

namespace vesk {

class VdbFolderTest : public ::testing::Test {
 protected:
  // `prefix` begins the folder's name.
  explicit VdbFolderTest(std::string prefix) : prefix_(std::move(prefix)) {}
  void SetUp() override { folder_ = testing::FreshTestFolder(prefix_); }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // What `command` printed.
  static std::string Run(void (*command)(const VdbArgs&, std::ostream&), VdbArgs args) {
    std::ostringstream out;
    command(args, out);
    return out.str();
  }
  std::string Dir() const { return folder_.string(); }
  // A file of the source tree (schemas, demo data).
  static std::string Source(const std::string& relative) { return std::string(VESK_SOURCE_DIR) + "/" + relative; }

  std::filesystem::path folder_;

 private:
  std::string prefix_;
};

}  // namespace vesk
