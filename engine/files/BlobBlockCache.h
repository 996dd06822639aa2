#pragma once
// The block cache of one BLOB file: at most `capacity` blocks, least recently
// used dropped first. Missing blocks are read together with the following
// ones in one read; dirty blocks are written in runs of adjacent blocks, one
// write per run. A dirty block leaving the cache writes every dirty block
// first, so nothing changed is ever lost by eviction.

#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

#include "engine/files/BlobBlock.h"
#include "engine/files/OsFile.h"

namespace vesk {

class TableCipher;

class BlobBlockCache {
 public:
  // `cipher` (nullptr for a plain table) decrypts blocks as read and
  // encrypts them as written.
  BlobBlockCache(OsFile& file, uint32_t blockSize, size_t capacity, TableCipher* cipher = nullptr);

  // At least one block; shrinking writes dirty blocks before dropping them.
  void SetCapacity(size_t blocks);

  // Block `number` (1 to `lastBlock`), read from the file when not cached,
  // together with up to `readAhead` - 1 following uncached blocks not beyond
  // `lastBlock`. Every block up to `lastBlock` must be cached or in the file.
  // Raises 8963 when the file ends before the block. The reference is valid
  // until the next call on the cache.
  BlobBlock& Get(int32_t number, uint32_t readAhead, int32_t lastBlock);
  // Block `number` zero-filled and dirty, without reading the file: for a
  // block appended at the end.
  BlobBlock& CreateZeroed(int32_t number);

  // Writes every dirty block; the blocks stay cached, clean.
  void WriteDirty();
  // Forgets every block, dirty ones included.
  void Drop();

 private:
  using Lru = std::list<BlobBlock>;
  BlobBlock& Insert(int32_t number);
  void EvictDownTo(size_t blocks);
  bool Cached(int32_t number) const { return index_.count(number) != 0; }

  OsFile& file_;
  TableCipher* cipher_;
  uint32_t blockSize_;
  size_t capacity_;
  Lru lru_;  // most recently used first
  std::unordered_map<int32_t, Lru::iterator> index_;
  std::vector<uint8_t> readBuffer_;   // reused by run reads
  std::vector<uint8_t> writeBuffer_;  // reused by run writes (eviction writes during a run read)
  std::vector<int32_t> dirtyNumbers_;
};

}  // namespace vesk
