/*
 * Keeps one process-wide byte budget, sized on first use of Instance to an eighth of physical
 * memory, never below 4 MiB. Take and Give change the held count under a mutex, so every Take that
 * succeeds needs a matching Give.
 */
#include "engine/components/MemoryResultBudget.h"

#include <unistd.h>

#include <algorithm>

namespace vesk {
namespace {

// Small results stay in memory even where the machine's size is unknown.
constexpr uint64_t kLeastBudgetBytes = uint64_t{4} << 20;

// For example, 4,194,304 pages of 4096 bytes (16 GiB) give 2 GiB. A failed sysconf gives the 4 MiB
// floor.
uint64_t MachineMemoryShare() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return kLeastBudgetBytes;
  return std::max(kLeastBudgetBytes, static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 8);
}

}  // namespace

MemoryResultBudget& MemoryResultBudget::Instance() {
  static MemoryResultBudget budget(MachineMemoryShare());
  return budget;
}

bool MemoryResultBudget::Take(uint64_t bytes) {
  std::lock_guard guard(mutex_);
  // held_ never exceeds limit_, so this subtraction cannot wrap.
  if (bytes > limit_ - held_) return false;
  held_ += bytes;
  return true;
}

void MemoryResultBudget::Give(uint64_t bytes) {
  std::lock_guard guard(mutex_);
  // Clamped, so giving back more than is held leaves zero rather than wrapping.
  held_ -= std::min(bytes, held_);
}

uint64_t MemoryResultBudget::Held() const {
  std::lock_guard guard(mutex_);
  return held_;
}

}  // namespace vesk
