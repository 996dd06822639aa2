/*
 * Writes whole blocks past the page cache through a second, write-only O_DIRECT description of an
 * open file. Memory not aligned to a block is first copied through the 4 MB aligned staging
 * buffer. Once the file system answers EINVAL, WriteAligned sends that write's remainder, and
 * every later write, through the OsFile instead.
 */
#include "engine/files/DirectFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/files/EngineError.h"

namespace vesk {

void DirectFile::FreeAligned::operator()(uint8_t* bytes) const { std::free(bytes); }

std::unique_ptr<DirectFile> DirectFile::Open(OsFile& file) {
  if (file.Descriptor() < 0 || file.ReadOnly()) return nullptr;
  // The very file open, whatever its path has become.
  const std::string self = "/proc/self/fd/" + std::to_string(file.Descriptor());
  const int descriptor = ::open(self.c_str(), O_WRONLY | O_DIRECT | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  std::unique_ptr<DirectFile> direct(new DirectFile(file, descriptor));
  // If the allocation failed, this returns null and the destructor of `direct` closes the
  // descriptor.
  if (!direct->staging_) return nullptr;
  return direct;
}

DirectFile::DirectFile(OsFile& file, int descriptor)
    : file_(file), descriptor_(descriptor),
      staging_(static_cast<uint8_t*>(std::aligned_alloc(kBlockBytes, kStagingBytes))) {}

DirectFile::~DirectFile() { ::close(descriptor_); }

void DirectFile::Write(uint64_t offset, const uint8_t* bytes, size_t length) {
  if (reinterpret_cast<uintptr_t>(bytes) % kBlockBytes == 0) {
    WriteAligned(offset, bytes, length);
    return;
  }
  for (size_t done = 0; done < length;) {
    // Each chunk is at most kStagingBytes, so a 10 MB unaligned write goes out as 4, 4 and 2 MB
    // pieces, each at offset + done.
    const size_t n = std::min(kStagingBytes, length - done);
    std::memcpy(staging_.get(), bytes + done, n);
    WriteAligned(offset + done, staging_.get(), n);
    done += n;
  }
}

void DirectFile::WriteAligned(uint64_t offset, const uint8_t* bytes, size_t length) {
  size_t done = 0;
  while (done < length) {
    if (!direct_) {
      file_.WriteAt(offset + done, bytes + done, length - done);
      return;
    }
    const ssize_t n = ::pwrite(descriptor_, bytes + done, length - done, static_cast<off_t>(offset + done));
    // An interrupted pwrite is retried at the same place.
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
