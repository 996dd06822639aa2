#pragma once
// A bit per physical record slot (bit n for slot n; bit 0 is never set by the
// cursor, slots start at 1), kept in 64-bit words so that counting, the set
// operations and the searches for the next set bit run a word at a time.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk {

class TRecordsBitmap {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  TRecordsBitmap() = default;
  explicit TRecordsBitmap(size_t size) { Resize(size); }

  size_t Size() const { return size_; }
  // New bits are clear; bits beyond a smaller size are dropped.
  void Resize(size_t size);
  void ClearAll();
  void SetAll();

  void Set(size_t bit) { words_[bit >> 6] |= Mask(bit); }
  void Clear(size_t bit) { words_[bit >> 6] &= ~Mask(bit); }
  void Assign(size_t bit, bool value) { value ? Set(bit) : Clear(bit); }
  // False for a bit beyond the size.
  bool Test(size_t bit) const { return bit < size_ && (words_[bit >> 6] & Mask(bit)) != 0; }
  // Sets bits [first, last] (inclusive; nothing when last < first).
  void SetRange(size_t first, size_t last);

  [[nodiscard]] size_t Count() const;

  // Operands of a different size act as if padded with clear bits.
  TRecordsBitmap& operator&=(const TRecordsBitmap& other);
  TRecordsBitmap& operator|=(const TRecordsBitmap& other);
  TRecordsBitmap& operator^=(const TRecordsBitmap& other);
  // Flips every bit below the size.
  void Not();

  // The first set bit >= `from`, or npos.
  [[nodiscard]] size_t NextSet(size_t from) const;
  // The last set bit <= `from`, or npos.
  [[nodiscard]] size_t PreviousSet(size_t from) const;

  bool operator==(const TRecordsBitmap& other) const = default;

 private:
  static uint64_t Mask(size_t bit) { return uint64_t{1} << (bit & 63); }
  void TrimTail();

  std::vector<uint64_t> words_;
  size_t size_ = 0;
};

}  // namespace vesk
