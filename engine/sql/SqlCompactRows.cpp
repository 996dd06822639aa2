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
constexpr size_t kBlockBytes = size_t{1} << 20;

uint8_t* PutVarint(uint8_t* out, size_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<uint8_t>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<uint8_t>(value);
  return out;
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
  // Each piece takes at least one image byte and adds at most two varints.
  scratch_.resize(2 * size + 32);
  uint8_t* out = scratch_.data();
  size_t at = 0;
  while (at < size) {
    // The literal runs up to the next zero run long enough (or to the end).
    size_t end = at;
    size_t zeros = 0;
    while (end < size) {
      const void* zero = std::memchr(image + end, 0, size - end);
      if (zero == nullptr) {
        end = size;
        break;
      }
      end = static_cast<size_t>(static_cast<const uint8_t*>(zero) - image);
      size_t run = end + 1;
      uint64_t word = 0;
      while (run + sizeof word <= size && (std::memcpy(&word, image + run, sizeof word), word == 0)) {
        run += sizeof word;
      }
      while (run < size && image[run] == 0) ++run;
      if (run - end >= kShortestRun || run == size) {
        zeros = run - end;
        break;
      }
      end = run;
    }
    out = PutVarint(out, end - at);
    std::memcpy(out, image + at, end - at);
    out += end - at;
    out = PutVarint(out, zeros);
    at = end + zeros;
  }
  return Store(scratch_.data(), static_cast<size_t>(out - scratch_.data()));
}

size_t CompactRows::Store(const uint8_t* encoded, size_t length) {
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < length) {
    blocks_.emplace_back().reserve(std::max(kBlockBytes, length));
  }
  std::vector<uint8_t>& block = blocks_.back();
  rows_.push_back(
      {static_cast<uint32_t>(blocks_.size() - 1), static_cast<uint32_t>(block.size()), static_cast<uint32_t>(length)});
  block.insert(block.end(), encoded, encoded + length);
  return rows_.size() - 1;
}

void CompactRows::Expand(size_t row, uint8_t* image, size_t size) const {
  const Place& place = rows_.at(row);
  const uint8_t* p = blocks_[place.block].data() + place.offset;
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
  CompactRows kept;
  for (uint32_t row : rows) {
    const Place& place = rows_.at(row);
    kept.Store(blocks_[place.block].data() + place.offset, place.length);
  }
  blocks_ = std::move(kept.blocks_);
  rows_ = std::move(kept.rows_);
}

}  // namespace vesk
