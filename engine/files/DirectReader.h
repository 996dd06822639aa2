#pragma once
// Reads long runs of a file that the system's page cache does not hold
// straight from the disk, for a pass that reads each byte once, in order,
// while no one writes the file (a copy under the table's read lock).
// Through the cache, every 4 KB read first takes a fresh page of memory,
// which the system may have to free from elsewhere or, in a virtual machine
// whose host has taken free memory back, fault in from the host: reading a
// large table that way costs more than the disk reads and the copy's own
// work together. A run the cache holds whole is read from it as usual; the
// system writes changed cached pages out before it reads past them.
//
// After a run read from the disk, the run that follows it is read on a
// thread of the reader's own while the caller works on the first, in the
// guess that the pass goes on where it stopped.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/files/OsFile.h"
#include "engine/files/ReadMapping.h"

namespace vesk {

class DirectReader {
 public:
  static constexpr size_t kBlockBytes = 4096;

  // A reader of `file`; null when the file is kept in memory or cannot be
  // opened for direct reads (it is then read through the cache).
  static std::unique_ptr<DirectReader> Open(OsFile& file);
  ~DirectReader();  // waits for the read ahead under way
  DirectReader(const DirectReader&) = delete;
  DirectReader& operator=(const DirectReader&) = delete;

  // Reads up to `length` bytes at `offset` into `out`; returns the bytes
  // read, short at the end of the file. Throws 9217 on an I/O error.
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t length);

 private:
  struct FreeAligned {
    void operator()(uint8_t* bytes) const;
  };
  // Whole blocks of the file, [start, start + read) of the span asked for.
  struct Blocks {
    std::unique_ptr<uint8_t, FreeAligned> bytes;
    size_t capacity = 0;
    uint64_t start = 0;
    size_t span = 0;
    size_t read = 0;
    int error = 0;  // errno of a failed read
  };

  DirectReader(OsFile& file, int descriptor, std::unique_ptr<ReadMapping> residency);
  // Reads blocks.span bytes from blocks.start past the cache into `blocks`.
  void Fill(Blocks& blocks) const;
  // Has the worker read the `span` bytes from `start` on, unless it is busy.
  void ReadAhead(uint64_t start, size_t span);
  void Work();
  // Waits for the read ahead under way, if any.
  void AwaitAhead(std::unique_lock<std::mutex>& lock);

  OsFile& file_;
  int descriptor_;
  std::unique_ptr<ReadMapping> residency_;  // only asked which pages the cache holds
  bool direct_ = true;  // false once the file system refused a direct read
  Blocks current_;

  std::mutex mutex_;
  std::condition_variable changed_;
  Blocks ahead_;
  bool aheadAsked_ = false;  // the worker is to read, or is reading, ahead_
  bool aheadReady_ = false;  // ahead_ holds what was asked
  bool stop_ = false;
  std::thread worker_;  // declared last: joined first
};

}  // namespace vesk
