#include "engine/files/DataFileScan.h"

#include <algorithm>

#include "engine/files/EngineError.h"

namespace vesk {

DataFileScan::DataFileScan(DataFile& file, size_t chunkBytes)
    : file_(file), chunkSlots_(static_cast<uint32_t>(std::max<size_t>(1, chunkBytes / file.RecordSize()))) {}

const uint8_t* DataFileScan::Slot(uint32_t number, uint32_t through) {
  if (!Holds(number)) {
    const uint32_t slots = file_.SlotCount();
    if (number == 0 || number > slots) ThrowTableError(VDB_FILECORRUPT, file_.TableName());
    count_ = 0;
    through = std::max(through, number);
    const uint32_t count = std::min({chunkSlots_, slots - number + 1, through - number + 1});
    buffer_.resize(size_t{count} * file_.RecordSize());
    file_.ReadSlots(number, count, buffer_.data());
    first_ = number;
    count_ = count;
  }
  return buffer_.data() + size_t{number - first_} * file_.RecordSize();
}

}  // namespace vesk
