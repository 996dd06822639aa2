#pragma once
// Writes to a file straight to the disk, past the system's page cache, for
// bulk writes whose bytes no one reads while they last (a large copy, a new
// table, a query's result, the indexes built for them). Through the cache,
// every 4 KB written first takes a page of memory, which the system may have
// to free from elsewhere or, in a virtual machine whose host has taken free
// memory back, fault in from the host: for a file the size of a large table
// that costs more than the disk write itself.
//
// The writes go through a second description of the file (the file's other
// users keep theirs as they are); they must cover whole blocks, aligned in
// the file. The system keeps the cache coherent: pages cached for a range
// written are written first and dropped after.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/files/OsFile.h"

namespace vesk {

class DirectFile {
 public:
  static constexpr size_t kBlockBytes = 4096;
  static constexpr size_t kStagingBytes = size_t{4} << 20;
  // Bulk fills of a table this large or larger are written past the cache;
  // smaller ones cost the cache little and are read again soon from there.
  static constexpr uint64_t kLargeTableBytes = uint64_t{512} << 20;

  // Direct writes to `file` (which must outlive them); null when the file has
  // no descriptor (in memory) or cannot be opened for them.
  static std::unique_ptr<DirectFile> Open(OsFile& file);
  ~DirectFile();
  DirectFile(const DirectFile&) = delete;
  DirectFile& operator=(const DirectFile&) = delete;

  // Writes `length` bytes at `offset`, both multiples of kBlockBytes, from
  // any memory (copied through an aligned buffer when not aligned itself).
  // A file system that refuses direct writes gets this and every later one
  // through the cache; a failure raises 13058 as a write through it does.
  void Write(uint64_t offset, const uint8_t* bytes, size_t length);

  // A buffer of kStagingBytes aligned for direct writes, for a caller that
  // gathers its bytes there (no copy then).
  uint8_t* Staging() { return staging_.get(); }
  OsFile& File() { return file_; }

 private:
  struct FreeAligned {
    void operator()(uint8_t* bytes) const;
  };

  DirectFile(OsFile& file, int descriptor);
  // Writes from memory aligned for direct writes.
  void WriteAligned(uint64_t offset, const uint8_t* bytes, size_t length);

  OsFile& file_;
  int descriptor_;
  std::unique_ptr<uint8_t, FreeAligned> staging_;
  bool direct_ = true;  // false once the file system refused a direct write
};

}  // namespace vesk
