#include "engine/files/DirectReader.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/support/TestFolder.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Pattern(size_t length) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>((i * 131 + i / 4096) >> 3);
  return bytes;
}

// A pass reads the file in runs that start and end anywhere in a block, up
// to and past its end, as a copy reads slots after a header of any length:
// from the disk (the cache dropped) or from the cache, the bytes are the
// file's, and the last run is short.
TEST(DirectReaderTest, ReadsRunsOfTheFileWhetherTheCacheHoldsThemOrNot) {
  const fs::path dir = testing::FreshTestFolder("vesk_direct_reader");
  const fs::path path = dir / "Table.DAT";
  const std::vector<uint8_t> bytes = Pattern(3 * 1024 * 1024 + 1234);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto file = FileList::Instance().Open(path.string(), OpenMode::Exclusive, false, false);
  struct Pass {
    const char* name;
    bool cached;
    size_t first;
    size_t run;
  };
  const Pass passes[] = {
      {"from the disk, runs longer than a block", false, 36991, 100003},
      {"from the disk, runs shorter than a block", false, 5, 1384},
      {"from the disk, whole blocks", false, 4096, 65536},
      {"from the cache", true, 36991, 100003},
  };
  for (const Pass& pass : passes) {
    SCOPED_TRACE(pass.name);
    file->Sync();
    if (pass.cached) {
      std::vector<uint8_t> all(bytes.size());
      ASSERT_EQ(file->ReadAt(0, all.data(), all.size()), bytes.size());
    } else {
      ASSERT_EQ(::posix_fadvise(file->Descriptor(), 0, 0, POSIX_FADV_DONTNEED), 0);
    }
    auto reader = DirectReader::Open(*file);
    if (reader == nullptr) {
      FileList::Instance().Close(file);
      fs::remove_all(dir);
      GTEST_SKIP() << "the temporary folder keeps its files in memory or refuses direct reads";
    }
    std::vector<uint8_t> run(pass.run);
    for (size_t offset = pass.first; offset <= bytes.size(); offset += pass.run) {
      const size_t expected = std::min(pass.run, bytes.size() - offset);
      ASSERT_EQ(reader->ReadAt(offset, run.data(), pass.run), expected) << offset;
      ASSERT_TRUE(std::equal(run.begin(), run.begin() + expected, bytes.begin() + offset)) << offset;
    }
  }
  FileList::Instance().Close(file);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vesk
