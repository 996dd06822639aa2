#include "engine/files/SlotWriter.h"

#include <algorithm>
#include <system_error>

#include "engine/files/TableCipher.h"

namespace vesk {

SlotWriter::SlotWriter(DataFile& file, size_t chunkBytes, uint64_t directFillBytes)
    : file_(file), chunkSlots_(static_cast<uint32_t>(std::max<size_t>(1, chunkBytes / file.RecordSize()))),
      directFillBytes_(directFillBytes),
      buffer_(std::make_unique_for_overwrite<uint8_t[]>(size_t{chunkSlots_} * file.RecordSize())),
      writing_(std::make_unique_for_overwrite<uint8_t[]>(size_t{chunkSlots_} * file.RecordSize())) {}

void SlotWriter::Expect(size_t slots) {
  if (uint64_t{slots} * file_.RecordSize() < directFillBytes_) return;
  // Slots are reserved one buffer after the other: the run starts after the
  // last slot and each write continues the one before.
  direct_ = DirectAppender::Open(file_.File(), file_.DataStart() + uint64_t{file_.SlotCount()} * file_.RecordSize());
}

uint8_t* SlotWriter::Next(uint32_t& number) {
  if (filled_ == chunkSlots_) WriteBuffer();
  number = file_.SlotCount() + filled_ + 1;
  return buffer_.get() + size_t{filled_++} * file_.RecordSize();
}

void SlotWriter::Finish() {
  WriteBuffer();
  AwaitWrite();
  if (direct_) direct_->Finish();
}

void SlotWriter::AwaitWrite() {
  if (write_.valid()) write_.get();
}

void SlotWriter::WriteBuffer() {
  if (filled_ == 0) return;
  AwaitWrite();
  const uint32_t count = filled_;
  const size_t recordSize = file_.RecordSize();
  const uint32_t first = file_.ReserveSlots(count);
  // The cipher is not shared with the other thread: slots are encrypted here.
  if (file_.Cipher()) file_.Cipher()->Encrypt(CipherUnit::RecordSlot, first, buffer_.get(), recordSize, count);
  buffer_.swap(writing_);
  filled_ = 0;
  const uint64_t offset = file_.DataStart() + uint64_t{first - 1} * recordSize;
  const size_t length = size_t{count} * recordSize;
  const auto write = [this, offset, length] {
    if (direct_) {
      direct_->Append(writing_.get(), length);
    } else {
      file_.File().WriteAt(offset, writing_.get(), length);
    }
  };
  try {
    write_ = std::async(std::launch::async, write);
  } catch (const std::system_error&) {
    write();  // no thread to be had: written here
  }
}

}  // namespace vesk
