/*
 * Checks BlobFile, which stores each value as a chain of fixed-size blocks after a 512-byte file
 * header. Tests create the file with BlobFile::Create and open it with a block size. WriteValue
 * takes the old first block and signature plus the new bytes and signature and returns the new
 * first block; ReadValue and FreeChain take a first block and signature. CheckIntegrity, given
 * every live chain, returns an empty string when the file is sound. The tests pin down the bytes
 * on disk, free-list reuse, rejection of bad headers and damaged chains, a random model run, read
 * and write counts under small caches, the header stamp, and two BlobFile objects sharing one
 * file.
 */
#include "engine/files/BlobFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>

#include "engine/files/Coding.h"
#include "engine/files/EngineError.h"
#include "tests/engine/files/CountingFile.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/TestFolder.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Passes every call through to the real file, counting reads and writes.
using testing::CountingFile;

using testing::ErrorCodeOf;

// Bytes depend on both position and seed, so a value read from the wrong chain shows up; seed 1
// starts with 18 and 149.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 131 + seed * 17 + 1) % 251);
  return bytes;
}

// Each test gets a fresh folder and a Memo.BLB holding only the header that BlobFile::Create
// writes.
class BlobFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::FreshTestFolder("vesk_blob");
    file_ = FileList::Instance().Create((dir_ / "Memo.BLB").string(), OpenMode::Shared, false, IfExists::Replace);
    BlobFile::Create(*file_);
  }
  void TearDown() override {
    FileList::Instance().Close(file_);
    fs::remove_all(dir_);
  }

  // Blocks are numbered from 1 after the header, so with 512-byte blocks, block 2 starts at
  // kBlobHeaderSize + 512.
  uint64_t BlockOffset(int32_t number, uint32_t blockSize = 512) const {
    return kBlobHeaderSize + static_cast<uint64_t>(number - 1) * blockSize;
  }
  std::vector<uint8_t> Raw(uint64_t offset, size_t length) {
    std::vector<uint8_t> bytes(length);
    // Shrinks to the bytes actually read, so a read past the end comes back as a shorter vector.
    bytes.resize(file_->ReadAt(offset, bytes.data(), length));
    return bytes;
  }
  void PokeInt32(uint64_t offset, int32_t value) {
    uint8_t bytes[4];
    PutInt32LE(bytes, value);
    file_->WriteAt(offset, bytes, 4);
  }
  std::vector<uint8_t> WholeFile() { return Raw(0, file_->Size()); }
  // Truncating first makes the file exactly the snapshot's length, even if it had grown since.
  void Restore(const std::vector<uint8_t>& bytes) {
    file_->Truncate(0);
    file_->WriteAt(0, bytes.data(), bytes.size());
  }

  fs::path dir_;
  std::shared_ptr<OsFile> file_;
};

