#include "engine/files/DirectAppender.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/files/EngineError.h"
#include "engine/files/FaultInjection.h"

namespace vesk {

void DirectAppender::FreeAligned::operator()(uint8_t* bytes) const { std::free(bytes); }

std::unique_ptr<DirectAppender> DirectAppender::Open(OsFile& file, uint64_t offset) {
  if (file.ReadOnly()) return nullptr;
  // The file's other users keep their descriptions as they are.
  const int descriptor = OpenPastCache(file, O_WRONLY);
  if (descriptor < 0) return nullptr;
  std::unique_ptr<DirectAppender> appender(new DirectAppender(file, descriptor, offset));
  if (!appender->staging_) return nullptr;
  return appender;
}

DirectAppender::DirectAppender(OsFile& file, int descriptor, uint64_t offset)
    : file_(file), descriptor_(descriptor), next_(offset),
      staging_(static_cast<uint8_t*>(std::aligned_alloc(kBlockBytes, kStagingBytes))) {}

DirectAppender::~DirectAppender() { ::close(descriptor_); }

void DirectAppender::Append(const uint8_t* bytes, size_t length) {
  while (length > 0) {
    size_t n = 0;
    if (staged_ == 0 && next_ % kBlockBytes != 0) {
      // Up to the first block boundary: the block holds bytes before the run.
      n = std::min<size_t>(length, kBlockBytes - next_ % kBlockBytes);
      file_.WriteAt(next_, bytes, n);
      next_ += n;
    } else if (staged_ == 0 && length >= kBlockBytes && IsBlockAligned(bytes)) {
      // Whole blocks straight from the caller's memory, which lies as the file does.
      n = length - length % kBlockBytes;
      WriteBlocks(bytes, n, next_);
      next_ += n;
    } else {
      // Up to the end of the block begun, when the caller's memory lies as
      // the file does from there on; else as far as the staging buffer goes.
      const size_t toBlockEnd = kBlockBytes - staged_ % kBlockBytes;
      n = std::min(length, IsBlockAligned(bytes + toBlockEnd) ? toBlockEnd : kStagingBytes - staged_);
      std::memcpy(staging_.get() + staged_, bytes, n);
      staged_ += n;
      next_ += n;
      if (staged_ == kStagingBytes || (staged_ % kBlockBytes == 0 && n < length)) {
        WriteStaged(staged_);
        staged_ = 0;
      }
    }
    bytes += n;
    length -= n;
  }
  const size_t whole = staged_ - staged_ % kBlockBytes;
  if (whole == 0) return;
  WriteStaged(whole);
  std::memmove(staging_.get(), staging_.get() + whole, staged_ - whole);
  staged_ -= whole;
}

void DirectAppender::Finish() {
  if (staged_ == 0) return;
  file_.WriteAt(next_ - staged_, staging_.get(), staged_);
  staged_ = 0;
}

void DirectAppender::WriteStaged(size_t length) { WriteBlocks(staging_.get(), length, next_ - staged_); }

bool DirectAppender::IsBlockAligned(const uint8_t* bytes) {
  return reinterpret_cast<uintptr_t>(bytes) % kBlockBytes == 0;
}

void DirectAppender::WriteBlocks(const uint8_t* bytes, size_t length, uint64_t at) {
  if (!direct_) {
    file_.WriteAt(at, bytes, length);
    return;
  }
  if (FaultInjection::BeforeWrite(descriptor_, at, length)) ThrowTableError(VDB_WRITEERR, file_.TableName());
  size_t done = 0;
  while (done < length) {
    if (!direct_) {
      file_.WriteAt(at + done, bytes + done, length - done);
      return;
    }
    const ssize_t n = ::pwrite(descriptor_, bytes + done, length - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EINVAL) {
      direct_ = false;  // opened for direct writes, yet refused them
      continue;
    }
    if (n <= 0) ThrowTableError(VDB_WRITEERR, file_.TableName());
    done += static_cast<size_t>(n);
  }
}

}  // namespace vesk
