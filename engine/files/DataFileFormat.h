#pragma once
// The bytes of the data file's header and field definitions (layout tables in
// DataFileFormat.cpp). Used by the data file and its field layout only.

#include <cstddef>
#include <cstdint>

#include "engine/files/DataFile.h"
#include "engine/files/FieldTypes.h"

namespace vesk {

constexpr uint8_t kDataFormatVersion = 5;
constexpr size_t kFieldNameCapacity = 30;
constexpr size_t kDefinitionTextCapacity = 50;  // descriptions and value texts

class TableCipher;

// Writes the kDataHeaderSize bytes of `header` to `out`. The password is
// written empty and the engine version is that of this engine. With a
// cipher (an encrypted table) the description's 51 bytes are encrypted.
void EncodeDataHeader(const DataHeader& header, uint8_t* out, TableCipher* cipher = nullptr);
// Reads kDataHeaderSize bytes; a BLOB block size of 0 reads as 512. The
// description of an encrypted header is decrypted with `cipher`, and reads
// as empty without one.
DataHeader DecodeDataHeader(const uint8_t* in, TableCipher* cipher = nullptr);
// The update stamp alone, from the first kDataUpdateStampBytes of a header
// (plain in an encrypted table too).
constexpr size_t kDataUpdateStampBytes = 4;
int32_t DecodeDataUpdateStamp(const uint8_t* in);

// Writes the kFieldDefinitionSize bytes of `field` to `out`.
void EncodeFieldDefinition(const FieldDefinition& field, uint8_t* out);
// Reads kFieldDefinitionSize bytes into `field`; false (and `field` left
// unchanged) when a length byte overruns its text.
[[nodiscard]] bool DecodeFieldDefinition(const uint8_t* in, FieldDefinition& field);

// Prepares the in-memory header for a write: new update stamp, time of writing.
void StampDataHeader(DataHeader& header);

}  // namespace vesk