TEST_F(BlobFileTest, WritesExactHeaderAndBlockBytes) {
  std::vector<uint8_t> header = Raw(0, 600);
  ASSERT_EQ(header.size(), 512u);
  std::vector<uint8_t> expected(512, 0);
  expected[4] = 5;   // version
  expected[9] = 1;   // next block number
  EXPECT_EQ(header, expected);

  BlobFile blob(file_, 0);
  EXPECT_EQ(blob.BlockSize(), 512u);
  // 494 is 512 minus each block's 18-byte header.
  EXPECT_EQ(blob.DataAreaSize(), 494u);
  // One byte more than a block's data area, so the value needs two blocks.
  const std::vector<uint8_t> value = Pattern(495, 1);
  ASSERT_EQ(blob.WriteValue(0, 0, value, 0x01020304), 1);
  blob.Flush({.sync = true});

  ASSERT_EQ(file_->Size(), 512u + 2 * 512u);
  expected[0] = 1;  // stamp after one header write
  expected[9] = 3;
  EXPECT_EQ(Raw(0, 512), expected);

  // The first 18 bytes of each block are compared whole with these arrays.
  const uint8_t firstHeader[18] = {0, 0, 0, 0, 2, 0, 0, 0, 0xEE, 0x01, 4, 3, 2, 1, 0xEF, 0x01, 0, 0};
  const uint8_t secondHeader[18] = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 4, 3, 2, 1, 0, 0, 0, 0};
  std::vector<uint8_t> first = Raw(BlockOffset(1), 512);
  std::vector<uint8_t> second = Raw(BlockOffset(2), 512);
  EXPECT_TRUE(std::equal(firstHeader, firstHeader + 18, first.begin()));
  EXPECT_TRUE(std::equal(secondHeader, secondHeader + 18, second.begin()));
  // Block 1 holds the first 494 value bytes after its header; block 2 holds the last one, followed
  // by zeros.
  EXPECT_TRUE(std::equal(value.begin(), value.begin() + 494, first.begin() + 18));
  EXPECT_EQ(second[18], value[494]);
  EXPECT_TRUE(std::all_of(second.begin() + 19, second.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(BlobFileTest, FillsBlocksExactlyAtTheDataAreaBoundary) {
  BlobFile blob(file_, 512);
  // 494 bytes fill exactly one block; 495 take two more, blocks 2 and 3.
  const int32_t one = blob.WriteValue(0, 0, Pattern(494, 1), 1);
  EXPECT_EQ(blob.BlockCount(), 1u);
  const int32_t two = blob.WriteValue(0, 0, Pattern(495, 2), 2);
  EXPECT_EQ(blob.BlockCount(), 3u);
  EXPECT_EQ(blob.ReadValue(one, 1), Pattern(494, 1));
  EXPECT_EQ(blob.ReadValue(two, 2), Pattern(495, 2));
  EXPECT_TRUE(blob.ReadValue(0, 7).empty());
  EXPECT_EQ(blob.CheckIntegrity({{one, 1}, {two, 2}}), "");
}

TEST_F(BlobFileTest, EmptyValueFreesItsChainForTheNextValue) {
  BlobFile blob(file_, 512);
  // 1200 bytes need three blocks of 494, since 988 < 1200 <= 1482.
  int32_t first = blob.WriteValue(0, 0, Pattern(1200, 1), 1);
  ASSERT_EQ(blob.BlockCount(), 3u);
  // An empty value returns 0 and frees the chain.
  EXPECT_EQ(blob.WriteValue(first, 1, {}, 2), 0);
  EXPECT_EQ(blob.CheckIntegrity({}), "");  // all three on the free list

  // 1400 bytes also fit in three blocks, all taken from the free list, so the count stays at 3.
  first = blob.WriteValue(0, 0, Pattern(1400, 3), 3);
  EXPECT_EQ(blob.BlockCount(), 3u);
  EXPECT_EQ(blob.ReadValue(first, 3), Pattern(1400, 3));
  EXPECT_EQ(blob.CheckIntegrity({{first, 3}}), "");
}

TEST_F(BlobFileTest, ShorteningFreesTheTailWhichTheNextValueReuses) {
  BlobFile blob(file_, 512);
  const int32_t first = blob.WriteValue(0, 0, Pattern(1200, 1), 1);
  // Shrinking to 100 bytes keeps the first block and frees the other two.
  EXPECT_EQ(blob.WriteValue(first, 1, Pattern(100, 2), 2), first);
  EXPECT_EQ(blob.ReadValue(first, 2), Pattern(100, 2));
  EXPECT_EQ(blob.CheckIntegrity({{first, 2}}), "");

  // 900 bytes need two blocks, the two just freed, so the file stays at 3 blocks.
  const int32_t other = blob.WriteValue(0, 0, Pattern(900, 3), 3);
  EXPECT_NE(other, first);
  EXPECT_EQ(blob.BlockCount(), 3u);
  EXPECT_EQ(blob.ReadValue(other, 3), Pattern(900, 3));
  EXPECT_EQ(blob.CheckIntegrity({{first, 2}, {other, 3}}), "");

  // Growing again reuses the chain in place and appends what is missing.
  EXPECT_EQ(blob.WriteValue(first, 2, Pattern(1000, 4), 4), first);
  // 1000 bytes need three blocks: the one kept plus two appended gives 5.
  EXPECT_EQ(blob.BlockCount(), 5u);
  EXPECT_EQ(blob.CheckIntegrity({{first, 4}, {other, 3}}), "");
}

TEST_F(BlobFileTest, RejectsBadHeadersOnOpen) {
  struct Case {
    const char* name;
    uint64_t offset;
    int32_t value;
    uint64_t fileSize;  // 0 keeps the size
    uint16_t code;
  };
  // A file of 3 blocks, one of them free.
  {
    BlobFile blob(file_, 512);
    // 1400 bytes take blocks 1-3; rewriting the value as 900 bytes keeps two blocks and frees one.
    const int32_t first = blob.WriteValue(0, 0, Pattern(1400, 1), 1);
    blob.WriteValue(first, 1, Pattern(900, 2), 2);
    blob.Flush();
  }
  const std::vector<uint8_t> good = WholeFile();
  // By the case names, offset 4 is the version byte, 5 the first free block and 9 the next block
  // number. With three blocks the next number is 4, so 5 claims a block the file lacks.
  const Case cases[] = {
      {"other version", 4, 4, 0, VDB_OLDVERSION},
      {"first free beyond the blocks", 5, 4, 0, VDB_HEADERCORRUPT},
      {"negative first free", 5, -1, 0, VDB_HEADERCORRUPT},
      {"next block zero", 9, 0, 0, VDB_HEADERCORRUPT},
      {"more blocks than the file holds", 9, 5, 0, VDB_HEADERCORRUPT},
      {"part of a block", 0, 0, 512 + 3 * 512 + 100, VDB_HEADERCORRUPT},
      {"shorter than the header", 0, 0, 300, VDB_HEADERCORRUPT},
      {"unchanged", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restore(good);
    // The version is a single byte, so only that byte is written; the other fields take four.
    if (c.offset == 4) {
      const uint8_t version = static_cast<uint8_t>(c.value);
      file_->WriteAt(4, &version, 1);
    } else if (c.offset != 0) {
      PokeInt32(c.offset, c.value);
    }
    // 512 + 3 * 512 + 100 leaves part of a block at the end; 300 cuts into the header.
    if (c.fileSize != 0) file_->Truncate(c.fileSize);
    EXPECT_EQ(ErrorCodeOf([&] { BlobFile blob(file_, 512); }), c.code);
  }
  // A free block in an empty file.
  Restore(Raw(0, 512));
  file_->Truncate(512);
  PokeInt32(9, 1);
  PokeInt32(5, 1);
  EXPECT_EQ(ErrorCodeOf([&] { BlobFile blob(file_, 512); }), VDB_HEADERCORRUPT);
  // Block size 63 is refused with its own code even on this header, while the 64 used below is
  // accepted.
  EXPECT_EQ(ErrorCodeOf([&] { BlobFile blob(file_, 63); }), VDB_BLOBLIMIT);
}

// Three chains in a file of 64-byte blocks (46 data bytes each):
// A = blocks 1-3, B = block 4, C = blocks 5-9, and a free list 11 -> 10.
class DamagedChainTest : public BlobFileTest {
 protected:
  static constexpr uint32_t kBlockSize = 64;
  void SetUp() override {
    BlobFileTest::SetUp();
    BlobFile blob(file_, kBlockSize);
    // 130 bytes need three blocks of 46, 46 bytes need one, and 200 bytes need five. The 60-byte
    // value takes blocks 10 and 11, which are then freed.
    ASSERT_EQ(blob.WriteValue(0, 0, Pattern(130, 1), 101), 1);
    ASSERT_EQ(blob.WriteValue(0, 0, Pattern(46, 2), 102), 4);
    ASSERT_EQ(blob.WriteValue(0, 0, Pattern(200, 3), 103), 5);
    const int32_t gone = blob.WriteValue(0, 0, Pattern(60, 4), 104);
    blob.FreeChain(gone, 104);
    blob.Flush();
    ASSERT_EQ(blob.CheckIntegrity(chains_), "");
    good_ = WholeFile();
  }
  uint64_t At(int32_t block, uint64_t field) const { return BlockOffset(block, kBlockSize) + field; }

  const std::vector<std::pair<int32_t, int32_t>> chains_ = {{1, 101}, {4, 102}, {5, 103}};
  const std::vector<std::vector<uint8_t>> values_ = {Pattern(130, 1), Pattern(46, 2), Pattern(200, 3)};
  std::vector<uint8_t> good_;
};

TEST_F(DamagedChainTest, ReadsFailWithTheCodeOfTheDamage) {
  struct Case {
    const char* name;
    uint64_t offset;
    int32_t value;
    uint16_t code;
  };
  // Every case damages chain A and reads it back. By the case names, header offset 4 is the
  // next-block link, 10 the signature and 14 the length. A can hold 3 * 46 = 138 bytes, so a
  // length of 200 overruns it.
  const Case cases[] = {
      {"second block of another value", At(2, 10), 999, VDB_KEYORRECDELETED},
      {"first block of another value", At(1, 10), 999, VDB_KEYORRECDELETED},
      {"next beyond the blocks", At(1, 4), 12, VDB_MEMOCORRUPT},
      {"negative next", At(1, 4), -2, VDB_MEMOCORRUPT},
      {"loop to itself", At(2, 4), 2, VDB_MEMOCORRUPT},
      {"loop to the first block", At(2, 4), 1, VDB_MEMOCORRUPT},
      {"chain ends early", At(2, 4), 0, VDB_ENDOFBLOB},
      {"length beyond the chain", At(1, 14), 200, VDB_ENDOFBLOB},
      {"length beyond the file", At(1, 14), 0x7FFFFFFF, VDB_ENDOFBLOB},
      {"negative length", At(1, 14), -5, VDB_MEMOCORRUPT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restore(good_);
    PokeInt32(c.offset, c.value);
    BlobFile blob(file_, kBlockSize);
    EXPECT_EQ(ErrorCodeOf([&] { (void)blob.ReadValue(1, 101); }), c.code);
  }
  Restore(good_);
  BlobFile blob(file_, kBlockSize);
  // First blocks past the 11 in the file, or below zero, are refused as corrupt.
  EXPECT_EQ(ErrorCodeOf([&] { (void)blob.ReadValue(12, 101); }), VDB_MEMOCORRUPT);
  EXPECT_EQ(ErrorCodeOf([&] { (void)blob.ReadValue(-1, 101); }), VDB_MEMOCORRUPT);
}

TEST_F(DamagedChainTest, DamagedChainsAndFreeListsFailWritesWithoutChangingTheFile) {
  struct Case {
    const char* name;
    uint64_t offset;
    int32_t value;
    std::function<void(BlobFile&)> action;
  };
  // Block 3's link set to 1 loops back into A, and 40 points past the file. Block 10's free link
  // set to 11 loops 10 -> 11 -> 10. The 150-byte writes need four blocks, more than the two free
  // ones, so they must use the whole list.
  const Case cases[] = {
      {"free a chain with another signature inside", At(2, 10), 999, [](BlobFile& b) { b.FreeChain(1, 101); }},
      {"free a chain that loops", At(3, 4), 1, [](BlobFile& b) { b.FreeChain(1, 101); }},
      {"free a chain pointing outside", At(3, 4), 40, [](BlobFile& b) { b.FreeChain(1, 101); }},
      {"rewrite a chain with another signature inside", At(3, 10), 7,
       [](BlobFile& b) { b.WriteValue(1, 101, Pattern(10, 9), 200); }},
      {"free list pointing outside", At(11, 4), 40, [](BlobFile& b) { b.WriteValue(0, 0, Pattern(150, 9), 200); }},
      {"free list looping", At(10, 4), 11, [](BlobFile& b) { b.WriteValue(0, 0, Pattern(150, 9), 200); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restore(good_);
    PokeInt32(c.offset, c.value);
    const std::vector<uint8_t> damaged = WholeFile();
    BlobFile blob(file_, kBlockSize);
    EXPECT_EQ(ErrorCodeOf([&] { c.action(blob); }), VDB_MEMOCORRUPT);
    // The flush after the failure must write nothing, so the file still matches the damaged
    // snapshot.
    blob.Flush();
    EXPECT_EQ(WholeFile(), damaged);
  }
}

TEST_F(DamagedChainTest, FlippedHeaderBytesNeverCrashAndAreFound) {
  // 11 blocks times 18 header bytes times 4 masks gives 792 damaged files.
  for (int32_t block = 1; block <= 11; ++block) {
    for (uint64_t byte = 0; byte < kBlockHeaderSize; ++byte) {
      for (uint8_t mask : {0x01, 0x10, 0x80, 0xFF}) {
        SCOPED_TRACE("block " + std::to_string(block) + " byte " + std::to_string(byte));
        Restore(good_);
        uint8_t value = good_[At(block, byte)] ^ mask;
        file_->WriteAt(At(block, byte), &value, 1);
        BlobFile blob(file_, kBlockSize);
        for (const auto& [first, signature] : chains_) {
          // Reads may succeed or fail, but only with these codes.
          const uint16_t code = ErrorCodeOf([&] { (void)blob.ReadValue(first, signature); });
          EXPECT_TRUE(code == 0 || code == VDB_KEYORRECDELETED || code == VDB_ENDOFBLOB || code == VDB_MEMOCORRUPT)
              << code;
        }
        // Every header field of a block in a chain is checked; of a free
        // block only the link.
        const bool checked = block <= 9 || (byte >= 4 && byte < 8);
        if (checked) {
          EXPECT_NE(blob.CheckIntegrity(chains_), "");
        }
      }
    }
  }
}

TEST_F(BlobFileTest, RandomWritesRewritesAndFreesMatchAModel) {
  struct Config {
    uint32_t blockSize;
    uint32_t cacheBytes;
  };
  // Block sizes 64, 100 and 512 run with caches of one block, seven blocks and 64 blocks.
  for (const Config& config : {Config{64, 64}, Config{100, 700}, Config{512, 32768}}) {
    SCOPED_TRACE("block size " + std::to_string(config.blockSize));
    BlobFile::Create(*file_);
    auto blob = std::make_unique<BlobFile>(file_, config.blockSize);
    blob->SetCacheLimits(config.cacheBytes, 8192);
    struct Entry {
      int32_t first = 0;
      int32_t signature = 0;
      std::vector<uint8_t> bytes;
    };
    std::map<int, Entry> model;
    std::mt19937 rng(1234 + config.blockSize);
    int32_t signature = 0;
    const size_t area = config.blockSize - kBlockHeaderSize;
    auto chains = [&] {
      std::vector<std::pair<int32_t, int32_t>> all;
      for (const auto& [key, entry] : model) all.emplace_back(entry.first, entry.signature);
      return all;
    };
    for (int step = 1; step <= 3000; ++step) {
      // 40 keys; ops 0-5 write (60%), ops 6-7 free (20%) and ops 8-9 read back (20%).
      Entry& entry = model[static_cast<int>(rng() % 40)];
      const unsigned op = rng() % 10;
      if (op < 6) {
        const unsigned kind = rng() % 10;
        // Sizes are 0 one time in ten, 1 to 3 data areas seven times in ten, and otherwise up to
        // 25 areas; with 64-byte blocks, an area is 46 bytes.
        const size_t size = kind == 0 ? 0 : kind < 8 ? 1 + rng() % (3 * area) : rng() % (25 * area);
        std::vector<uint8_t> bytes(size);
        for (auto& b : bytes) b = static_cast<uint8_t>(rng());
        // Each write takes a fresh signature, so a read through an outdated chain or signature
        // cannot match.
        entry.first = blob->WriteValue(entry.first, entry.signature, bytes, ++signature);
        entry.signature = signature;
        entry.bytes = std::move(bytes);
        ASSERT_EQ(entry.first == 0, entry.bytes.empty());
      } else if (op < 8) {
        blob->FreeChain(entry.first, entry.signature);
        entry = Entry{};
      } else {
        ASSERT_EQ(blob->ReadValue(entry.first, entry.signature), entry.bytes);
      }
      if (step % 250 == 0) {
        ASSERT_EQ(blob->CheckIntegrity(chains()), "");
        blob->Flush();
        // After a flush, the file is the header plus whole blocks, with no partial block.
        EXPECT_EQ(file_->Size(), kBlobHeaderSize + uint64_t{blob->BlockCount()} * config.blockSize);
        if (step % 500 == 0) {
          // Every 500 steps the flushed file is reopened, so later steps start from disk with an
          // empty cache.
          blob = std::make_unique<BlobFile>(file_, config.blockSize);
          blob->SetCacheLimits(config.cacheBytes, 8192);
        }
      }
    }
    blob->Flush();
    BlobFile reopened(file_, config.blockSize);
    EXPECT_EQ(reopened.CheckIntegrity(chains()), "");
    for (const auto& [key, entry] : model) ASSERT_EQ(reopened.ReadValue(entry.first, entry.signature), entry.bytes);
  }
}

TEST_F(BlobFileTest, ValueLargerThanTheCacheIsWrittenAndReadInRuns) {
  auto counting = std::make_shared<CountingFile>(file_);
  const std::vector<uint8_t> value = Pattern(100 * 494, 5);
  {
    BlobFile blob(counting, 512);
    // The cache holds 8 blocks, far fewer than the 100 the value needs.
    blob.SetCacheLimits(8 * 512, 8192);
    ASSERT_EQ(blob.WriteValue(0, 0, value, 9), 1);
    blob.Flush();
    // Eviction and flush write whole runs of 8 blocks, then the header.
    EXPECT_LE(counting->writes, 100 / 8 + 2);
    EXPECT_EQ(blob.ReadValue(1, 9), value);
  }
  counting->reads = 0;
  BlobFile blob(counting, 512);  // one read for the header
  blob.SetCacheLimits(8 * 512, 8192);
  EXPECT_EQ(blob.ReadValue(1, 9), value);
  // The first block alone, then read-ahead runs as long as the cache.
  EXPECT_LE(counting->reads, 1 + 1 + 99 / 8 + 1);
  EXPECT_EQ(blob.CheckIntegrity({{1, 9}}), "");

  // With the default cache (64 blocks of 512 bytes) a 10-block value comes
  // back in two reads: its first block, then the other nine at once.
  counting->reads = 0;
  BlobFile fresh(counting, 512);
  counting->reads = 0;
  const int32_t small = fresh.WriteValue(0, 0, Pattern(10 * 494, 6), 10);
  fresh.Flush();
  fresh.DropCache();
  // Resetting after DropCache counts only the read below.
  counting->reads = 0;
  EXPECT_EQ(fresh.ReadValue(small, 10), Pattern(10 * 494, 6));
  EXPECT_EQ(counting->reads, 2);
}

TEST_F(BlobFileTest, HeaderIsWrittenWhenChangedOrForcedWithANewStamp) {
  auto counting = std::make_shared<CountingFile>(file_);
  BlobFile blob(counting, 512);
  // The stamp is the file's first 32-bit little-endian field.
  auto stamp = [&] { return GetInt32LE(Raw(0, 4).data()); };
  blob.Flush();
  // Nothing has changed, so the flush writes nothing and the stamp stays at 0.
  EXPECT_EQ(counting->writes, 0);
  EXPECT_EQ(stamp(), 0);
  blob.Flush({.header = true, .sync = true});
  EXPECT_EQ(stamp(), 1);
  const int32_t first = blob.WriteValue(0, 0, Pattern(10, 1), 1);
  blob.Flush();
  EXPECT_EQ(stamp(), 2);
  // A rewrite in place changes no counter but must still be seen by others.
  blob.WriteValue(first, 1, Pattern(10, 2), 2);
  blob.Flush();
  EXPECT_EQ(stamp(), 3);
  counting->writes = 0;
  blob.Flush();
  EXPECT_EQ(counting->writes, 0);
}

TEST_F(BlobFileTest, CheckForChangesDropsBlocksChangedByAnotherWriter) {
  BlobFile writer(file_, 512);
  const int32_t first = writer.WriteValue(0, 0, Pattern(700, 1), 1);
  writer.Flush();

  // A second BlobFile on the same file; its read caches both blocks of the value.
  BlobFile reader(file_, 512);
  EXPECT_FALSE(reader.CheckForChanges());
  EXPECT_EQ(reader.ReadValue(first, 1), Pattern(700, 1));

  EXPECT_FALSE(writer.CheckForChanges());
  // 1200 bytes keep the first block and append a third.
  EXPECT_EQ(writer.WriteValue(first, 1, Pattern(1200, 2), 2), first);
  writer.Flush();

  EXPECT_EQ(ErrorCodeOf([&] { (void)reader.ReadValue(first, 2); }), VDB_KEYORRECDELETED);  // stale cache
  // CheckForChanges reports the writer's flush once and rereads the header, which now counts 3
  // blocks; a second call finds nothing new.
  EXPECT_TRUE(reader.CheckForChanges());
  EXPECT_EQ(reader.BlockCount(), 3u);
  EXPECT_EQ(reader.ReadValue(first, 2), Pattern(1200, 2));
  EXPECT_FALSE(reader.CheckForChanges());
}

TEST_F(BlobFileTest, ClearEmptiesTheFile) {
  BlobFile blob(file_, 512);
  blob.WriteValue(0, 0, Pattern(2000, 1), 1);
  blob.Flush();
  blob.Clear();
  EXPECT_EQ(file_->Size(), 512u);
  EXPECT_EQ(blob.BlockCount(), 0u);
  // Stamp 2 comes from one header write for the flush after the write and one for Clear.
  EXPECT_EQ(GetInt32LE(Raw(0, 4).data()), 2);
  EXPECT_EQ(blob.WriteValue(0, 0, Pattern(10, 2), 2), 1);
  blob.Flush();
  BlobFile reopened(file_, 512);
  EXPECT_EQ(reopened.ReadValue(1, 2), Pattern(10, 2));
  EXPECT_EQ(reopened.CheckIntegrity({{1, 2}}), "");
}

}  // namespace
}  // namespace vesk
