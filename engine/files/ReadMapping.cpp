#include "engine/files/ReadMapping.h"

#include <algorithm>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace vesk {

std::unique_ptr<ReadMapping> ReadMapping::Create(int descriptor, size_t length) {
  if (descriptor < 0 || length == 0) return nullptr;
  void* data = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, descriptor, 0);
  if (data == MAP_FAILED) return nullptr;
  return std::unique_ptr<ReadMapping>(new ReadMapping(static_cast<const uint8_t*>(data), length));
}

void ReadMapping::Populate(size_t offset, size_t length) const {
#ifdef MADV_POPULATE_READ
  static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t start = offset / page * page;
  const size_t end = std::min(length_, offset + length);
  if (end <= start) return;
  (void)::madvise(const_cast<uint8_t*>(data_) + start, end - start, MADV_POPULATE_READ);
#else
  (void)offset;
  (void)length;
#endif
}

bool ReadMapping::Resident(size_t offset, size_t length) const {
  static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t start = offset / page * page;
  const size_t end = std::min(length_, offset + length);
  if (end <= start) return true;
  std::vector<unsigned char> pages((end - start + page - 1) / page);
  if (::mincore(const_cast<uint8_t*>(data_) + start, end - start, pages.data()) != 0) return false;
  return std::all_of(pages.begin(), pages.end(), [](unsigned char held) { return (held & 1) != 0; });
}

ReadMapping::~ReadMapping() { ::munmap(const_cast<uint8_t*>(data_), length_); }

}  // namespace vesk
