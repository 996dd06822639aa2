#pragma once
// Sequential writing of new record slots at the end of a data file that is
// held exclusively and read by no one while it is filled (a table being
// built by a copy): the slots are filled in a buffer and written in large
// blocks straight to the file, encrypted when the table is, instead of
// passing one by one through the record cache. A fill announced larger
// than a few hundred megabytes goes past the system's page cache where the
// file allows it (DirectAppender): in the cache it would push out the pages
// of the tables in use and take a fresh page of memory per 4 KB, while a
// smaller one costs the cache little and is read again soon from there. So
// does a fill of any size whose file is synced when it ends: it waits for
// the disk anyway, and past the cache its writes go while it is filled
// instead of all at the sync.
//
// Full buffers are written in order by a thread of the writer's own while
// the caller fills the next ones; several wait their turn, so that a write
// that is slow to start or to end does not hold the caller up. A write's
// failure is raised by the next call that writes, or by Finish.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/files/DataFile.h"
#include "engine/files/DirectAppender.h"

namespace vesk {

class SlotWriter {
 public:
  static constexpr size_t kDefaultChunkBytes = 4 * 1024 * 1024;
  static constexpr size_t kBuffers = 4;
  static constexpr uint64_t kDefaultDirectFillBytes = uint64_t{512} << 20;

  // Fills announced to take `directFillBytes` or more go past the page cache.
  explicit SlotWriter(DataFile& file, size_t chunkBytes = kDefaultChunkBytes,
                      uint64_t directFillBytes = kDefaultDirectFillBytes);
  // Waits for the write under way; the buffers still waiting are dropped.
  ~SlotWriter();
  SlotWriter(const SlotWriter&) = delete;
  SlotWriter& operator=(const SlotWriter&) = delete;

  // Announces about `slots` slots to come, before the first is handed out,
  // and whether the file is synced once they are written.
  void Expect(size_t slots, bool synced);

  // The next slot (RecordSize bytes, contents undefined) for the caller to
  // fill completely, valid until the next call; `number` receives its number
  // in the file. Writes the buffer when full.
  [[nodiscard]] uint8_t* Next(uint32_t& number);
  // Room in the buffer for up to `wanted` (at least one) slots after those
  // handed out, for a caller that fills several in place at once: `granted`
  // receives how many fit (at least one), `number` the number of the first.
  // None is handed out until Keep. Writes the buffer when full.
  [[nodiscard]] uint8_t* Room(uint32_t wanted, uint32_t& granted, uint32_t& number);
  // Hands out the first `count` slots of the room last given.
  void Keep(uint32_t count);
  // Writes the slots still in the buffer and waits for every write; the
  // file's slot count then covers every slot handed out.
  void Finish();

 private:
  struct Write {
    uint8_t* base;  // the buffer
    const uint8_t* bytes;  // its slots
    uint64_t offset;
    size_t length;
  };

  // Makes a free buffer the one filled; Place puts its first slot.
  void TakeFreeBuffer();
  void Place();
  // The filled slots, reserved in the file and encrypted, to be written.
  Write TakeFilled();
  // Hands the filled slots to the writing thread and takes a free buffer.
  void WriteBuffer();
  void Perform(const Write& write);
  void Writes();  // the writing thread's loop
  void RaiseFailure();  // with mutex_ held

  DataFile& file_;
  uint32_t chunkSlots_;
  uint64_t directFillBytes_;
  uint32_t filled_ = 0;
  // Left as the system hands them out: a small fill touches only the
  // pages of the slots it fills.
  std::vector<std::unique_ptr<uint8_t[]>> buffers_;
  uint8_t* base_ = nullptr;    // the buffer being filled
  uint8_t* buffer_ = nullptr;  // where its slots begin (Place)
  std::unique_ptr<DirectAppender> direct_;  // null: written through the cache

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Write> queue_;  // in file order; the first is being written
  std::vector<uint8_t*> free_;
  std::exception_ptr failure_;
  bool stop_ = false;
  // Declared last: joined first, by the destructor.
  std::thread writer_;  // started by the first write
};

}  // namespace vesk
