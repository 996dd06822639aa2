/*
 * Slots are read in chunks through the DataFile. Slot reloads the chunk with Load when the chunk
 * does not hold the number asked for, or when a mapped chunk's epoch is out of date. Load takes
 * bytes in place from the mapped file when it can, and otherwise copies them with ReadSlots. Slots
 * handed out in place are checked here.
 */
#include "engine/files/DataFileScan.h"

#include <algorithm>

#include "engine/files/EngineError.h"
#include "engine/files/RecordCodec.h"

namespace vesk {

DataFileScan::DataFileScan(DataFile& file, size_t chunkBytes)
    : file_(file), chunkSlots_(static_cast<uint32_t>(std::max<size_t>(1, chunkBytes / file.RecordSize()))) {}

void DataFileScan::Load(uint32_t number, uint32_t through) {
  const uint32_t slots = file_.SlotCount();
  if (number == 0 || number > slots) ThrowTableError(VDB_FILECORRUPT, file_.TableName());
  // Emptied before the read, so a read that throws leaves Holds false for every number.
  count_ = 0;
  through = std::max(through, number);
  // With 100 slots per chunk, 250 slots, number 200 and through 210, the count is min(100, 51, 11)
  // = 11.
  const uint32_t count = std::min({chunkSlots_, slots - number + 1, through - number + 1});
  chunk_ = file_.MappedSlots(number, count);
  mapped_ = chunk_ != nullptr;
  mappingEpoch_ = file_.MappingEpoch();
  if (!mapped_) {
    buffer_.resize(size_t{count} * file_.RecordSize());
    file_.ReadSlots(number, count, buffer_.data());
    chunk_ = buffer_.data();
  }
  first_ = number;
  count_ = count;
}

const uint8_t* DataFileScan::Slot(uint32_t number, uint32_t through) {
  // A mapped chunk whose epoch has moved may point past the shrunken file, so it is loaded again.
  if (!Holds(number) || (mapped_ && mappingEpoch_ != file_.MappingEpoch())) Load(number, through);
  const uint8_t* bytes = chunk_ + size_t{number - first_} * file_.RecordSize();
  // Copied slots are checked and have their own number already; a mapped
  // one is as stored.
  if (mapped_ && !SlotIsSound(bytes)) ThrowTableError(VDB_FILECORRUPT, file_.TableName());
  // Active mapped slots can carry a stored number other than their own. They are copied so that,
  // as with ReadSlots, bytes 1-4 give their number.
  if (mapped_ && !SlotIsDeleted(bytes) && static_cast<uint32_t>(SlotLink(bytes)) != number) {
    ownNumber_.assign(bytes, bytes + file_.RecordSize());
    PutOwnNumber(ownNumber_.data(), number);
    return ownNumber_.data();
  }
  return bytes;
}

}  // namespace vesk
