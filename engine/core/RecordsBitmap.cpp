#include "engine/core/RecordsBitmap.h"

#include <algorithm>
#include <bit>

namespace vesk {

void TRecordsBitmap::Resize(size_t size) {
  size_ = size;
  words_.resize((size + 63) / 64, 0);
  TrimTail();
}

void TRecordsBitmap::ClearAll() { std::fill(words_.begin(), words_.end(), 0); }

void TRecordsBitmap::SetAll() {
  std::fill(words_.begin(), words_.end(), ~uint64_t{0});
  TrimTail();
}

// Bits at and beyond the size stay clear so that Count and the searches need no checks.
void TRecordsBitmap::TrimTail() {
  if (size_ % 64 != 0 && !words_.empty()) words_.back() &= (uint64_t{1} << (size_ % 64)) - 1;
}

void TRecordsBitmap::SetRange(size_t first, size_t last) {
  if (last >= size_) last = size_ - 1;
  if (size_ == 0 || last < first) return;
  size_t firstWord = first >> 6, lastWord = last >> 6;
  uint64_t head = ~uint64_t{0} << (first & 63);
  uint64_t tail = ~uint64_t{0} >> (63 - (last & 63));
  if (firstWord == lastWord) {
    words_[firstWord] |= head & tail;
    return;
  }
  words_[firstWord] |= head;
  std::fill(words_.begin() + static_cast<ptrdiff_t>(firstWord) + 1, words_.begin() + static_cast<ptrdiff_t>(lastWord),
            ~uint64_t{0});
  words_[lastWord] |= tail;
}

namespace {

// Counting bits is most of a count over a large table. The build targets
// every x86-64 processor, where std::popcount is a sequence of shifts and
// adds; nearly all have an instruction for it, several times faster, which
// a second copy of this function, chosen when the program loads, uses.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("popcnt", "default")))
#endif
size_t CountBits(const std::vector<uint64_t>& words) {
  size_t count = 0;
  for (uint64_t word : words) count += static_cast<size_t>(std::popcount(word));
  return count;
}

}  // namespace

size_t TRecordsBitmap::Count() const { return CountBits(words_); }

TRecordsBitmap& TRecordsBitmap::operator&=(const TRecordsBitmap& other) {
  const size_t common = std::min(words_.size(), other.words_.size());
  for (size_t i = 0; i < common; ++i) words_[i] &= other.words_[i];
  std::fill(words_.begin() + static_cast<ptrdiff_t>(common), words_.end(), 0);
  return *this;
}

TRecordsBitmap& TRecordsBitmap::operator|=(const TRecordsBitmap& other) {
  const size_t common = std::min(words_.size(), other.words_.size());
  for (size_t i = 0; i < common; ++i) words_[i] |= other.words_[i];
  TrimTail();
  return *this;
}

TRecordsBitmap& TRecordsBitmap::operator^=(const TRecordsBitmap& other) {
  const size_t common = std::min(words_.size(), other.words_.size());
  for (size_t i = 0; i < common; ++i) words_[i] ^= other.words_[i];
  TrimTail();
  return *this;
}

void TRecordsBitmap::Not() {
  for (uint64_t& word : words_) word = ~word;
  TrimTail();
}

size_t TRecordsBitmap::NextSet(size_t from) const {
  if (from >= size_) return npos;
  size_t index = from >> 6;
  uint64_t word = words_[index] & (~uint64_t{0} << (from & 63));
  while (word == 0) {
    if (++index == words_.size()) return npos;
    word = words_[index];
  }
  return index * 64 + static_cast<size_t>(std::countr_zero(word));
}

size_t TRecordsBitmap::PreviousSet(size_t from) const {
  if (size_ == 0) return npos;
  if (from >= size_) from = size_ - 1;
  size_t index = from >> 6;
  uint64_t word = words_[index] & (~uint64_t{0} >> (63 - (from & 63)));
  while (word == 0) {
    if (index == 0) return npos;
    word = words_[--index];
  }
  return index * 64 + 63 - static_cast<size_t>(std::countl_zero(word));
}

}  // namespace vesk
