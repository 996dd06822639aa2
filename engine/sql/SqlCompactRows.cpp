#include "engine/sql/SqlCompactRows.h"

#include <algorithm>
#include <cstring>

// A row is a sequence of pieces until its size is reached:
//   varint  literal length L
//   L bytes the literal bytes
//   varint  number of zero bytes that follow them
// Varints hold 7 bits a byte, least significant first, bit 7 set on every
// byte but the last. Zero runs shorter than kShortestRun stay in the literal.

namespace vesk {
namespace {

constexpr size_t kShortestRun = 4;  // a shorter run costs more as a piece than as literal bytes

void PutVarint(std::vector<uint8_t>& out, size_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<uint8_t>(value));
}

size_t GetVarint(const uint8_t*& p) {
  size_t value = 0;
  for (int shift = 0;; shift += 7) {
    const uint8_t byte = *p++;
    value |= size_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80) == 0) return value;
  }
}

}  // namespace

size_t CompactRows::Add(const uint8_t* image, size_t size) {
  starts_.push_back(bytes_.size());
  size_t at = 0;
  while (at < size) {
    // The literal runs up to the next zero run long enough (or to the end).
    size_t end = at;
    size_t zeros = 0;
    while (end < size) {
      if (image[end] != 0) {
        ++end;
        continue;
      }
      size_t run = end;
      while (run < size && image[run] == 0) ++run;
      if (run - end >= kShortestRun || run == size) {
        zeros = run - end;
        break;
      }
      end = run;
    }
    PutVarint(bytes_, end - at);
    bytes_.insert(bytes_.end(), image + at, image + end);
    PutVarint(bytes_, zeros);
    at = end + zeros;
  }
  return starts_.size() - 1;
}

void CompactRows::Expand(size_t row, uint8_t* image, size_t size) const {
  const uint8_t* p = bytes_.data() + starts_.at(row);
  size_t at = 0;
  while (at < size) {
    const size_t literal = std::min(GetVarint(p), size - at);
    std::memcpy(image + at, p, literal);
    p += literal;
    at += literal;
    const size_t zeros = std::min(GetVarint(p), size - at);
    std::memset(image + at, 0, zeros);
    at += zeros;
  }
}

void CompactRows::Keep(const std::vector<uint32_t>& rows) {
  std::vector<uint8_t> bytes;
  std::vector<size_t> starts;
  starts.reserve(rows.size());
  for (uint32_t row : rows) {
    const size_t begin = starts_.at(row);
    const size_t end = row + 1 < starts_.size() ? starts_[row + 1] : bytes_.size();
    starts.push_back(bytes.size());
    bytes.insert(bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(begin),
                 bytes_.begin() + static_cast<std::ptrdiff_t>(end));
  }
  bytes_ = std::move(bytes);
  starts_ = std::move(starts);
}

}  // namespace vesk
