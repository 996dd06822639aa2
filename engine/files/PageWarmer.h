#pragma once
// Maps the pages of a read-only file mapping a part at a time on a thread
// of its own. Passes over a large file read it by copies while its pages
// are being mapped, and read it in place once they are: on machines where
// mapping a page costs several times copying it (virtual ones above all),
// no pass waits for the mapping, and every later pass is spared the copy.
// The state of a part is only a hint for choosing how to read: reads in
// place stay inside the file whatever it says.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/files/ReadMapping.h"

namespace vesk {

class PageWarmer {
 public:
  static constexpr uint64_t kPartBytes = 2 << 20;

  explicit PageWarmer(const ReadMapping& mapping);
  ~PageWarmer();  // waits for the part being mapped, drops the others
  PageWarmer(const PageWarmer&) = delete;
  PageWarmer& operator=(const PageWarmer&) = delete;

  // Whether a pass has read the part, and whether its pages are mapped.
  bool Seen(size_t part) const { return part < parts_ && states_[part].load(std::memory_order_acquire) != kUnseen; }
  bool Mapped(size_t part) const { return part < parts_ && states_[part].load(std::memory_order_acquire) == kMapped; }
  // Notes that a pass has read the part; a long read also asks for its
  // pages [part start, min(part end, fileBytes)) to be mapped, once.
  void NoteRead(size_t part, bool longRead, uint64_t fileBytes);
  // The file shrank: every part is unseen again.
  void Forget();

 private:
  enum State : uint8_t { kUnseen, kSeen, kQueued, kMapped };
  void Work();

  const ReadMapping& mapping_;
  const size_t parts_;
  std::unique_ptr<std::atomic<uint8_t>[]> states_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<size_t, uint64_t>> queue_;  // part, bytes of it inside the file
  bool stop_ = false;
  std::thread worker_;  // started by the first request
};

}  // namespace vesk
