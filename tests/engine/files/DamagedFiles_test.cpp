// Damaged bytes found by the file fuzz targets (fuzz/): each case rebuilds
// the damage in code and checks that the engine answers with an engine error
// or a sound value, never undefined behaviour.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/files/BlobFile.h"
#include "engine/files/Coding.h"
#include "engine/files/DataFile.h"
#include "engine/files/EngineError.h"
#include "engine/files/IndexFile.h"
#include "engine/files/OsFile.h"
#include "tests/support/ErrorCode.h"

namespace vesk {
namespace {

using testing::ErrorCodeOf;

constexpr uint32_t kBlockSize = 512;
constexpr uint64_t kTotalLengthInBlock = 14;
constexpr uint64_t kNextPageInIndexHeader = 9;

class DamagedFilesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (auto& file : files_) {
      const std::string path = file->Path();
      FileList::Instance().Close(file);
      FileList::Instance().Remove(path, true);
    }
  }
  // A new in-memory file.
  std::shared_ptr<OsFile> NewFile(const std::string& path) {
    files_.push_back(FileList::Instance().Create(path, OpenMode::Shared, true, IfExists::Replace));
    return files_.back();
  }
  static void PokeInt32(OsFile& file, uint64_t offset, int32_t value) {
    uint8_t bytes[4];
    PutInt32LE(bytes, value);
    file.WriteAt(offset, bytes, 4);
  }
  static uint64_t BlockOffset(int32_t number) { return kBlobHeaderSize + uint64_t(number - 1) * kBlockSize; }

  std::vector<std::shared_ptr<OsFile>> files_;
};

TEST_F(DamagedFilesTest, ABlobChainWhoseFirstBlockStoresLengthZeroReadsEmpty) {
  auto file = NewFile("Damaged.BLB");
  BlobFile::Create(*file);
  int32_t first = 0;
  {
    BlobFile blobs(file, kBlockSize);
    first = blobs.WriteValue(0, 0, std::vector<uint8_t>(1200, 0x5A), 7);
    blobs.Flush({.header = true});
  }
  PokeInt32(*file, BlockOffset(first) + kTotalLengthInBlock, 0);
  BlobFile reopened(file, kBlockSize);
  std::vector<uint8_t> value{1};
  EXPECT_EQ(ErrorCodeOf([&] { value = reopened.ReadValue(first, 7); }), 0);
  EXPECT_TRUE(value.empty());
}

TEST_F(DamagedFilesTest, AnIndexHeaderCountingPagesPastTheEndOfTheFileFailsTheIntegrityCheck) {
  DataFileParams params;
  FieldDefinition id;
  id.name = "ID";
  id.type = kTypeInteger;
  params.fields = {id};
  LayoutFields(params, "Damaged");
  IndexDefinition primary;
  primary.fieldNumbers = {1};
  primary.fieldDescending = {false};
  primary.unique = true;
  PrepareIndexDefinition(primary, true, params.fields, "Damaged");
  auto file = NewFile("Damaged.IDX");
  IndexFile::Create(*file, primary, {}, {});
  EXPECT_EQ(IndexFile(file, params.fields, TableLocale{}).CheckIntegrity(), "");

  // A header claiming two billion pages made the check allocate gigabytes.
  for (int32_t nextPage : {2, 2000000000}) {
    PokeInt32(*file, kNextPageInIndexHeader, nextPage);
    IndexFile damaged(file, params.fields, TableLocale{});
    EXPECT_NE(damaged.CheckIntegrity().find("past the end of the file"), std::string::npos) << nextPage;
  }
}

TEST_F(DamagedFilesTest, EmptyReadsAndWritesOfAnInMemoryFileNeedNoBuffer) {
  // A data file header with no fields reads its (empty) definitions with no buffer.
  auto file = NewFile("Damaged.DAT");
  file->WriteAt(0, nullptr, 0);
  EXPECT_EQ(file->Size(), 0u);
  file->WriteAt(0, "abc", 3);
  EXPECT_EQ(file->ReadAt(1, nullptr, 0), 0u);
}

}  // namespace
}  // namespace vesk
