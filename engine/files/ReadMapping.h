#pragma once
// A read-only view of a file's bytes shared with the operating system's
// page cache: writes to the file, by this process or another, show through
// it at once. Touching a byte at or past the file's end kills the process,
// so the owner must know how far the file reaches before it reads.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vesk {

class ReadMapping {
 public:
  // Maps `length` bytes from the start of the open file `descriptor` (the
  // length may exceed the file: only the address range is reserved). Null
  // when the system refuses, so the caller reads the file instead.
  [[nodiscard]] static std::unique_ptr<ReadMapping> Create(int descriptor, size_t length);
  ~ReadMapping();
  ReadMapping(const ReadMapping&) = delete;
  ReadMapping& operator=(const ReadMapping&) = delete;

  const uint8_t* Data() const { return data_; }
  size_t Length() const { return length_; }

 private:
  ReadMapping(const uint8_t* data, size_t length) : data_(data), length_(length) {}

  const uint8_t* data_;
  size_t length_;
};

}  // namespace vesk
