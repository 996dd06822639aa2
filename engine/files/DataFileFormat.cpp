#include "engine/files/DataFileFormat.h"

// The header and the field definitions of <name>.DAT (all numbers
// little-endian; string[N] is a length byte followed by N bytes, zero-padded).
// Where they lie in the file is described in DataFile.cpp.
//
// Header:
//   offset size  type        meaning
//   0    4   int32       update stamp, incremented by every header write
//   4    4   int32       BLOB block size (low 16 bits; 0 means 512)
//   8    1   byte        format version, 5
//   9    4   int32       first free record: head of the chain of deleted slots, 0 = none
//   13   4   int32       next record number: slot count + 1
//   17   4   int32       last record ID handed out (auto-increment counter)
//   21   2   uint16      record size
//   23   2   uint16      field count (at most 1024)
//   25   2   uint16      number of BLOB fields (at most 128)
//   27   8   double      last updated: local days since 1899-12-30 minus 693594.0
//   35   51  string[50]  description; all 51 bytes encrypted in an encrypted table
//   86   1   byte        encrypted flag: 1 when a key block follows the header (DataFile.cpp)
//   87   16  string[15]  password: always empty (an encrypted table keeps a verifier in its key block)
//   103  2   uint16      language ID (0 = plain byte order)
//   105  2   uint16      sort ID
//   107  2   uint16      user major version
//   109  2   uint16      user minor version
//   111  1   byte        change under way: 1 from a writer's first write of a change until
//                         the header that ends it; left 1 by a writer that stopped midway
//   112  4   int32       last BLOB signature handed out
//   116  4   int32       engine version of the last writer: 32100
//   120  4   int32       0
//   124  3   -           reserved, zero
//
// Field definition (768 bytes):
//   offset size  type        meaning
//   0    2   uint16      field number, 1-based, equal to the position
//   2    31  string[30]  name
//   33   51  string[50]  description
//   84   1   byte        type (FieldTypeCode)
//   85   1   byte        subtype (FieldSubtypeCode)
//   86   1   byte        declared size: strings, bytes, variable bytes; else 0
//   87   1   byte        decimals: BCD only
//   88   1   byte        physical size of the value in the slot
//   89   1   byte        physical decimals (copy of 87)
//   90   2   uint16      offset of the field's null flag in the slot; 5 for auto-increment
//   92   1   byte        required flag
//   93   1   byte        character case: 0 unchanged, 1 lower, 2 upper
//   94   51  string[50]  minimum value text
//   145  51  string[50]  maximum value text
//   196  51  string[50]  default value text
//   247  521 -           zero

#include <cstring>

#include "engine/files/Calendar.h"
#include "engine/files/Coding.h"
#include "engine/files/TableCipher.h"

