#include "engine/files/DataFileScan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "engine/files/Coding.h"
#include "engine/files/EngineError.h"
#include "engine/files/RecordCodec.h"
#include "tests/engine/files/CountingFile.h"
#include "tests/support/TestFolder.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using testing::CountingFile;

// A table of one 90-character text (record size 101) with `flushed` records
// on disk, opened through a file that counts its reads.
class DataFileScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::FreshTestFolder("vesk_datafilescan");
    path_ = (dir_ / "Scan.DAT").string();
    auto file = FileList::Instance().Create(path_, OpenMode::Shared, false, IfExists::Replace);
    DataFileParams params;
    FieldDefinition text;
    text.name = "Text";
    text.type = kTypeString;
    text.size = 90;
    params.fields = {text};
    DataFile::Create(*file, params);
    FileList::Instance().Close(file);
    file_ = FileList::Instance().Open(path_, OpenMode::Shared, false, false);
    counting_ = std::make_shared<CountingFile>(file_);
    data_ = std::make_unique<DataFile>(counting_);
  }
  void TearDown() override {
    data_.reset();
    FileList::Instance().Close(file_);
    fs::remove_all(dir_);
  }
  uint32_t Append(const std::string& text) {
    const uint32_t number = data_->AllocateSlot(true);
    Write(number, text);
    return number;
  }
  void Write(uint32_t number, const std::string& text) {
    std::vector<uint8_t> slot(data_->RecordSize(), 0);
    SetSlotRecordId(slot.data(), data_->TakeNextRecordId());
    PutFieldValue(data_->Fields()[0], slot.data(), text, {}, "Scan");
    data_->WriteRecord(number, slot.data());
  }

  fs::path dir_;
  std::string path_;
  std::shared_ptr<OsFile> file_;
  std::shared_ptr<CountingFile> counting_;
  std::unique_ptr<DataFile> data_;
};

TEST_F(DataFileScanTest, SeesUnflushedChangesAndReadsOnlyTheChunksItTouches) {
  for (int i = 1; i <= 300; ++i) Append("row " + std::to_string(i));
  data_->Flush();
  data_->DropCache();
  // Not yet written: a modification, a deletion and appends past the file's end.
  Write(50, "changed");
  for (int i = 301; i <= 305; ++i) Append("row " + std::to_string(i));
  data_->FreeSlot(51, true);

  DataFileScan scan(*data_, 10 * data_->RecordSize());
  std::vector<uint8_t> expected(data_->RecordSize());
  for (uint32_t n = 1; n <= data_->SlotCount(); ++n) {
    data_->ReadRecord(n, expected.data());
    const uint8_t* slot = scan.Slot(n);
    ASSERT_EQ(std::memcmp(slot, expected.data(), expected.size()), 0) << "slot " << n;
  }
  std::vector<uint8_t> copy(scan.Slot(50), scan.Slot(50) + data_->RecordSize());
  EXPECT_EQ(GetFieldValue(data_->Fields()[0], copy.data()), FieldValue("changed"));
  EXPECT_TRUE(SlotIsDeleted(scan.Slot(51)));

  DataFileScan sparse(*data_, 10 * data_->RecordSize());
  counting_->reads = 0;
  for (uint32_t n : {3u, 5u, 12u, 13u, 200u, 209u, 210u}) (void)sparse.Slot(n);
  EXPECT_EQ(counting_->reads, 4) << "chunks from 3, 13, 200 and 210";
  counting_->reads = 0;
  (void)sparse.Slot(250, 252);
  (void)sparse.Slot(252);
  (void)sparse.Slot(253);
  EXPECT_EQ(counting_->reads, 2) << "a chunk ends where it is asked to";
  EXPECT_THROW((void)sparse.Slot(data_->SlotCount() + 1), EVdbEngineError);
  EXPECT_THROW((void)sparse.Slot(0), EVdbEngineError);
}

