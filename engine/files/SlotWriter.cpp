#include "engine/files/SlotWriter.h"

#include <algorithm>
#include <system_error>

#include "engine/files/TableCipher.h"

namespace vesk {

SlotWriter::SlotWriter(DataFile& file, size_t chunkBytes, uint64_t directFillBytes)
    : file_(file), chunkSlots_(static_cast<uint32_t>(std::max<size_t>(1, chunkBytes / file.RecordSize()))),
      directFillBytes_(directFillBytes) {
  // Room to place the slots anywhere within a block (Place).
  const size_t bytes = size_t{chunkSlots_} * file.RecordSize() + 2 * DirectAppender::kBlockBytes;
  for (size_t i = 0; i < kBuffers; ++i) {
    buffers_.push_back(std::make_unique_for_overwrite<uint8_t[]>(bytes));
    free_.push_back(buffers_.back().get());
  }
  TakeFreeBuffer();
}

SlotWriter::~SlotWriter() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void SlotWriter::TakeFreeBuffer() {
  base_ = free_.back();
  free_.pop_back();
  Place();
}

void SlotWriter::Place() {
  // The next slot's place in the file and its address in the buffer are the
  // same modulo a block, so that direct writes take the slots as they are.
  const uint64_t offset = file_.DataStart() + uint64_t{file_.SlotCount()} * file_.RecordSize();
  constexpr uintptr_t kBlock = DirectAppender::kBlockBytes;
  const auto raw = reinterpret_cast<uintptr_t>(base_);
  buffer_ = base_ + ((raw + kBlock - 1) / kBlock * kBlock - raw) + offset % kBlock;
}

void SlotWriter::Expect(size_t slots, bool synced) {
  if (!synced && uint64_t{slots} * file_.RecordSize() < directFillBytes_) return;
  // Slots are reserved one buffer after the other: the run starts after the
  // last slot and each write continues the one before.
  direct_ = DirectAppender::Open(file_.File(), file_.DataStart() + uint64_t{file_.SlotCount()} * file_.RecordSize());
}

uint8_t* SlotWriter::Next(uint32_t& number) {
  uint32_t granted = 0;
  uint8_t* slot = Room(1, granted, number);
  Keep(1);
  return slot;
}

uint8_t* SlotWriter::Room(uint32_t wanted, uint32_t& granted, uint32_t& number) {
  if (filled_ == chunkSlots_) WriteBuffer();
  granted = std::clamp(wanted, 1u, chunkSlots_ - filled_);
  number = file_.SlotCount() + filled_ + 1;
  return buffer_ + size_t{filled_} * file_.RecordSize();
}

void SlotWriter::Keep(uint32_t count) { filled_ += count; }

void SlotWriter::Finish() {
  if (!writer_.joinable()) {
    // A fill that never filled a buffer is written here, sparing a thread.
    if (filled_ > 0) Perform(TakeFilled());
  } else {
    WriteBuffer();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty(); });
    RaiseFailure();
  }
  if (direct_) direct_->Finish();
}

void SlotWriter::RaiseFailure() {
  if (failure_) std::rethrow_exception(failure_);
}

SlotWriter::Write SlotWriter::TakeFilled() {
  const uint32_t count = filled_;
  const size_t recordSize = file_.RecordSize();
  const uint32_t first = file_.ReserveSlots(count);
  // The cipher is not shared with the other thread: slots are encrypted here.
  if (file_.Cipher()) file_.Cipher()->Encrypt(CipherUnit::RecordSlot, first, buffer_, recordSize, count);
  filled_ = 0;
  return {base_, buffer_, file_.DataStart() + uint64_t{first - 1} * recordSize, size_t{count} * recordSize};
}

void SlotWriter::WriteBuffer() {
  if (filled_ == 0) return;
  const Write write = TakeFilled();
  if (!writer_.joinable()) {
    try {
      writer_ = std::thread([this] { Writes(); });
    } catch (const std::system_error&) {
      Perform(write);  // no thread to be had: written here, the buffer kept
      Place();
      return;
    }
  }
  std::unique_lock lock(mutex_);
  RaiseFailure();
  queue_.push_back(write);
  changed_.notify_all();
  changed_.wait(lock, [this] { return !free_.empty() || failure_; });
  RaiseFailure();
  TakeFreeBuffer();
}

void SlotWriter::Perform(const Write& write) {
  if (direct_) {
    direct_->Append(write.bytes, write.length);
  } else {
    file_.File().WriteAt(write.offset, write.bytes, write.length);
  }
}

void SlotWriter::Writes() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    const Write write = queue_.front();
    const bool failed = failure_ != nullptr;
    lock.unlock();
    std::exception_ptr failure;
    // After a failure the rest is not written: the fill is lost anyway.
    if (!failed) {
      try {
        Perform(write);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    lock.lock();
    if (failure) failure_ = failure;
    queue_.pop_front();
    free_.push_back(write.base);
    changed_.notify_all();
  }
}

}  // namespace vesk
