#pragma once
// The memory the canned results of all open queries may hold together. A
// result kept in memory is computed and read back without touching the disk
// (the disk was most of the time of a large sorted result), but it cannot be
// dropped from memory as a file's cached pages can: together they take at
// most an eighth of the machine's memory, and a result that does not fit in
// what is left goes to the session's private directory.

#include <cstdint>
#include <mutex>

namespace vesk {

class MemoryResultBudget {
 public:
  // The process's budget, sized from the machine's memory.
  static MemoryResultBudget& Instance();

  explicit MemoryResultBudget(uint64_t limit) : limit_(limit) {}

  // Takes `bytes` of the budget; false, taking nothing, when they do not fit.
  [[nodiscard]] bool Take(uint64_t bytes);
  // Gives back bytes taken.
  void Give(uint64_t bytes);
  uint64_t Held() const;
  uint64_t Limit() const { return limit_; }

 private:
  mutable std::mutex mutex_;
  const uint64_t limit_;
  uint64_t held_ = 0;
};

}  // namespace vesk