// Straight on the file, which the data file maps: a first pass over a part
// of the file copies it, later ones read it in place (long reads once the
// part's pages are mapped); either way slots must read as the table holds them.
TEST_F(DataFileScanTest, MappedSlotsReadAsTheTableHoldsThem) {
  auto expectScanMatchesReads = [](DataFile& data) {
    DataFileScan scan(data, 8 * data.RecordSize());
    std::vector<uint8_t> expected(data.RecordSize());
    for (uint32_t n = 1; n <= data.SlotCount(); ++n) {
      data.ReadRecord(n, expected.data());
      ASSERT_EQ(std::memcmp(scan.Slot(n), expected.data(), expected.size()), 0) << "slot " << n;
    }
  };
  data_ = std::make_unique<DataFile>(file_);
  for (int i = 1; i <= 30; ++i) Append("row " + std::to_string(i));
  data_->Flush();
  // A stored active slot whose bytes 1-4 are not its number reads as its own.
  const uint8_t wrongNumber[4] = {9, 9, 9, 9};
  file_->WriteAt(data_->DataStart() + 6 * data_->RecordSize() + 1, wrongNumber, sizeof wrongNumber);
  ASSERT_NE(data_->MappedSlots(1, 30), nullptr);
  expectScanMatchesReads(*data_);
  EXPECT_EQ(GetUInt32LE(DataFileScan(*data_).Slot(7) + 1), 7u);

  // Unflushed: a modification, appends past the file's end, a deletion.
  Write(20, "changed");
  for (int i = 31; i <= 33; ++i) Append("row " + std::to_string(i));
  data_->FreeSlot(21, true);
  EXPECT_EQ(data_->MappedSlots(1, 20), nullptr) << "slot 20 is changed";
  expectScanMatchesReads(*data_);
  DataFileScan scan(*data_);
  EXPECT_EQ(GetFieldValue(data_->Fields()[0], scan.Slot(20)), FieldValue("changed"));
  EXPECT_TRUE(SlotIsDeleted(scan.Slot(21)));
  EXPECT_EQ(GetFieldValue(data_->Fields()[0], scan.Slot(33)), FieldValue("row 33"));
  EXPECT_EQ(Append("reused"), 21u);
  data_->Flush();

  // Another writer of the file appends after this reader mapped it.
  DataFile reader(file_);
  expectScanMatchesReads(reader);
  for (int i = 34; i <= 300; ++i) Append("row " + std::to_string(i));
  data_->Flush();
  EXPECT_TRUE(reader.CheckForChanges());
  EXPECT_EQ(reader.SlotCount(), 300u);
  expectScanMatchesReads(reader);
  expectScanMatchesReads(reader);
  EXPECT_EQ(GetFieldValue(reader.Fields()[0], DataFileScan(reader).Slot(300)), FieldValue("row 300"));

  // Emptied and filled again, shorter than before: a scan kept from before
  // reads the new records.
  expectScanMatchesReads(*data_);
  DataFileScan kept(*data_);
  ASSERT_NE(data_->MappedSlots(1, 300), nullptr);
  (void)kept.Slot(1);
  data_->Clear();
  for (int i = 1; i <= 5; ++i) Append("new " + std::to_string(i));
  data_->Flush();
  EXPECT_EQ(GetFieldValue(data_->Fields()[0], kept.Slot(2)), FieldValue("new 2"));
  EXPECT_THROW((void)kept.Slot(6), EVdbEngineError);
  expectScanMatchesReads(*data_);
  expectScanMatchesReads(*data_);

  // A long read is taken in place as well.
  for (int i = 6; i <= 2000; ++i) Append("new " + std::to_string(i));
  data_->Flush();
  auto longScanMatchesReads = [&] {
    DataFileScan scan(*data_);
    std::vector<uint8_t> expected(data_->RecordSize());
    for (uint32_t n = 1; n <= data_->SlotCount(); ++n) {
      data_->ReadRecord(n, expected.data());
      ASSERT_EQ(std::memcmp(scan.Slot(n), expected.data(), expected.size()), 0) << "slot " << n;
    }
  };
  ASSERT_NE(data_->MappedSlots(1, 2000), nullptr);
  longScanMatchesReads();
}

}  // namespace
}  // namespace vesk
