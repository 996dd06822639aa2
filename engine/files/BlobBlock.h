#pragma once
// One block of the BLOB file as held in memory: the block's bytes exactly as
// stored, read and changed through typed accessors. Setters mark the block
// dirty only when the stored value really changes, so rewriting an unchanged
// value costs no write. Layout table in BlobBlock.cpp.

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

struct BlobBlock {
  int32_t number = 0;
  bool dirty = false;
  std::vector<uint8_t> bytes;  // the whole block, header and data area

  int32_t Prev() const;
  int32_t Next() const;
  uint16_t UsedBytes() const;
  int32_t Signature() const;
  int32_t TotalLength() const;
  const uint8_t* Data() const;
  uint32_t DataAreaSize() const;

  void SetPrev(int32_t value);
  void SetNext(int32_t value);
  void SetUsedBytes(uint16_t value);
  void SetSignature(int32_t value);
  void SetTotalLength(int32_t value);
  // Replaces the data area with `length` bytes of `data` and zeroes the rest.
  // Raises 10029 (naming `table`) when `length` exceeds the data area.
  void PutData(const uint8_t* data, size_t length, const std::string& table);
  // Zeroes the whole block and marks it dirty (a block taken for a new chain).
  void Clear();
};

}  // namespace vesk
