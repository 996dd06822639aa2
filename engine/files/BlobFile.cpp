#include "engine/files/BlobFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "engine/files/BlobBlockCache.h"
#include "engine/files/Coding.h"
#include "engine/files/EngineError.h"
#include "engine/files/TableCipher.h"

// Header of the BLOB file (512 bytes at offset 0, little-endian):
//
//   offset  size  meaning
//   0       4     int32 update stamp, incremented on every header write
//   4       1     format version, always 5
//   5       4     int32 first free block (head of the free chain), 0 = none
//   9       4     int32 next block number = blocks in the file + 1
//   13      1     header-changed flag of the writer; written 0, ignored when read
//   14      498   zero
//
// Block n (n >= 1) lies at 512 + (n - 1) * block size; its layout is in
// BlobBlock.cpp. Every value is a doubly linked chain of blocks; free blocks
// form a singly linked list through their next pointers. In an encrypted
// table the header is encrypted as unit 0 and block n as unit n
// (TableCipher.h), each whole (the smallest block, 64 bytes, is four cipher
// blocks).

namespace vesk {
namespace {

constexpr size_t kStampOffset = 0;
constexpr size_t kVersionOffset = 4;
constexpr size_t kFirstFreeOffset = 5;
constexpr size_t kNextBlockOffset = 9;
constexpr size_t kChangedFlagOffset = 13;
constexpr size_t kHeaderUsedBytes = 14;
static_assert(kHeaderUsedBytes <= kBlobHeaderSize);
constexpr uint8_t kBlobFormatVersion = 5;
constexpr uint32_t kDefaultBlockSize = 512;
// The used-bytes field of a block is 16 bits wide.
constexpr uint32_t kMaxBlobBlockSize = kBlockHeaderSize + 0xFFFF;
// Session defaults of the cache: 32,768 bytes, at most 8,192 blocks.
constexpr uint32_t kDefaultCacheBytes = 32768;
constexpr uint32_t kDefaultCacheCount = 8192;
constexpr uint32_t kReadAheadBytes = 32768;  // taken in by a read of values in block order
static_assert(kMinBlobBlockSize >= kMinCipherUnitSize);

struct BlobHeader {
  int32_t updateStamp = 0;
  uint8_t version = kBlobFormatVersion;
  int32_t firstFree = 0;
  int32_t nextBlock = 1;
};

void WriteHeaderBytes(OsFile& file, const BlobHeader& header, TableCipher* cipher) {
  std::array<uint8_t, kBlobHeaderSize> bytes{};
  PutInt32LE(bytes.data() + kStampOffset, header.updateStamp);
  bytes[kVersionOffset] = header.version;
  PutInt32LE(bytes.data() + kFirstFreeOffset, header.firstFree);
  PutInt32LE(bytes.data() + kNextBlockOffset, header.nextBlock);
  bytes[kChangedFlagOffset] = 0;
  if (cipher != nullptr) cipher->Encrypt(CipherUnit::BlobBlock, 0, bytes.data(), bytes.size());
  file.WriteAt(0, bytes.data(), bytes.size());
}

// Reads and validates the header against the file's length: 12035 for another
// version, 8961 for counters that do not fit the file.
BlobHeader ReadHeader(OsFile& file, uint32_t blockSize, TableCipher* cipher) {
  std::array<uint8_t, kBlobHeaderSize> bytes{};
  if (file.ReadAt(0, bytes.data(), bytes.size()) != bytes.size()) ThrowTableError(VDB_HEADERCORRUPT, file.TableName());
  if (cipher != nullptr) cipher->Decrypt(CipherUnit::BlobBlock, 0, bytes.data(), bytes.size());
  BlobHeader header;
  header.updateStamp = GetInt32LE(bytes.data() + kStampOffset);
  header.version = bytes[kVersionOffset];
  header.firstFree = GetInt32LE(bytes.data() + kFirstFreeOffset);
  header.nextBlock = GetInt32LE(bytes.data() + kNextBlockOffset);
  if (header.version != kBlobFormatVersion) ThrowTableError(VDB_OLDVERSION, file.TableName());

  const int64_t blockCount = int64_t{header.nextBlock} - 1;
  if (blockCount < 0 || header.firstFree < 0 || header.firstFree > blockCount) {
    ThrowTableError(VDB_HEADERCORRUPT, file.TableName());
  }
  // Blocks beyond the counted ones may be left by a writer stopped between
  // writing blocks and writing the header; they are reused by later appends.
  const uint64_t blockBytes = file.Size() - kBlobHeaderSize;
  if (blockBytes % blockSize != 0 || blockBytes / blockSize < static_cast<uint64_t>(blockCount)) {
    ThrowTableError(VDB_HEADERCORRUPT, file.TableName());
  }
  return header;
}

size_t DefaultCacheBlocks(uint32_t blockSize) {
  return std::min(kDefaultCacheBytes / blockSize, kDefaultCacheCount);
}

}  // namespace

struct BlobFile::State {
  State(OsFile& file, uint32_t size, std::shared_ptr<TableCipher> c)
      : cipher(std::move(c)), blockSize(size), dataArea(size - kBlockHeaderSize),
        cache(file, size, DefaultCacheBlocks(size), cipher.get()) {}

