#pragma once
// A fresh temporary data folder opened as the database "VESK", for tests of
// the data sets over engine tables. Derived fixtures close their data sets
// before DatabaseTest::TearDown.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/components/VdbDatabase.h"
#include "tests/support/TestFolder.h"

namespace vesk::testing {

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = FreshTestFolder("vesk-data");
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
