// A change that its writer left cut short (the mark in the data file's
// header still set): the next writer, or the next open, puts the table
// right from its record slots.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ChildProcess.h"
#include "TableFixture.h"
#include "engine/core/TableRepair.h"

namespace vesk::testing {
namespace {

class InterruptedChangeTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    directory_->CreateTable("People", PeopleDefinition(), IfExists::Refuse);
    auto cursor = Open("People");
    for (int i = 1; i <= 20; ++i) {
      Add(*cursor, {{1, "Name" + std::to_string(i)}, {4, TaggedMemo("memo" + std::to_string(i), 100 * i)}});
    }
  }
  std::string PathOf(const char* extension) { return (folder_ / ("People" + std::string(extension))).string(); }
  std::vector<char> Read(const char* extension) {
    std::ifstream in(PathOf(extension), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void Write(const char* extension, const std::vector<char>& bytes) {
    std::ofstream(PathOf(extension), std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
  }
};

// The files as a writer leaves them when it stops after writing a new
// record's memo and slot, before the indexes and the data file's header:
// the slot lies past the count the header gives, no index knows it.
TEST_F(InterruptedChangeTest, ARecordWrittenBeforeItsIndexesAndHeaderIsKept) {
  const std::vector<char> header = Read(".DAT");
  const std::vector<char> indexes = Read(".IDX");
  {
    auto cursor = Open("People");
    Add(*cursor, {{1, std::string("Cut")}, {4, TaggedMemo("cut", 1500)}});
  }
  std::vector<char> data = Read(".DAT");
  std::copy_n(header.begin(), 127, data.begin());
  data[111] = 1;  // the change under way
  Write(".DAT", data);
  Write(".IDX", indexes);

  for (bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive ? "opened exclusively" : "opened shared");
    if (exclusive) {
      Write(".DAT", data);
      Write(".IDX", indexes);
    }
    {
      auto cursor = Open("People", exclusive);
      EXPECT_EQ(cursor->RecordCount(), 21u);
      ASSERT_TRUE(cursor->Locate({1}, {std::string("Cut")}, {}));
      std::vector<uint8_t> record;
      cursor->GetCurrent(record);
      const std::vector<uint8_t> memo = cursor->ReadBlob(record, 4);
      EXPECT_EQ(std::string(memo.begin(), memo.end()), TaggedMemo("cut", 1500));
      Add(*cursor, {{1, std::string("After")}});
      EXPECT_EQ(Column(*cursor, 0).back(), "22") << "record IDs go on after the kept record's";
    }
    EXPECT_TRUE(VerifyTable(directory_, "People", {}));
  }
}

// A writer that stopped after the mark, before anything else: the table is
// as it was, and a reader that opens it meanwhile reads it so.
TEST_F(InterruptedChangeTest, AMarkAloneChangesNothing) {
  std::vector<char> data = Read(".DAT");
  data[111] = 1;
  Write(".DAT", data);
  {
    TDataCursor reader(directory_->OpenTable("People", false, true), true);
    EXPECT_EQ(reader.RecordCount(), 20u);
  }
  EXPECT_FALSE(VerifyTable(directory_, "People", {})) << "verify tells of the change cut short";
  {
    auto cursor = Open("People");
    EXPECT_EQ(Column(*cursor, 1).size(), 20u);
  }
  EXPECT_TRUE(VerifyTable(directory_, "People", {}));
}

}  // namespace
}  // namespace vesk::testing