  std::shared_ptr<TableCipher> cipher;
  uint32_t blockSize;
  uint32_t dataArea;
  BlobHeader header;
  bool headerChanged = false;
  BlobBlockCache cache;
  // Loop detection: a block is visited in the current walk when its mark
  // equals the walk's epoch.
  std::vector<uint32_t> marks;
  uint32_t epoch = 0;
  std::vector<int32_t> chain;  // block numbers of the chain being rewritten or freed
  int32_t afterLastRead = 0;   // the block after the last one ReadValue read

  int32_t BlockCount() const { return header.nextBlock - 1; }
  uint32_t BlocksFor(uint64_t bytes) const { return static_cast<uint32_t>((bytes + dataArea - 1) / dataArea); }

  void StartWalk() {
    if (++epoch == 0) {
      std::fill(marks.begin(), marks.end(), 0u);
      epoch = 1;
    }
  }
  // Marks an in-range block visited; false when it already was in this walk.
  bool Visit(int32_t number) {
    if (marks.size() <= static_cast<size_t>(number)) marks.resize(static_cast<size_t>(BlockCount()) + 1, 0u);
    if (marks[number] == epoch) return false;
    marks[number] = epoch;
    return true;
  }
  bool Visitable(int32_t number) { return number > 0 && number <= BlockCount() && Visit(number); }

  // Appends the chain at `first` to `chain`, checking every pointer, loop and
  // signature on the way (8963). Part of the walk begun by StartWalk.
  void CollectChain(int32_t first, int32_t signature, const std::string& table) {
    size_t expected = 1;
    for (int32_t number = first; number != 0;) {
      if (!Visitable(number)) ThrowTableError(VDB_MEMOCORRUPT, table);
      const uint32_t ahead = expected > chain.size() ? static_cast<uint32_t>(expected - chain.size()) : 1;
      const BlobBlock& block = cache.Get(number, ahead, BlockCount());
      if (block.Signature() != signature) ThrowTableError(VDB_MEMOCORRUPT, table);
      if (chain.empty()) expected = BlocksFor(static_cast<uint64_t>(std::max(block.TotalLength(), 0)));
      chain.push_back(number);
      number = block.Next();
    }
  }

  // Grows `chain` to `count` blocks, from the free list first, then appended
  // at the end. The header's counters change only once every block is found.
  void TakeBlocks(size_t count, const std::string& table) {
    int32_t freeHead = header.firstFree;
    int32_t nextBlock = header.nextBlock;
    while (chain.size() < count) {
      if (freeHead != 0) {
        if (!Visitable(freeHead)) ThrowTableError(VDB_MEMOCORRUPT, table);
        chain.push_back(freeHead);
        freeHead = cache.Get(freeHead, 1, BlockCount()).Next();
      } else {
        if (nextBlock == std::numeric_limits<int32_t>::max()) ThrowTableError(VDB_ENDOFBLOB, table);
        chain.push_back(nextBlock++);
      }
    }
    header.firstFree = freeHead;
    header.nextBlock = nextBlock;
  }

  // Pushes chain[from], chain[from + 1], ... onto the free list.
  void FreeFrom(size_t from) {
    for (size_t i = from; i < chain.size(); ++i) {
      cache.Get(chain[i], 1, BlockCount()).SetNext(header.firstFree);
      header.firstFree = chain[i];
    }
  }

