#pragma once
// Appends a long run of bytes to a file straight to the disk, past the
// system's page cache, for a bulk fill whose bytes no one reads while it
// lasts (a copy, a new table, a query's result). Through the cache, every
// 4 KB written first takes a page of memory, which the system may have to
// free from elsewhere or, in a virtual machine whose host has taken free
// memory back, fault in from the host: for a file the size of a large table
// that costs more than the disk write itself.
//
// Direct writes need blocks aligned in the file and in memory: the bytes up
// to the first block boundary and those of the last, incomplete block go
// through the cache, the rest through an aligned staging buffer, or straight
// from the caller's memory where it lies as the file does (its address and
// file offset equal modulo the block size: SlotWriter places its buffers so).
// No direct write touches a byte before the offset it starts at, so the
// file's header, which others write through the cache, is never written here.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/files/OsFile.h"

namespace vesk {

class DirectAppender {
 public:
  static constexpr size_t kBlockBytes = 4096;
  static constexpr size_t kStagingBytes = size_t{4} << 20;

  // An appender of `file` from byte `offset` on; null when the file is kept
  // in memory or cannot be opened for direct writes.
  static std::unique_ptr<DirectAppender> Open(OsFile& file, uint64_t offset);
  ~DirectAppender();
  DirectAppender(const DirectAppender&) = delete;
  DirectAppender& operator=(const DirectAppender&) = delete;

  // Appends `length` bytes where the last append ended; every complete block
  // is written before it returns.
  void Append(const uint8_t* bytes, size_t length);
  // Writes the last, incomplete block (through the cache).
  void Finish();

 private:
  struct FreeAligned {
    void operator()(uint8_t* bytes) const;
  };

  DirectAppender(OsFile& file, int descriptor, uint64_t offset);
  // Writes the first `length` staged bytes (whole blocks) at their place.
  void WriteStaged(size_t length);
  // Writes `length` bytes (whole blocks, block-aligned in memory) at file offset `at`.
  void WriteBlocks(const uint8_t* bytes, size_t length, uint64_t at);
  static bool IsBlockAligned(const uint8_t* bytes);

  OsFile& file_;
  int descriptor_;
  uint64_t next_;     // the file offset of the next byte appended
  size_t staged_ = 0;  // bytes in staging_, the first at next_ - staged_ (a block boundary)
  std::unique_ptr<uint8_t, FreeAligned> staging_;
  // False once the file system refused a direct write: the rest goes through the cache.
  bool direct_ = true;
};

}  // namespace vesk
