/*
 * Maps private anonymous memory and writes one byte per page, so the system must supply every
 * page, then unmaps it. A size of zero returns at once, and a failed map throws runtime_error.
 */
#include "bench/FreeMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>

namespace vesk::bench {

void WarmFreeMemory(size_t bytes) {
  if (bytes == 0) return;
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::runtime_error("cannot map memory to warm");
  // Small pages, as the page cache takes them.
  (void)::madvise(memory, bytes, MADV_NOHUGEPAGE);
  const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  auto* bytesOf = static_cast<volatile unsigned char*>(memory);
  for (size_t at = 0; at < bytes; at += page) bytesOf[at] = 1;
  ::munmap(memory, bytes);
}

}  // namespace vesk::bench
