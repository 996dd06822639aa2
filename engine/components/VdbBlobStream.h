#pragma once
// A stream over one BLOB field of a TVdbTable's active record, for memo and
// graphic fields read or written piece by piece. Reading works in any state;
// writing needs the table in edit or insert state, and the bytes reach the
// file when the record is posted (Cancel drops them).

#include <cstddef>
#include <cstdint>

#include "engine/components/VdbTable.h"

namespace vesk {

class TVdbBlobStream {
 public:
  enum class Mode { Read, Write, ReadWrite };

  // 10753 when the field is not a BLOB field; EDatabaseError when writing
  // outside edit or insert state.
  TVdbBlobStream(TVdbTable& table, TField& field, Mode mode);

  size_t Size() const;
  size_t Position() const { return position_; }
  void Seek(size_t position) { position_ = position; }
  // Copies up to `length` bytes from the position on; returns the bytes read.
  size_t Read(uint8_t* out, size_t length);
  // Writes at the position, growing the value (a gap reads as zeros).
  void Write(const uint8_t* data, size_t length);
  // Cuts the value at the position.
  void Truncate();

 private:
  TVdbTable& table_;
  TField& field_;
  bool writing_;
  size_t position_ = 0;
};

}  // namespace vesk