namespace vesk {
namespace {

// Header offsets.
constexpr size_t kUpdateStampAt = 0;
constexpr size_t kBlobBlockSizeAt = 4;
constexpr size_t kVersionAt = 8;
constexpr size_t kFirstFreeAt = 9;
constexpr size_t kNextRecordAt = 13;
constexpr size_t kLastRecordIdAt = 17;
constexpr size_t kRecordSizeAt = 21;
constexpr size_t kFieldCountAt = 23;
constexpr size_t kBlobFieldCountAt = 25;
constexpr size_t kLastUpdatedAt = 27;
constexpr size_t kDescriptionAt = 35;
constexpr size_t kEncryptedAt = 86;
constexpr size_t kPasswordAt = 87;
constexpr size_t kLanguageIdAt = 103;
constexpr size_t kSortIdAt = 105;
constexpr size_t kUserMajorAt = 107;
constexpr size_t kUserMinorAt = 109;
constexpr size_t kChangedFlagAt = 111;
constexpr size_t kLastBlobSignatureAt = 112;
constexpr size_t kEngineVersionAt = 116;
constexpr size_t kReservedAt = 124;
static_assert(kReservedAt + 3 == kDataHeaderSize);

// Field definition offsets.
constexpr size_t kNumberAt = 0;
constexpr size_t kNameAt = 2;
constexpr size_t kFieldDescriptionAt = 33;
constexpr size_t kTypeAt = 84;
constexpr size_t kSubtypeAt = 85;
constexpr size_t kSizeAt = 86;
constexpr size_t kDecimalsAt = 87;
constexpr size_t kPhysicalSizeAt = 88;
constexpr size_t kPhysicalDecimalsAt = 89;
constexpr size_t kOffsetAt = 90;
constexpr size_t kRequiredAt = 92;
constexpr size_t kCharCaseAt = 93;
constexpr size_t kMinValueAt = 94;
constexpr size_t kMaxValueAt = 145;
constexpr size_t kDefaultValueAt = 196;
constexpr size_t kInMemoryAreaAt = 247;
static_assert(kInMemoryAreaAt + 521 == kFieldDefinitionSize);

constexpr size_t kPasswordCapacity = 15;  // kept empty
constexpr size_t kDescriptionBytes = 1 + kDefinitionTextCapacity;
static_assert(kDescriptionBytes >= kMinCipherUnitSize);
static_assert(kPasswordAt + 1 + kPasswordCapacity == kLanguageIdAt);
static_assert(kDescriptionAt + 1 + kDefinitionTextCapacity == kEncryptedAt);
static_assert(kNameAt + 1 + kFieldNameCapacity == kFieldDescriptionAt);

constexpr int32_t kEngineVersion = 32100;
constexpr double kLastUpdatedBias = 693594.0;  // also the day number of 1899-12-30
constexpr uint32_t kDefaultBlobBlockSize = 512;

}  // namespace

void EncodeDataHeader(const DataHeader& h, uint8_t* p, TableCipher* cipher) {
  std::memset(p, 0, kDataHeaderSize);
  PutInt32LE(p + kUpdateStampAt, h.updateStamp);
  PutInt32LE(p + kBlobBlockSizeAt, h.blobBlockSize);
  p[kVersionAt] = h.version;
  PutInt32LE(p + kFirstFreeAt, h.firstFreeRecord);
  PutInt32LE(p + kNextRecordAt, h.nextRecordNumber);
  PutInt32LE(p + kLastRecordIdAt, h.lastRecordId);
  PutUInt16LE(p + kRecordSizeAt, h.recordSize);
  PutUInt16LE(p + kFieldCountAt, h.fieldCount);
  PutUInt16LE(p + kBlobFieldCountAt, h.blobFieldCount);
  PutDoubleLE(p + kLastUpdatedAt, h.lastUpdated);
  PutShortString(p + kDescriptionAt, kDefinitionTextCapacity, h.description);
  p[kEncryptedAt] = h.encrypted ? 1 : 0;
  PutShortString(p + kPasswordAt, kPasswordCapacity, "");
  PutUInt16LE(p + kLanguageIdAt, h.languageId);
  PutUInt16LE(p + kSortIdAt, h.sortId);
  PutUInt16LE(p + kUserMajorAt, h.userMajorVersion);
  PutUInt16LE(p + kUserMinorAt, h.userMinorVersion);
  p[kChangedFlagAt] = h.changeUnderway ? 1 : 0;
  PutInt32LE(p + kLastBlobSignatureAt, h.lastBlobSignature);
  PutInt32LE(p + kEngineVersionAt, kEngineVersion);
  if (cipher != nullptr) cipher->Encrypt(CipherUnit::Description, 0, p + kDescriptionAt, kDescriptionBytes);
}

int32_t DecodeDataUpdateStamp(const uint8_t* p) {
  static_assert(kUpdateStampAt + sizeof(int32_t) == kDataUpdateStampBytes);
  return GetInt32LE(p + kUpdateStampAt);
}

DataHeader DecodeDataHeader(const uint8_t* p, TableCipher* cipher) {
  DataHeader h;
  h.updateStamp = GetInt32LE(p + kUpdateStampAt);
  h.changeUnderway = p[kChangedFlagAt] != 0;
  uint32_t blockSize = GetUInt32LE(p + kBlobBlockSizeAt) & 0xFFFF;
  h.blobBlockSize = static_cast<int32_t>(blockSize == 0 ? kDefaultBlobBlockSize : blockSize);
  h.version = p[kVersionAt];
  h.firstFreeRecord = GetInt32LE(p + kFirstFreeAt);
  h.nextRecordNumber = GetInt32LE(p + kNextRecordAt);
  h.lastRecordId = GetInt32LE(p + kLastRecordIdAt);
  h.recordSize = GetUInt16LE(p + kRecordSizeAt);
  h.fieldCount = GetUInt16LE(p + kFieldCountAt);
  h.blobFieldCount = GetUInt16LE(p + kBlobFieldCountAt);
  h.lastUpdated = GetDoubleLE(p + kLastUpdatedAt);
  h.encrypted = p[kEncryptedAt] != 0;
  if (!h.encrypted) {
    h.description = GetShortString(p + kDescriptionAt, kDefinitionTextCapacity);
  } else if (cipher != nullptr) {
    uint8_t description[kDescriptionBytes];
    std::memcpy(description, p + kDescriptionAt, kDescriptionBytes);
    cipher->Decrypt(CipherUnit::Description, 0, description, kDescriptionBytes);
    h.description = GetShortString(description, kDefinitionTextCapacity);
  }
  h.languageId = GetUInt16LE(p + kLanguageIdAt);
  h.sortId = GetUInt16LE(p + kSortIdAt);
  h.userMajorVersion = GetUInt16LE(p + kUserMajorAt);
  h.userMinorVersion = GetUInt16LE(p + kUserMinorAt);
  h.lastBlobSignature = GetInt32LE(p + kLastBlobSignatureAt);
  return h;
}

void EncodeFieldDefinition(const FieldDefinition& f, uint8_t* p) {
  std::memset(p, 0, kFieldDefinitionSize);
  PutUInt16LE(p + kNumberAt, f.number);
  PutShortString(p + kNameAt, kFieldNameCapacity, f.name);
  PutShortString(p + kFieldDescriptionAt, kDefinitionTextCapacity, f.description);
  p[kTypeAt] = f.type;
  p[kSubtypeAt] = f.subtype;
  p[kSizeAt] = f.size;
  p[kDecimalsAt] = f.decimals;
  p[kPhysicalSizeAt] = f.physicalSize;
  p[kPhysicalDecimalsAt] = f.physicalDecimals;
  PutUInt16LE(p + kOffsetAt, f.offset);
  p[kRequiredAt] = f.required ? 1 : 0;
  p[kCharCaseAt] = f.charCase;
  PutShortString(p + kMinValueAt, kDefinitionTextCapacity, f.minValue);
  PutShortString(p + kMaxValueAt, kDefinitionTextCapacity, f.maxValue);
  PutShortString(p + kDefaultValueAt, kDefinitionTextCapacity, f.defaultValue);
}

bool DecodeFieldDefinition(const uint8_t* p, FieldDefinition& f) {
  if (p[kNameAt] > kFieldNameCapacity) return false;
  for (size_t at : {kFieldDescriptionAt, kMinValueAt, kMaxValueAt, kDefaultValueAt}) {
    if (p[at] > kDefinitionTextCapacity) return false;
  }
  f.number = GetUInt16LE(p + kNumberAt);
  f.name = GetShortString(p + kNameAt, kFieldNameCapacity);
  f.description = GetShortString(p + kFieldDescriptionAt, kDefinitionTextCapacity);
  f.type = p[kTypeAt];
  f.subtype = p[kSubtypeAt];
  f.size = p[kSizeAt];
  f.decimals = p[kDecimalsAt];
  f.physicalSize = p[kPhysicalSizeAt];
  f.physicalDecimals = p[kPhysicalDecimalsAt];
  f.offset = GetUInt16LE(p + kOffsetAt);
  f.required = p[kRequiredAt] != 0;
  f.charCase = p[kCharCaseAt];
  f.minValue = GetShortString(p + kMinValueAt, kDefinitionTextCapacity);
  f.maxValue = GetShortString(p + kMaxValueAt, kDefinitionTextCapacity);
  f.defaultValue = GetShortString(p + kDefaultValueAt, kDefinitionTextCapacity);
  return true;
}

void StampDataHeader(DataHeader& h) {
  h.updateStamp = static_cast<int32_t>(static_cast<uint32_t>(h.updateStamp) + 1u);
  LocalDateTime now = LocalNow();
  double sinceBase = now.date.day - kLastUpdatedBias + now.time.ms / 86400000.0;
  h.lastUpdated = sinceBase - kLastUpdatedBias;
}

}  // namespace vesk
