#include "engine/files/DirectAppender.h"

#include <algorithm>
#include <cstring>

namespace vesk {

std::unique_ptr<DirectAppender> DirectAppender::Open(OsFile& file, uint64_t offset) {
  std::unique_ptr<DirectFile> direct = DirectFile::Open(file);
  if (!direct) return nullptr;
  return std::unique_ptr<DirectAppender>(new DirectAppender(std::move(direct), offset));
}

DirectAppender::DirectAppender(std::unique_ptr<DirectFile> direct, uint64_t offset)
    : direct_(std::move(direct)), next_(offset) {}

void DirectAppender::Append(const uint8_t* bytes, size_t length) {
  constexpr size_t kBlock = DirectFile::kBlockBytes;
  uint8_t* staging = direct_->Staging();
  while (length > 0) {
    size_t n = 0;
    if (staged_ == 0 && next_ % kBlock != 0) {
      // Up to the first block boundary: the block holds bytes before the run.
      n = std::min<size_t>(length, kBlock - next_ % kBlock);
      direct_->File().WriteAt(next_, bytes, n);
      next_ += n;
    } else {
      n = std::min(length, DirectFile::kStagingBytes - staged_);
      std::memcpy(staging + staged_, bytes, n);
      staged_ += n;
      next_ += n;
      if (staged_ == DirectFile::kStagingBytes) {
        WriteStaged(staged_);
        staged_ = 0;
      }
    }
    bytes += n;
    length -= n;
  }
  const size_t whole = staged_ - staged_ % kBlock;
  if (whole == 0) return;
  WriteStaged(whole);
  std::memmove(staging, staging + whole, staged_ - whole);
  staged_ -= whole;
}

void DirectAppender::Finish() {
  if (staged_ == 0) return;
  direct_->File().WriteAt(next_ - staged_, direct_->Staging(), staged_);
  staged_ = 0;
}

void DirectAppender::WriteStaged(size_t length) { direct_->Write(next_ - staged_, direct_->Staging(), length); }

}  // namespace vesk
