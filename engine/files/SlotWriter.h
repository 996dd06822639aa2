#pragma once
// Sequential writing of new record slots at the end of a data file that is
// held exclusively and read by no one while it is filled (a table being
// built by a copy): the slots are filled in a buffer and written in large
// blocks straight to the file, encrypted when the table is, instead of
// passing one by one through the record cache. A fill announced larger
// than a few hundred megabytes goes past the system's page cache where the
// file allows it (DirectAppender): in the cache it would push out the pages
// of the tables in use and take a fresh page of memory per 4 KB, while a
// smaller one costs the cache little and is read again soon from there. A
// full buffer is written by another thread while the caller fills the next
// one; a write's failure is raised by the next call that writes, or by Finish.

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "engine/files/DataFile.h"
#include "engine/files/DirectAppender.h"

namespace vesk {

class SlotWriter {
 public:
  static constexpr size_t kDefaultChunkBytes = 4 * 1024 * 1024;
  static constexpr uint64_t kDefaultDirectFillBytes = uint64_t{512} << 20;

  // Fills announced to take `directFillBytes` or more go past the page cache.
  explicit SlotWriter(DataFile& file, size_t chunkBytes = kDefaultChunkBytes,
                      uint64_t directFillBytes = kDefaultDirectFillBytes);

  // Announces about `slots` slots to come, before the first is handed out.
  void Expect(size_t slots);

  // The next slot (RecordSize bytes, contents undefined) for the caller to
  // fill completely, valid until the next call; `number` receives its number
  // in the file. Writes the buffer when full.
  [[nodiscard]] uint8_t* Next(uint32_t& number);
  // Writes the slots still in the buffer and waits for every write; the
  // file's slot count then covers every slot handed out.
  void Finish();

 private:
  // Hands the filled slots to a write of their own, once the one before
  // has ended.
  void WriteBuffer();
  void AwaitWrite();

  DataFile& file_;
  uint32_t chunkSlots_;
  uint64_t directFillBytes_;
  uint32_t filled_ = 0;
  // Left as the system hands them out: a small fill touches only the
  // pages of the slots it fills.
  std::unique_ptr<uint8_t[]> buffer_;   // being filled
  std::unique_ptr<uint8_t[]> writing_;  // being written
  std::unique_ptr<DirectAppender> direct_;  // null: written through the cache
  // Declared last: destroyed first, it waits for a write still running.
  std::future<void> write_;
};

}  // namespace vesk
