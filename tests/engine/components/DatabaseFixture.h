#pragma once
// A fresh temporary data folder opened as the database "VESK", for tests of
// the data sets over engine tables. Derived fixtures close their data sets
// before DatabaseTest::TearDown.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/components/VdbDatabase.h"

namespace vesk::testing {

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("vesk-data-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    database_.SetDatabaseName("VESK");
    database_.SetDirectory(folder_.string());
    database_.Open();
  }
  void TearDown() override {
    database_.Close();
    std::filesystem::remove_all(folder_);
  }

  std::filesystem::path folder_;
  TVdbDatabase database_;
};

}  // namespace vesk::testing