  void WriteHeader(OsFile& file) {
    header.updateStamp = static_cast<int32_t>(static_cast<uint32_t>(header.updateStamp) + 1);
    WriteHeaderBytes(file, header, cipher.get());
    headerChanged = false;
  }
};

void BlobFile::Create(OsFile& file, const std::shared_ptr<TableCipher>& cipher) {
  file.Truncate(0);
  WriteHeaderBytes(file, BlobHeader{}, cipher.get());
}

BlobFile::BlobFile(std::shared_ptr<OsFile> file, uint32_t blockSize, std::shared_ptr<TableCipher> cipher)
    : file_(std::move(file)) {
  if (blockSize == 0) blockSize = kDefaultBlockSize;
  if (blockSize < kMinBlobBlockSize || blockSize > kMaxBlobBlockSize) ThrowTableError(VDB_BLOBLIMIT, file_->TableName());
  state_ = std::make_unique<State>(*file_, blockSize, std::move(cipher));
  state_->header = ReadHeader(*file_, blockSize, state_->cipher.get());
}

// Unflushed changes are not written here: the table flushes before it closes.
BlobFile::~BlobFile() = default;

uint32_t BlobFile::BlockSize() const { return state_->blockSize; }
uint32_t BlobFile::DataAreaSize() const { return state_->dataArea; }
uint32_t BlobFile::BlockCount() const { return static_cast<uint32_t>(state_->BlockCount()); }

std::vector<uint8_t> BlobFile::ReadValue(int32_t firstBlock, int32_t signature) {
  if (firstBlock == 0) return {};
  State& s = *state_;
  const std::string& table = file_->TableName();
  if (firstBlock < 0 || firstBlock > s.BlockCount()) ThrowTableError(VDB_MEMOCORRUPT, table);

  // Values read in the order of their blocks (a copy, a result's memos)
  // take the blocks that follow in with the first: one read for many.
  const uint32_t readAhead = std::max<uint32_t>(1, kReadAheadBytes / s.blockSize);
  const bool inOrder = firstBlock >= s.afterLastRead && firstBlock - s.afterLastRead < int64_t{readAhead};
  const BlobBlock& first = s.cache.Get(firstBlock, inOrder ? readAhead : 1, s.BlockCount());
  s.afterLastRead = firstBlock + 1;
  if (first.Signature() != signature) ThrowTableError(VDB_KEYORRECDELETED, table);
  const int32_t total = first.TotalLength();
  if (total < 0) ThrowTableError(VDB_MEMOCORRUPT, table);
  if (total == 0) return {};  // a damaged length: nothing to copy, not even from the first block
  // No chain is longer than the file: a larger length must end early.
  if (s.BlocksFor(static_cast<uint64_t>(total)) > static_cast<uint64_t>(s.BlockCount())) {
    ThrowTableError(VDB_ENDOFBLOB, table);
  }
  std::vector<uint8_t> value(static_cast<size_t>(total));
  size_t done = 0;
  auto copyFrom = [&](const BlobBlock& block) {
    const size_t piece = std::min<size_t>(s.dataArea, value.size() - done);
    std::memcpy(value.data() + done, block.Data(), piece);
    done += piece;
  };
  copyFrom(first);

  s.StartWalk();
  s.Visit(firstBlock);
  int32_t next = first.Next();
  while (done < value.size()) {
    if (next == 0) ThrowTableError(VDB_ENDOFBLOB, table);
    if (next < 0 || next > s.BlockCount() || !s.Visit(next)) ThrowTableError(VDB_MEMOCORRUPT, table);
    const BlobBlock& block = s.cache.Get(next, s.BlocksFor(value.size() - done), s.BlockCount());
    if (block.Signature() != signature) ThrowTableError(VDB_KEYORRECDELETED, table);
    copyFrom(block);
    s.afterLastRead = next + 1;
    next = block.Next();
  }
  return value;
}

int32_t BlobFile::WriteValue(int32_t oldFirstBlock, int32_t oldSignature, const std::vector<uint8_t>& value,
                             int32_t newSignature) {
  if (value.empty()) {
    FreeChain(oldFirstBlock, oldSignature);
    return 0;
  }
  State& s = *state_;
  const std::string& table = file_->TableName();
  if (value.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) ThrowTableError(VDB_ENDOFBLOB, table);

  // Every block is chosen and checked before the first one changes, so a
  // damaged chain or free list fails the write and leaves the file as it was.
  const int32_t blocksBefore = s.BlockCount();
  const size_t needed = s.BlocksFor(value.size());
  s.chain.clear();
  s.StartWalk();
  if (oldFirstBlock != 0) s.CollectChain(oldFirstBlock, oldSignature, table);
  s.TakeBlocks(needed, table);

  for (size_t i = 0; i < needed; ++i) {
    const int32_t number = s.chain[i];
    // Appended blocks are not in the file yet.
    BlobBlock& block = number > blocksBefore
                           ? s.cache.CreateZeroed(number)
                           : s.cache.Get(number, static_cast<uint32_t>(needed - i), blocksBefore);
    const size_t offset = i * s.dataArea;
    const size_t length = std::min<size_t>(s.dataArea, value.size() - offset);
    block.SetPrev(i == 0 ? 0 : s.chain[i - 1]);
    block.SetNext(i + 1 < needed ? s.chain[i + 1] : 0);
    block.SetUsedBytes(static_cast<uint16_t>(length));
    block.SetSignature(newSignature);
    block.SetTotalLength(i == 0 ? static_cast<int32_t>(value.size()) : 0);
    block.PutData(value.data() + offset, length, table);
  }
  // What is left of a longer old chain; its blocks keep their old contents.
  s.FreeFrom(needed);
  // Even a rewrite in place that moves no counter needs a new stamp, or other
  // processes would keep reading their cached copies of the old blocks.
  s.headerChanged = true;
  return s.chain[0];
}

void BlobFile::FreeChain(int32_t firstBlock, int32_t signature) {
  if (firstBlock == 0) return;
  State& s = *state_;
  s.chain.clear();
  s.StartWalk();
  s.CollectChain(firstBlock, signature, file_->TableName());
  s.FreeFrom(0);
  s.headerChanged = true;
}

void BlobFile::Flush(FlushOptions options) {
  State& s = *state_;
  s.cache.WriteDirty();
  // Blocks first, then the header: a header on disk never counts a block
  // that is not there yet.
  if (s.headerChanged || options.header) s.WriteHeader(*file_);
  if (options.sync) file_->Sync();
}

bool BlobFile::CheckForChanges() {
  if (!StampMoved()) return false;
  Reload();
  return true;
}

bool BlobFile::StampMoved() {
  State& s = *state_;
  // The stamp of an encrypted header can only be read with the whole header.
  std::array<uint8_t, kBlobHeaderSize> bytes{};
  const size_t length = s.cipher ? bytes.size() : kStampOffset + 4;
  if (file_->ReadAt(0, bytes.data(), length) != length) ThrowTableError(VDB_HEADERCORRUPT, file_->TableName());
  if (s.cipher) s.cipher->Decrypt(CipherUnit::BlobBlock, 0, bytes.data(), bytes.size());
  return GetInt32LE(bytes.data() + kStampOffset) != s.header.updateStamp;
}

void BlobFile::Reload() {
  State& s = *state_;
  s.header = ReadHeader(*file_, s.blockSize, s.cipher.get());
  s.headerChanged = false;
  s.cache.Drop();
  s.afterLastRead = 0;
}

void BlobFile::DropCache() { state_->cache.Drop(); }

void BlobFile::Clear() {
  State& s = *state_;
  s.cache.Drop();
  file_->Truncate(kBlobHeaderSize);
  s.header.firstFree = 0;
  s.header.nextBlock = 1;
  s.WriteHeader(*file_);
}

void BlobFile::SetCacheLimits(uint32_t maxBytes, uint32_t maxCount) {
  state_->cache.SetCapacity(std::min(maxBytes / state_->blockSize, maxCount));
}

std::string BlobFile::CheckIntegrity(const std::vector<std::pair<int32_t, int32_t>>& chains) {
  State& s = *state_;
  const int32_t count = s.BlockCount();
  std::vector<uint8_t> used(static_cast<size_t>(count) + 1, 0);
  auto claim = [&](int32_t number) -> std::string {
    if (number <= 0 || number > count) return "block " + std::to_string(number) + " out of range";
    if (used[number]) return "block " + std::to_string(number) + " used twice";
    used[number] = 1;
    return {};
  };
  try {
    for (int32_t number = s.header.firstFree; number != 0;) {
      if (std::string fault = claim(number); !fault.empty()) return "free list: " + fault;
      number = s.cache.Get(number, 1, count).Next();
    }
    for (const auto& [first, signature] : chains) {
      if (first == 0) continue;
      const std::string where = "chain at block " + std::to_string(first) + ": ";
      int64_t remaining = 0;
      int32_t prev = 0;
      for (int32_t number = first; number != 0;) {
        if (std::string fault = claim(number); !fault.empty()) return where + fault;
        const BlobBlock& block = s.cache.Get(number, 1, count);
        if (block.Signature() != signature) return where + "block " + std::to_string(number) + " signature";
        if (block.Prev() != prev) return where + "block " + std::to_string(number) + " previous link";
        if (prev == 0) {
          remaining = block.TotalLength();
          if (remaining <= 0) return where + "length " + std::to_string(remaining);
        } else if (block.TotalLength() != 0) {
          return where + "block " + std::to_string(number) + " carries a length";
        }
        if (remaining <= 0) return where + "longer than its length";
        const int64_t piece = std::min<int64_t>(s.dataArea, remaining);
        if (block.UsedBytes() != piece) return where + "block " + std::to_string(number) + " used bytes";
        remaining -= piece;
        prev = number;
        number = block.Next();
      }
      if (remaining != 0) return where + "ends before its length";
    }
  } catch (const EVdbEngineError& error) {
    return error.what();
  }
  for (int32_t number = 1; number <= count; ++number) {
    if (!used[number]) return "block " + std::to_string(number) + " is in no chain";
  }
  return {};
}

}  // namespace vesk
