#pragma once
// A temporary data folder with small tables built from field lists, for the
// engine's object-layer tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/DataCursor.h"
#include "engine/core/DataDirectory.h"
#include "engine/core/DataSession.h"
#include "engine/core/DataTable.h"
#include "tests/support/Definitions.h"
#include "tests/support/TestFolder.h"

namespace vesk::testing {

inline IndexDefinition MakeIndex(const std::string& name, std::vector<uint16_t> fields, bool unique = false,
                                 bool caseInsensitive = false) {
  return IndexOn(name, std::move(fields), {.unique = unique, .caseInsensitive = caseInsensitive});
}

// People(ZIndex autoinc, LName string 20, FName string 20, Age integer, Notes memo),
// primary on ZIndex, LNameIndex case-insensitive on LName, NameIndex on LName;FName.
inline TableDefinition PeopleDefinition() {
  TableDefinition definition;
  definition.data.fields = {MakeField("ZIndex", kTypeInteger, 0, kSubtypeAutoInc), MakeField("LName", kTypeString, 20),
                            MakeField("FName", kTypeString, 20), MakeField("Age", kTypeInteger),
                            MakeField("Notes", kTypeBlob, 0, kSubtypeMemo)};
  IndexDefinition primary = MakeIndex("", {1}, true);
  definition.primary = primary;
  definition.secondaries = {MakeIndex("LNameIndex", {2}, false, true), MakeIndex("NameIndex", {2, 3})};
  return definition;
}

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = FreshTestFolder("vesk-core");
    session_ = std::make_shared<TDataSession>("Test");
    session_->Settings().lockRetryCount = 3;
    session_->Settings().lockWaitTime = 20;
    directory_ = session_->OpenDirectory(folder_.string());
  }
  void TearDown() override {
    directory_.reset();
    session_.reset();
    std::filesystem::remove_all(folder_);
  }

  std::unique_ptr<TDataCursor> Open(const std::string& name, bool exclusive = false) {
    return std::make_unique<TDataCursor>(directory_->OpenTable(name, exclusive, false), false);
  }

  // Appends one record given as (field index, value) pairs.
  void Add(TDataCursor& cursor, std::vector<std::pair<size_t, FieldValue>> values) {
    std::vector<uint8_t> record;
    cursor.InitRecord(record);
    for (auto& [field, value] : values) cursor.PutField(record, field, value);
    cursor.Append(record);
  }

  // The values of one field over the whole cursor, in its order.
  std::vector<std::string> Column(TDataCursor& cursor, size_t field) {
    std::vector<std::string> out;
    std::vector<uint8_t> record;
    for (bool ok = cursor.MoveFirst(); ok; ok = cursor.MoveNext()) {
      cursor.GetCurrent(record);
      FieldValue value = cursor.GetField(record, field);
      out.push_back(IsNull(value) ? "<null>" : FormatValue(value));
    }
    return out;
  }

  std::filesystem::path folder_;
  std::shared_ptr<TDataSession> session_;
  std::shared_ptr<TDataDirectory> directory_;
};

}  // namespace vesk::testing
