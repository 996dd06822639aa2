/*
 * Keeps one atomic state per 2 MiB part, moved from unseen to seen by any read and to queued by a
 * long one. A single worker thread, started by the first request, maps queued parts outside the
 * mutex. Forget and the destructor empty the queue under that mutex.
 */
#include "engine/files/PageWarmer.h"

#include <algorithm>

namespace vesk {

// Parts round up, so a 5 MiB mapping has 3. Value-initialisation starts each state at 0, which is
// kUnseen.
PageWarmer::PageWarmer(const ReadMapping& mapping)
    : mapping_(mapping),
      parts_((mapping.Length() + kPartBytes - 1) / kPartBytes),
      states_(std::make_unique<std::atomic<uint8_t>[]>(parts_)) {}

PageWarmer::~PageWarmer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void PageWarmer::NoteRead(size_t part, bool longRead, uint64_t fileBytes) {
  if (part >= parts_) return;
  std::atomic<uint8_t>& state = states_[part];
  uint8_t seen = kUnseen;
  // Only an unseen part becomes seen, so a queued or mapped part is not queued again until Forget
  // resets it.
  state.compare_exchange_strong(seen, kSeen, std::memory_order_acq_rel);
  if (!longRead || state.load(std::memory_order_acquire) != kSeen) return;
  const uint64_t start = part * kPartBytes;
  const uint64_t end = std::min(fileBytes, start + kPartBytes);
  if (end <= start) return;
  state.store(kQueued, std::memory_order_release);
  {
    std::lock_guard lock(mutex_);
    queue_.emplace_back(part, end - start);
    if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
  }
  wake_.notify_one();
}

void PageWarmer::Forget() {
  std::lock_guard lock(mutex_);
  queue_.clear();
  for (size_t part = 0; part < parts_; ++part) states_[part].store(kUnseen, std::memory_order_release);
}

void PageWarmer::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    const auto [part, bytes] = queue_.front();
    queue_.pop_front();
    lock.unlock();
    // Populate runs without the mutex, so NoteRead and Forget never wait for it.
    mapping_.Populate(part * kPartBytes, bytes);
    lock.lock();
    // Forget may have run meanwhile: only a part still waiting is marked.
    uint8_t queued = kQueued;
    states_[part].compare_exchange_strong(queued, kMapped, std::memory_order_acq_rel);
  }
}

}  // namespace vesk
