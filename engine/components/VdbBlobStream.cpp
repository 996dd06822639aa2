/*
 * Reads go through the table's ReadBlob, which hands back the whole current value on every Size
 * and Read call, while Write and Truncate go to the table's edit copy of the value; the stream
 * itself keeps only its position.
 */
#include "engine/components/VdbBlobStream.h"

#include <algorithm>
#include <cstring>

#include "engine/files/EngineError.h"

namespace vesk {

TVdbBlobStream::TVdbBlobStream(TVdbTable& table, TField& field, Mode mode)
    : table_(table), field_(field), writing_(mode != Mode::Read) {
  // FieldNo counts from 1; a field number not above 0 has no definition and is reported as not a
  // BLOB.
  const FieldDefinition* definition = field.FieldNo() > 0 ? &table.Cursor().Fields().at(field.FieldNo() - 1) : nullptr;
  if (definition == nullptr || !definition->IsBlob()) ThrowFieldError(VDB_NOTABLOB, table.TableName(), field.FieldName());
  if (writing_ && table.State() != dsEdit && table.State() != dsInsert) throw EDatabaseError(kNotEditingMessage);
  // Only writing streams open the table's edit copy, and Write and Truncate refuse read streams,
  // so PutEditBlob and TruncateEditBlob are reached only after OpenEditBlob.
  if (writing_) table_.OpenEditBlob(field_);
}

size_t TVdbBlobStream::Size() const { return table_.ReadBlob(field_).size(); }

size_t TVdbBlobStream::Read(uint8_t* out, size_t length) {
  const std::vector<uint8_t> value = table_.ReadBlob(field_);
  // A position past the end, e.g. 10 after Seek(10) on a 4-byte value, leaves 0 available, so Read
  // copies nothing and returns 0.
  const size_t available = position_ < value.size() ? value.size() - position_ : 0;
  const size_t count = std::min(length, available);
  if (count > 0) std::memcpy(out, value.data() + position_, count);
  position_ += count;
  return count;
}

void TVdbBlobStream::Write(const uint8_t* data, size_t length) {
  if (!writing_) throw EDatabaseError("Cannot write to a BLOB stream opened for reading");
  table_.PutEditBlob(field_, position_, data, length);
  position_ += length;
}

void TVdbBlobStream::Truncate() {
  if (!writing_) throw EDatabaseError("Cannot write to a BLOB stream opened for reading");
  table_.TruncateEditBlob(field_, position_);
}

}  // namespace vesk
