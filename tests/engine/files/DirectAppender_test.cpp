#include "engine/files/DirectAppender.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/TestFolder.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Pattern(size_t length, uint8_t seed) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>((i * 131 + seed) >> 3);
  return bytes;
}

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct AppendCase {
  const char* name;
  size_t offset;                // where the appended run starts; the bytes before are the file's own
  std::vector<size_t> pieces;   // lengths of the successive appends
  bool placed = false;          // each piece's address lies as its place in the file, modulo a block
};

// Whatever the run's start and the lengths appended, the file ends up as its
// first bytes followed by every byte appended, in order. The file's first
// bytes are changed through the cache while the run is written, as a table's
// header is: no block written past the cache may bring back the old ones.
TEST(DirectAppenderTest, AppendsEveryByteAfterTheFilesOwnAndNeverWritesBeforeTheRun) {
  const fs::path dir = testing::FreshTestFolder("vesk_direct");
  const std::vector<AppendCase> cases = {
      {"inside the first block, with a last incomplete block", 100, {5000, 1, 4095, 300000}},
      {"on a block boundary, whole blocks only", 8192, {4096, 8192}},
      {"one append larger than the staging buffer", 1384, {DirectAppender::kStagingBytes * 2 + 77}},
      {"pieces that end exactly where the staging buffer fills", 4096, {DirectAppender::kStagingBytes - 4096, 4096, 1}},
      {"nothing appended", 333, {}},
      {"pieces placed as the file lies, written from where they are",
       36991,
       {5000, 1384 * 3030, 4095, 1, 300000},
       true},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / "Table.DAT";
    const std::vector<uint8_t> header = Pattern(c.offset, 7);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(header.data()), header.size());
    auto file = FileList::Instance().Open(path.string(), OpenMode::Exclusive, false, false);
    std::vector<uint8_t> expected = header;
    {
      auto appender = DirectAppender::Open(*file, c.offset);
      if (appender == nullptr) {
        FileList::Instance().Close(file);
        fs::remove_all(dir);
        GTEST_SKIP() << "the temporary folder keeps its files in memory or refuses direct writes";
      }
      uint8_t seed = 1;
      for (size_t length : c.pieces) {
        const std::vector<uint8_t> piece = Pattern(length, seed++);
        std::vector<uint8_t> room(length + 2 * DirectAppender::kBlockBytes);
        const uint8_t* bytes = piece.data();
        if (c.placed) {
          const auto address = reinterpret_cast<uintptr_t>(room.data());
          uint8_t* start = room.data() + (DirectAppender::kBlockBytes - address % DirectAppender::kBlockBytes) +
                           expected.size() % DirectAppender::kBlockBytes;
          std::copy(piece.begin(), piece.end(), start);
          bytes = start;
        }
        appender->Append(bytes, piece.size());
        expected.insert(expected.end(), piece.begin(), piece.end());
        if (c.offset > 0) {
          const uint8_t changed = seed;
          file->WriteAt(0, &changed, 1);
          expected[0] = changed;
        }
      }
      appender->Finish();
    }
    FileList::Instance().Close(file);
    EXPECT_EQ(ReadAll(path), expected);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vesk
