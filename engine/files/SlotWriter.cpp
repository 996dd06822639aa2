#include "engine/files/SlotWriter.h"

#include <algorithm>

#include "engine/files/TableCipher.h"

namespace vesk {

SlotWriter::SlotWriter(DataFile& file, size_t chunkBytes)
    : file_(file), chunkSlots_(static_cast<uint32_t>(std::max<size_t>(1, chunkBytes / file.RecordSize()))),
      buffer_(size_t{chunkSlots_} * file.RecordSize()) {}

uint8_t* SlotWriter::Next(uint32_t& number) {
  if (filled_ == chunkSlots_) WriteBuffer();
  number = file_.SlotCount() + filled_ + 1;
  return buffer_.data() + size_t{filled_++} * file_.RecordSize();
}

void SlotWriter::Finish() { WriteBuffer(); }

void SlotWriter::WriteBuffer() {
  if (filled_ == 0) return;
  const uint32_t count = filled_;
  const size_t recordSize = file_.RecordSize();
  const uint32_t first = file_.ReserveSlots(count);
  if (file_.Cipher()) file_.Cipher()->Encrypt(CipherUnit::RecordSlot, first, buffer_.data(), recordSize, count);
  file_.File().WriteAt(file_.DataStart() + uint64_t{first - 1} * recordSize, buffer_.data(), count * recordSize);
  filled_ = 0;
}

}  // namespace vesk
