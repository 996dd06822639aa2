#pragma once
// A folder on disk of the running test's own, so that tests running side by
// side (several test programs, several processes) never meet in one folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace vesk::testing {

// <temp>/<prefix>-<process id>-<test name>, made empty: whatever an earlier
// run left there is removed first. The test removes it when it is done.
inline std::filesystem::path FreshTestFolder(const std::string& prefix) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      (prefix + "-" + std::to_string(::getpid()) + (test != nullptr ? std::string("-") + test->name() : ""));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace vesk::testing
