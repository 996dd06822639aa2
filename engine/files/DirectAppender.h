#pragma once
// Appends a long run of bytes to a file past the system's page cache
// (DirectFile). The bytes up to the first block boundary and those of the
// last, incomplete block go through the cache, the rest in whole blocks: no
// direct write touches a byte before the offset the run starts at, so the
// file's header, which others write through the cache, is never written here.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/files/DirectFile.h"

namespace vesk {

class DirectAppender {
 public:
  // An appender of `file` from byte `offset` on; null when the file takes no
  // direct writes (DirectFile::Open).
  static std::unique_ptr<DirectAppender> Open(OsFile& file, uint64_t offset);

  // Appends `length` bytes where the last append ended; every complete block
  // is written before it returns.
  void Append(const uint8_t* bytes, size_t length);
  // Writes the last, incomplete block (through the cache).
  void Finish();

 private:
  DirectAppender(std::unique_ptr<DirectFile> direct, uint64_t offset);
  // Writes the first `length` staged bytes (whole blocks) at their place.
  void WriteStaged(size_t length);

  std::unique_ptr<DirectFile> direct_;
  uint64_t next_;      // the file offset of the next byte appended
  size_t staged_ = 0;  // bytes in the staging buffer, the first at next_ - staged_ (a block boundary)
};

}  // namespace vesk
