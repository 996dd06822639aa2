/*
 * Maps with MAP_SHARED and PROT_READ, returning null for a negative descriptor, a zero length or a
 * refused mmap; the destructor unmaps the same range.
 */
#include "engine/files/ReadMapping.h"

#include <sys/mman.h>

namespace vesk {

std::unique_ptr<ReadMapping> ReadMapping::Create(int descriptor, size_t length) {
  if (descriptor < 0 || length == 0) return nullptr;
  void* data = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, descriptor, 0);
  if (data == MAP_FAILED) return nullptr;
  return std::unique_ptr<ReadMapping>(new ReadMapping(static_cast<const uint8_t*>(data), length));
}

ReadMapping::~ReadMapping() { ::munmap(const_cast<uint8_t*>(data_), length_); }

}  // namespace vesk
