/*
 * Reads a file past the page cache through a second O_DIRECT description into block-aligned
 * buffers, then copies the bytes asked for to the caller. ReadAt takes a run from ahead_ when the
 * worker has read that very range. It reads through the cache when the residency mapping finds the
 * run held there. Otherwise it reads the run itself into current_, and after a full run it asks
 * the worker for the next. mutex_, aheadAsked_ and aheadReady_ pass ahead_ between the two
 * threads.
 */
#include "engine/files/DirectReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "engine/files/EngineError.h"

namespace vesk {
namespace {

// As far as a table file can reach: the mapping only reserves addresses.
constexpr size_t kResidencySpan = size_t{1} << 40;

uint64_t BlockStart(uint64_t offset) { return offset / DirectReader::kBlockBytes * DirectReader::kBlockBytes; }
// Rounds up to a block boundary: BlockEnd(5000) is 8192, while BlockEnd(4096) stays 4096.
uint64_t BlockEnd(uint64_t offset) { return BlockStart(offset + DirectReader::kBlockBytes - 1); }

}  // namespace

void DirectReader::FreeAligned::operator()(uint8_t* bytes) const { std::free(bytes); }

std::unique_ptr<DirectReader> DirectReader::Open(OsFile& file) {
  const int descriptor = OpenPastCache(file, O_RDONLY);
  if (descriptor < 0) return nullptr;
  auto residency = ReadMapping::Create(file.Descriptor(), kResidencySpan);
  if (!residency) {
    ::close(descriptor);
    return nullptr;
  }
  return std::unique_ptr<DirectReader>(new DirectReader(file, descriptor, std::move(residency)));
}

DirectReader::DirectReader(OsFile& file, int descriptor, std::unique_ptr<ReadMapping> residency)
    : file_(file), descriptor_(descriptor), residency_(std::move(residency)) {}

DirectReader::~DirectReader() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  // The worker is joined before the descriptor closes, so any Fill it has under way still reads
  // from an open descriptor.
  if (worker_.joinable()) worker_.join();
  ::close(descriptor_);
}

size_t DirectReader::ReadAt(uint64_t offset, uint8_t* out, size_t length) {
  const uint64_t start = BlockStart(offset);
  // For offset 5000 and length 100, start is 4096 and span is BlockEnd(5100) - 4096 = 4096, which
  // is one block.
  const size_t span = BlockEnd(offset + length) - start;
  {
    std::unique_lock lock(mutex_);
    AwaitAhead(lock);
    // Waiting first means ahead_ is never taken mid-read. A finished read ahead is used only if it
    // starts at the same block, covers the whole span and did not fail.
    if (aheadReady_ && ahead_.start == start && ahead_.span >= span && ahead_.error == 0) {
      std::swap(current_, ahead_);
    } else if (!direct_ || residency_->Resident(offset, length)) {
      return file_.ReadAt(offset, out, length);
    } else {
      current_.start = start;
      current_.span = span;
      lock.unlock();
      Fill(current_);
      lock.lock();
    }
    // Whatever ahead_ held is now either stale or swapped into current_, so it is not offered
    // again.
    aheadReady_ = false;
  }
  if (current_.error == EINVAL) {
    direct_ = false;  // opened for direct reads, yet refused them
    return file_.ReadAt(offset, out, length);
  }
  if (current_.error != 0) ThrowTableError(VDB_READERR, file_.TableName());
  const size_t skip = offset - start;
  // Bytes past the end of the file were never read. With skip 904 and read 4096, at most 3192
  // bytes come back, and none when read ends before skip.
  const size_t got = current_.read > skip ? std::min(length, current_.read - skip) : 0;
  std::memcpy(out, current_.bytes.get() + skip, got);
  // A run that ends inside the file is likely followed by the next.
  if (got == length) ReadAhead(BlockStart(offset + length), span + kBlockBytes);
  return got;
}

void DirectReader::Fill(Blocks& blocks) const {
  blocks.read = 0;
  blocks.error = 0;
  // The buffer only grows. A span that fits the capacity reuses it, and a failed allocation is
  // reported as ENOMEM.
  if (blocks.span > blocks.capacity) {
    blocks.bytes.reset(static_cast<uint8_t*>(std::aligned_alloc(kBlockBytes, blocks.span)));
    blocks.capacity = blocks.bytes ? blocks.span : 0;
    if (!blocks.bytes) {
      blocks.error = ENOMEM;
      return;
    }
  }
  while (blocks.read < blocks.span) {
    const ssize_t n = ::pread(descriptor_, blocks.bytes.get() + blocks.read, blocks.span - blocks.read,
                              static_cast<off_t>(blocks.start + blocks.read));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      blocks.error = errno;
      return;
    }
    if (n == 0) return;
    blocks.read += static_cast<size_t>(n);
    // A read that ends inside a block has met the end of the file.
    if (blocks.read % kBlockBytes != 0) return;
  }
}

void DirectReader::ReadAhead(uint64_t start, size_t span) {
  if (residency_->Resident(start, span)) return;
  std::lock_guard lock(mutex_);
  if (!worker_.joinable()) {
    try {
      worker_ = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
      return;  // no thread to be had: every run is read when asked for
    }
  }
  ahead_.start = start;
  ahead_.span = span;
  aheadAsked_ = true;
  changed_.notify_all();
}

void DirectReader::AwaitAhead(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return !aheadAsked_; });
}

void DirectReader::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || aheadAsked_; });
    if (stop_) return;
    lock.unlock();
    Fill(ahead_);  // ahead_ is the worker's alone while asked
    lock.lock();
    aheadAsked_ = false;
    aheadReady_ = true;
    changed_.notify_all();
  }
}

}  // namespace vesk
