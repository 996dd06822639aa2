#pragma once
// Record images held between reading a computed result's rows and writing
// them: each slot image with its runs of zero bytes (string padding, null
// fields) left out, end to end in blocks of memory that are never moved, so
// a result of many padded records costs little more memory than the text it
// holds.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk {

class CompactRows {
 public:
  // Adds a row from a slot image of `size` bytes; returns its position.
  size_t Add(const uint8_t* image, size_t size);
  // Writes row `row` back into `image` (`size` bytes, as given to Add).
  void Expand(size_t row, uint8_t* image, size_t size) const;
  size_t Count() const { return rows_.size(); }
  // Keeps only `rows` (ascending positions), which become 0, 1, ...
  void Keep(const std::vector<uint32_t>& rows);

 private:
  struct Place {
    uint32_t block;
    uint32_t offset;
    uint32_t length;
  };
  // Stores an encoded row; returns its position.
  size_t Store(const uint8_t* encoded, size_t length);

  std::vector<std::vector<uint8_t>> blocks_;  // each filled within its first capacity
  std::vector<Place> rows_;
  std::vector<uint8_t> scratch_;
};

}  // namespace vesk
