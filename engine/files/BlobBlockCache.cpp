/*
 * Keeps up to capacity_ blocks of one BLOB file in memory, in a list ordered most recently used
 * first, with index_ mapping each block number to its list node. Get serves hits by moving the
 * node to the front; on a miss it reads the block and the uncached blocks after it in one read,
 * decrypts them, and inserts them. Insert recycles the least recently used node once the cache is
 * full. Evicting a dirty node first runs WriteDirty, which writes every dirty block in sorted runs
 * of adjacent numbers.
 */
#include "engine/files/BlobBlockCache.h"

#include <algorithm>
#include <cstring>

#include "engine/files/BlobFile.h"
#include "engine/files/EngineError.h"
#include "engine/files/TableCipher.h"

namespace vesk {
namespace {

uint64_t BlockOffset(int32_t number, uint32_t blockSize) {
  // Block numbers start at 1: with a 512-byte block, block 3 lies at 512 + 2 * 512 = 1536.
  return kBlobHeaderSize + static_cast<uint64_t>(number - 1) * blockSize;
}

}  // namespace

BlobBlockCache::BlobBlockCache(OsFile& file, uint32_t blockSize, size_t capacity, TableCipher* cipher)
    : file_(file), cipher_(cipher), blockSize_(blockSize), capacity_(std::max<size_t>(capacity, 1)) {}

void BlobBlockCache::SetCapacity(size_t blocks) {
  capacity_ = std::max<size_t>(blocks, 1);
  EvictDownTo(capacity_);
}

BlobBlock& BlobBlockCache::Get(int32_t number, uint32_t readAhead, int32_t lastBlock) {
  if (auto found = index_.find(number); found != index_.end()) {
    // splice moves the node without invalidating the iterator stored in index_.
    lru_.splice(lru_.begin(), lru_, found->second);
    return *found->second;
  }
  // The run: this block and the following ones up to the first cached block.
  const int64_t blocksToEnd = std::max<int64_t>(int64_t{lastBlock} - number + 1, 1);
  // For example, readAhead 64, capacity 64, number 10 and lastBlock 12 give blocksToEnd 3, so at
  // most 3 blocks. Capping at capacity_ keeps later inserts of the run from evicting earlier ones.
  const uint64_t limit = std::min<uint64_t>({std::max<uint32_t>(readAhead, 1), capacity_,
                                             static_cast<uint64_t>(blocksToEnd)});
  uint32_t count = 1;
  while (count < limit && !Cached(number + static_cast<int32_t>(count))) ++count;

  readBuffer_.resize(static_cast<size_t>(count) * blockSize_);
  const size_t got = file_.ReadAt(BlockOffset(number, blockSize_), readBuffer_.data(), readBuffer_.size());
  // Only a read that ends before one whole block fails; a partial trailing block is dropped by the
  // division below.
  if (got < blockSize_) ThrowTableError(VDB_MEMOCORRUPT, file_.TableName());
  // got 1300 with 512-byte blocks gives count 2.
  count = static_cast<uint32_t>(got / blockSize_);
  if (cipher_ != nullptr) cipher_->Decrypt(CipherUnit::BlobBlock, uint64_t(number), readBuffer_.data(), blockSize_, count);

  // Inserted last to first, so that the asked-for block ends up most recent.
  for (uint32_t i = count; i-- > 0;) {
    // The run skips cached blocks, so no number is inserted twice. An eviction here writes through
    // writeBuffer_, so readBuffer_ keeps its contents.
    BlobBlock& block = Insert(number + static_cast<int32_t>(i));
    std::memcpy(block.bytes.data(), readBuffer_.data() + static_cast<size_t>(i) * blockSize_, blockSize_);
  }
  return lru_.front();
}

BlobBlock& BlobBlockCache::CreateZeroed(int32_t number) {
  BlobBlock* block;
  if (auto found = index_.find(number); found != index_.end()) {
    // An existing entry is reused and moved to the front, as on a hit in Get.
    lru_.splice(lru_.begin(), lru_, found->second);
    block = &*found->second;
  } else {
    block = &Insert(number);
  }
  block->Clear();
  return *block;
}

BlobBlock& BlobBlockCache::Insert(int32_t number) {
  if (lru_.size() < capacity_) {
    lru_.emplace_front();
    lru_.front().bytes.resize(blockSize_);
  } else {
    // The least recently used entry is recycled, buffer and all.
    EvictDownTo(capacity_);
    // A dirty victim flushes every dirty block, not just itself, so writes still go out in runs.
    if (lru_.back().dirty) WriteDirty();
    index_.erase(lru_.back().number);
    // The recycled node keeps its bytes buffer, already blockSize_ long.
    lru_.splice(lru_.begin(), lru_, std::prev(lru_.end()));
  }
  BlobBlock& block = lru_.front();
  block.number = number;
  block.dirty = false;
  index_[number] = lru_.begin();
  return block;
}

void BlobBlockCache::EvictDownTo(size_t blocks) {
  while (lru_.size() > blocks) {
    if (lru_.back().dirty) WriteDirty();
    index_.erase(lru_.back().number);
    lru_.pop_back();
  }
}

void BlobBlockCache::WriteDirty() {
  dirtyNumbers_.clear();
  for (const BlobBlock& block : lru_) {
    if (block.dirty) dirtyNumbers_.push_back(block.number);
  }
  // Sorting makes adjacent numbers neighbours: dirty 7, 3, 4, 5 give runs 3–5 and 7, two writes.
  std::sort(dirtyNumbers_.begin(), dirtyNumbers_.end());
  for (size_t start = 0; start < dirtyNumbers_.size();) {
    size_t end = start + 1;
    while (end < dirtyNumbers_.size() && dirtyNumbers_[end] == dirtyNumbers_[end - 1] + 1) ++end;
    writeBuffer_.resize((end - start) * blockSize_);
    for (size_t i = start; i < end; ++i) {
      // Every dirty number came from lru_, so index_ holds it.
      const BlobBlock& block = *index_.at(dirtyNumbers_[i]);
      std::memcpy(writeBuffer_.data() + (i - start) * blockSize_, block.bytes.data(), blockSize_);
    }
    if (cipher_ != nullptr) {
      cipher_->Encrypt(CipherUnit::BlobBlock, uint64_t(dirtyNumbers_[start]), writeBuffer_.data(), blockSize_,
                       end - start);
    }
    file_.WriteAt(BlockOffset(dirtyNumbers_[start], blockSize_), writeBuffer_.data(), writeBuffer_.size());
    // Flags are cleared only after WriteAt returns, so a throwing write leaves the run dirty.
    for (size_t i = start; i < end; ++i) index_.at(dirtyNumbers_[i])->dirty = false;
    start = end;
  }
}

void BlobBlockCache::Drop() {
  // Dirty blocks are discarded without being written.
  lru_.clear();
  index_.clear();
}

}  // namespace vesk
