#pragma once
// Sequential reading of a table's record slots in large chunks, for the
// passes that look at many records once (filter bitmaps, counts): one read
// of the file per chunk instead of one per handful of records through the
// record cache, whose contents stay as they were. A plain table's mapped
// file is not even copied: slots are handed out in place, so a pass touches
// only the bytes it looks at. Records written but not yet flushed are seen
// (DataFile::MappedSlots, DataFile::ReadSlots). The caller holds the table's
// read lock while it scans.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/files/DataFile.h"

namespace vesk {

class DataFileScan {
 public:
  static constexpr size_t kDefaultChunkBytes = 512 * 1024;
  // A pass asks for the slot this far ahead of the one it looks at.
  static constexpr uint32_t kPrefetchSlots = 8;

  explicit DataFileScan(DataFile& file, size_t chunkBytes = kDefaultChunkBytes);

  uint32_t ChunkSlots() const { return chunkSlots_; }
  bool Holds(uint32_t number) const { return number >= first_ && number - first_ < count_; }
  // The bytes of slot `number` (1..SlotCount), valid until the next call.
  // Unless the current chunk holds it, reads the chunk starting at `number`,
  // ending at `through` when that comes sooner, so ascending numbers with
  // gaps read only what they touch. Raises 8962 for a number out of range.
  [[nodiscard]] const uint8_t* Slot(uint32_t number, uint32_t through = UINT32_MAX);
  // Asks the processor to fetch the bytes at `offsets` of slot `number`
  // when it can be read without a copy (the current chunk or the mapped
  // file holds it): a pass calls it for the slot it will read a few slots
  // on, so that reading a slot in place does not wait for memory.
  void Prefetch(uint32_t number, std::span<const uint32_t> offsets) {
    const uint8_t* bytes =
        Holds(number) ? chunk_ + size_t{number - first_} * file_.RecordSize() : file_.MappedSlots(number, 1);
    if (bytes == nullptr) return;
    for (uint32_t offset : offsets) __builtin_prefetch(bytes + offset);
  }

 private:
  void Load(uint32_t number, uint32_t through);

  DataFile& file_;
  uint32_t chunkSlots_;
  uint32_t first_ = 0;  // slots [first_, first_ + count_) are at chunk_
  uint32_t count_ = 0;
  const uint8_t* chunk_ = nullptr;  // into buffer_, or into the mapped file
  bool mapped_ = false;
  uint64_t mappingEpoch_ = 0;  // of the file when chunk_ was mapped
  std::vector<uint8_t> buffer_;
  std::vector<uint8_t> ownNumber_;  // a mapped active slot whose bytes 1-4 differ from its number
};

}  // namespace vesk
