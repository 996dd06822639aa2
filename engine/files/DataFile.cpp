#include "engine/files/DataFile.h"

// The data file <name>.DAT (all numbers little-endian; string[N] is a length
// byte followed by N bytes, zero-padded):
//
//   offset                               size                meaning
//   0                                    127                 header
//   127                                  768 x field count   field definitions, in field-number order
//   127 + 768 x fields + (n-1) x recsize record size         record slot n (n = 1, 2, ...)
//
// A well-formed file is exactly header + definitions + (next record number - 1) slots.
//
// Header:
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
//   35   51  string[50]  description
//   86   1   byte        encrypted flag
//   87   16  string[15]  password: empty (an encrypted table keeps a verifier elsewhere)
//   103  2   uint16      language ID (0 = plain byte order)
//   105  2   uint16      sort ID
//   107  2   uint16      user major version
//   109  2   uint16      user minor version
//   111  1   byte        writer's header-changed flag: written 0, ignored when read
//   112  4   int32       last BLOB signature handed out
//   116  4   int32       engine version of the last writer: 32100
//   120  4   int32       0
//   124  3   -           reserved, zero
//
// Field definition (768 bytes):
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
//
// Record slot:
//   0    1   byte        status: 0 active, 1 deleted
//   1    4   int32       active: its own number; deleted: next free slot (0 = end of chain)
//   5    4   int32       record ID (the value of auto-increment fields)
//   9    ... field slots: null flag + physical size each (see RecordCodec.cpp)

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <list>
#include <set>
#include <unordered_map>

#include "engine/files/BlobFile.h"
#include "engine/files/Coding.h"
#include "engine/files/Collation.h"
#include "engine/files/EngineError.h"
#include "engine/files/RecordCodec.h"
#include "engine/files/Utf8.h"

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

constexpr size_t kNameCapacity = 30;
constexpr size_t kTextCapacity = 50;      // descriptions and value texts
constexpr size_t kPasswordCapacity = 15;  // kept empty
static_assert(kPasswordAt + 1 + kPasswordCapacity == kLanguageIdAt);
static_assert(kDescriptionAt + 1 + kTextCapacity == kEncryptedAt);

constexpr uint8_t kFormatVersion = 5;
constexpr int32_t kEngineVersion = 32100;
constexpr double kLastUpdatedBias = 693594.0;  // also the day number of 1899-12-30
constexpr int32_t kMaxCounter = 2147483647;     // record IDs and BLOB signatures wrap to 1 after it
constexpr uint8_t kMaxDeclaredSize = 250;
constexpr uint8_t kMaxBcdDecimals = 63;  // six bits of the sign-and-places byte
constexpr uint32_t kAutoIncOffset = 5;   // the record ID
constexpr uint32_t kReadAheadBytes = 8192;
constexpr uint32_t kDefaultCacheBytes = 16384;
constexpr uint32_t kDefaultCacheCount = 8192;
constexpr uint32_t kDefaultBlobBlockSize = 512;

// Bytes of a value in the slot for each type; 0 for an unknown type.
uint32_t PhysicalSizeOf(uint8_t type, uint8_t size) {
  switch (type) {
    case kTypeString: return size + 1u;
    case kTypeBytes:
    case kTypeVarBytes: return size;
    case kTypeBoolean:
    case kTypeSmallInt:
    case kTypeWord: return 2;
    case kTypeDate:
    case kTypeInteger:
    case kTypeTime:
    case kTypeUInt32: return 4;
    case kTypeBlob:
    case kTypeFloat:
    case kTypeTimestamp:
    case kTypeLargeInt: return 8;
    case kTypeExtended: return 10;
    case kTypeBcd: return 34;
    default: return 0;
  }
}

bool IsKnownType(uint8_t type) { return type == kTypeBytes || type == kTypeVarBytes || PhysicalSizeOf(type, 0) != 0; }
bool HasDeclaredSize(uint8_t type) { return type == kTypeString || type == kTypeBytes || type == kTypeVarBytes; }

bool StartsWithLetter(const std::string& name) {
  if (name.empty()) return false;
  int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(name.data()), i, static_cast<int32_t>(name.size()), c);
  return c >= 0 && u_isalpha(c);
}

std::string Trimmed(const std::string& text) {
  auto blank = [](unsigned char c) { return c <= ' '; };
  auto begin = std::find_if_not(text.begin(), text.end(), blank);
  auto end = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), blank).base();
  return std::string(begin, end);
}

// Assigns physical sizes and offsets in definition order; returns the record size.
uint32_t AssignLayout(std::vector<FieldDefinition>& fields) {
  uint32_t offset = kRecordPrefixSize;
  for (FieldDefinition& field : fields) {
    field.physicalSize = static_cast<uint8_t>(PhysicalSizeOf(field.type, field.size));
    field.physicalDecimals = field.decimals;
    if (field.IsAutoInc()) {
      field.offset = kAutoIncOffset;
    } else {
      field.offset = static_cast<uint16_t>(offset);
      offset += field.physicalSize + 1u;
    }
  }
  return offset;
}

uint16_t BlobFieldCount(const std::vector<FieldDefinition>& fields) {
  return static_cast<uint16_t>(std::count_if(fields.begin(), fields.end(), [](auto& f) { return f.IsBlob(); }));
}

bool ValidTexts(const FieldDefinition& field) {
  for (const std::string* text : {&field.minValue, &field.maxValue, &field.defaultValue}) {
    if (text->size() > kTextCapacity) return false;
  }
  return IsValidConstantText(field, field.defaultValue, true) && IsValidConstantText(field, field.minValue, false) &&
         IsValidConstantText(field, field.maxValue, false);
}

void EncodeHeader(const DataHeader& h, uint8_t* p) {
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
  PutShortString(p + kDescriptionAt, kTextCapacity, h.description);
  p[kEncryptedAt] = h.encrypted ? 1 : 0;
  PutShortString(p + kPasswordAt, kPasswordCapacity, "");
  PutUInt16LE(p + kLanguageIdAt, h.languageId);
  PutUInt16LE(p + kSortIdAt, h.sortId);
  PutUInt16LE(p + kUserMajorAt, h.userMajorVersion);
  PutUInt16LE(p + kUserMinorAt, h.userMinorVersion);
  p[kChangedFlagAt] = 0;
  PutInt32LE(p + kLastBlobSignatureAt, h.lastBlobSignature);
  PutInt32LE(p + kEngineVersionAt, kEngineVersion);
}

DataHeader DecodeHeader(const uint8_t* p) {
  DataHeader h;
  h.updateStamp = GetInt32LE(p + kUpdateStampAt);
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
  h.description = GetShortString(p + kDescriptionAt, kTextCapacity);
  h.encrypted = p[kEncryptedAt] != 0;
  h.languageId = GetUInt16LE(p + kLanguageIdAt);
  h.sortId = GetUInt16LE(p + kSortIdAt);
  h.userMajorVersion = GetUInt16LE(p + kUserMajorAt);
  h.userMinorVersion = GetUInt16LE(p + kUserMinorAt);
  h.lastBlobSignature = GetInt32LE(p + kLastBlobSignatureAt);
  return h;
}

void EncodeField(const FieldDefinition& f, uint8_t* p) {
  std::memset(p, 0, kFieldDefinitionSize);
  PutUInt16LE(p + kNumberAt, f.number);
  PutShortString(p + kNameAt, kNameCapacity, f.name);
  PutShortString(p + kFieldDescriptionAt, kTextCapacity, f.description);
  p[kTypeAt] = f.type;
  p[kSubtypeAt] = f.subtype;
  p[kSizeAt] = f.size;
  p[kDecimalsAt] = f.decimals;
  p[kPhysicalSizeAt] = f.physicalSize;
  p[kPhysicalDecimalsAt] = f.physicalDecimals;
  PutUInt16LE(p + kOffsetAt, f.offset);
  p[kRequiredAt] = f.required ? 1 : 0;
  p[kCharCaseAt] = f.charCase;
  PutShortString(p + kMinValueAt, kTextCapacity, f.minValue);
  PutShortString(p + kMaxValueAt, kTextCapacity, f.maxValue);
  PutShortString(p + kDefaultValueAt, kTextCapacity, f.defaultValue);
}

// False when a length byte overruns its text.
bool DecodeField(const uint8_t* p, FieldDefinition& f) {
  if (p[kNameAt] > kNameCapacity) return false;
  for (size_t at : {kFieldDescriptionAt, kMinValueAt, kMaxValueAt, kDefaultValueAt}) {
    if (p[at] > kTextCapacity) return false;
  }
  f.number = GetUInt16LE(p + kNumberAt);
  f.name = GetShortString(p + kNameAt, kNameCapacity);
  f.description = GetShortString(p + kFieldDescriptionAt, kTextCapacity);
  f.type = p[kTypeAt];
  f.subtype = p[kSubtypeAt];
  f.size = p[kSizeAt];
  f.decimals = p[kDecimalsAt];
  f.physicalSize = p[kPhysicalSizeAt];
  f.physicalDecimals = p[kPhysicalDecimalsAt];
  f.offset = GetUInt16LE(p + kOffsetAt);
  f.required = p[kRequiredAt] != 0;
  f.charCase = p[kCharCaseAt];
  f.minValue = GetShortString(p + kMinValueAt, kTextCapacity);
  f.maxValue = GetShortString(p + kMaxValueAt, kTextCapacity);
  f.defaultValue = GetShortString(p + kDefaultValueAt, kTextCapacity);
  return true;
}

int32_t NextCounter(int32_t last) { return last >= kMaxCounter || last < 0 ? 1 : last + 1; }

// Prepares the in-memory header for a write: new stamp, time of writing.
void StampHeader(DataHeader& h) {
  h.updateStamp = static_cast<int32_t>(static_cast<uint32_t>(h.updateStamp) + 1u);
  LocalDateTime now = LocalNow();
  double sinceBase = now.date.day - kLastUpdatedBias + now.time.ms / 86400000.0;
  h.lastUpdated = sinceBase - kLastUpdatedBias;
}

}  // namespace

// ---- creation -------------------------------------------------------------------

void LayoutFields(DataFileParams& params, const std::string& table) {
  std::vector<FieldDefinition>& fields = params.fields;
  std::set<std::string> names;
  for (FieldDefinition& field : fields) {
    field.name = std::string(Utf8Prefix(Trimmed(field.name), kNameCapacity));
    if (!StartsWithLetter(field.name) || !names.insert(UpperCase(field.name, 0)).second) {
      ThrowFieldError(VDB_INVALIDFIELDNAME, table, field.name);
    }
  }
  // Number 0 means "its position"; the definitions are stored in number order.
  std::set<uint16_t> numbers;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].number == 0) fields[i].number = static_cast<uint16_t>(i + 1);
    if (fields[i].number > fields.size() || !numbers.insert(fields[i].number).second) {
      ThrowFieldError(VDB_INVALIDFLDTYPE, table, fields[i].name);
    }
  }
  std::stable_sort(fields.begin(), fields.end(), [](auto& a, auto& b) { return a.number < b.number; });

  for (FieldDefinition& field : fields) {
    if (!IsKnownType(field.type)) ThrowFieldError(VDB_INVALIDFLDTYPE, table, field.name);
    if (!HasDeclaredSize(field.type)) {
      field.size = 0;
    } else if (field.size > kMaxDeclaredSize) {
      ThrowFieldError(VDB_INVALIDFLDTYPE, table, field.name);
    }
    if (field.type != kTypeBcd) {
      field.decimals = 0;
    } else if (field.decimals > kMaxBcdDecimals) {
      ThrowFieldError(VDB_INVALIDFLDTYPE, table, field.name);
    }
    field.description = std::string(Utf8Prefix(field.description, kTextCapacity));
  }
  for (const FieldDefinition& field : fields) {
    if (!ValidTexts(field)) ThrowFieldError(VDB_INVALIDVCHKSTRUCT, table, field.name);
  }
  uint32_t recordSize = AssignLayout(fields);

  if (fields.size() > kMaxFields) ThrowTableError(VDB_FLDLIMIT, table);
  if (BlobFieldCount(fields) > kMaxBlobFields || params.blobBlockSize < kMinBlobBlockSize) {
    ThrowTableError(VDB_BLOBLIMIT, table);
  }
  if (recordSize > kMaxRecordSize) ThrowTableError(VDB_RECTOOBIG, table);
  if (!IsSupportedLanguage(params.languageId, params.sortId)) ThrowTableError(VDB_CANNOTLOADLDDRV, table);
}

DataHeader DataFile::PeekHeader(OsFile& file) {
  uint8_t raw[kDataHeaderSize];
  if (file.ReadAt(0, raw, kDataHeaderSize) != kDataHeaderSize) ThrowTableError(VDB_HEADERCORRUPT, file.TableName());
  return DecodeHeader(raw);
}

void DataFile::Create(OsFile& file, const DataFileParams& params) {
  DataFileParams laidOut = params;
  LayoutFields(laidOut, file.TableName());
  DataHeader header;
  header.updateStamp = 0;
  header.blobBlockSize = laidOut.blobBlockSize;
  header.recordSize = static_cast<uint16_t>(AssignLayout(laidOut.fields));
  header.fieldCount = static_cast<uint16_t>(laidOut.fields.size());
  header.blobFieldCount = BlobFieldCount(laidOut.fields);
  header.description = std::string(Utf8Prefix(laidOut.description, kTextCapacity));
  header.encrypted = laidOut.encrypted;
  header.languageId = laidOut.languageId;
  header.sortId = laidOut.sortId;
  header.userMajorVersion = laidOut.userMajorVersion;
  header.userMinorVersion = laidOut.userMinorVersion;
  StampHeader(header);

  std::vector<uint8_t> bytes(kDataHeaderSize + kFieldDefinitionSize * laidOut.fields.size());
  EncodeHeader(header, bytes.data());
  for (size_t i = 0; i < laidOut.fields.size(); ++i) {
    EncodeField(laidOut.fields[i], bytes.data() + kDataHeaderSize + kFieldDefinitionSize * i);
  }
  file.WriteAt(0, bytes.data(), bytes.size());
  file.Truncate(bytes.size());
}

// ---- opening and validation --------------------------------------------------------

struct DataFile::Cache {
  struct Entry {
    uint32_t number = 0;
    bool changed = false;
    std::vector<uint8_t> bytes;
  };
  std::list<Entry> entries;  // most recently used first
  std::unordered_map<uint32_t, std::list<Entry>::iterator> byNumber;
  uint32_t limit = 1;
  std::vector<uint8_t> readBuffer;
  std::vector<bool> skip;  // slots of a read-ahead run already cached when it was read
  std::vector<uint8_t> writeBuffer;
  std::vector<Entry*> changed;

  Entry* Find(uint32_t number) {
    auto it = byNumber.find(number);
    if (it == byNumber.end()) return nullptr;
    entries.splice(entries.begin(), entries, it->second);
    return &*it->second;
  }
  void Clear() {
    entries.clear();
    byNumber.clear();
  }
};

DataFile::DataFile(std::shared_ptr<OsFile> file) : file_(std::move(file)), cache_(std::make_unique<Cache>()) {
  const std::string& table = file_->TableName();
  uint64_t fileSize = file_->Size();
  uint8_t raw[kDataHeaderSize];
  if (fileSize < kDataHeaderSize || file_->ReadAt(0, raw, kDataHeaderSize) != kDataHeaderSize) {
    ThrowTableError(VDB_HEADERCORRUPT, table);
  }
  header_ = DecodeHeader(raw);
  if (header_.version != kFormatVersion) ThrowTableError(VDB_OLDVERSION, table);
  if (!IsSupportedLanguage(header_.languageId, header_.sortId)) ThrowTableError(VDB_CANNOTLOADLDDRV, table);
  if (header_.fieldCount > kMaxFields || fileSize < DataStart()) ThrowTableError(VDB_HEADERCORRUPT, table);

  std::vector<uint8_t> definitions(kFieldDefinitionSize * header_.fieldCount);
  if (file_->ReadAt(kDataHeaderSize, definitions.data(), definitions.size()) != definitions.size()) {
    ThrowTableError(VDB_HEADERCORRUPT, table);
  }
  fields_.resize(header_.fieldCount);
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (!DecodeField(definitions.data() + kFieldDefinitionSize * i, fields_[i])) {
      ThrowTableError(VDB_HEADERCORRUPT, table);
    }
  }
  CheckHeader(fileSize);
  SetCacheLimits(kDefaultCacheBytes, kDefaultCacheCount);
}

DataFile::~DataFile() {
  // Callers flush before closing to see write errors; this only saves what
  // an error path left behind.
  try {
    bool pending = headerChanged_ || fieldsChanged_ ||
                   std::any_of(cache_->entries.begin(), cache_->entries.end(), [](auto& e) { return e.changed; });
    if (pending) Flush(false, false);
  } catch (const EVdbEngineError&) {
  }
}

uint64_t DataFile::DataStart() const {
  return kDataHeaderSize + uint64_t{kFieldDefinitionSize} * header_.fieldCount;
}

uint64_t DataFile::SlotOffset(uint32_t recordNumber) const {
  return DataStart() + uint64_t{recordNumber - 1} * header_.recordSize;
}

void DataFile::CheckHeader(uint64_t fileSize) const {
  const std::string& table = file_->TableName();
  std::vector<FieldDefinition> expected = fields_;
  uint32_t recordSize = AssignLayout(expected);
  std::set<std::string> names;
  for (size_t i = 0; i < fields_.size(); ++i) {
    const FieldDefinition& f = fields_[i];
    bool valid = StartsWithLetter(f.name) && names.insert(UpperCase(f.name, 0)).second && f.number == i + 1 &&
                 IsKnownType(f.type) && (HasDeclaredSize(f.type) ? f.size <= kMaxDeclaredSize : f.size == 0) &&
                 (f.type == kTypeBcd || f.decimals == 0) && ValidTexts(f) &&
                 f.physicalSize == expected[i].physicalSize && f.offset == expected[i].offset;
    if (!valid) ThrowTableError(VDB_HEADERCORRUPT, table);
  }
  if (recordSize != header_.recordSize || header_.blobFieldCount != BlobFieldCount(fields_)) {
    ThrowTableError(VDB_HEADERCORRUPT, table);
  }
  CheckCounters(header_, fileSize);
}

void DataFile::CheckCounters(const DataHeader& header, uint64_t fileSize) const {
  uint64_t dataStart = kDataHeaderSize + uint64_t{kFieldDefinitionSize} * header.fieldCount;
  bool valid = header.recordSize >= kRecordPrefixSize && fileSize >= dataStart &&
               (fileSize - dataStart) % header.recordSize == 0;
  if (valid) {
    uint64_t slots = (fileSize - dataStart) / header.recordSize;
    valid = header.nextRecordNumber >= 1 && uint64_t(header.nextRecordNumber) == slots + 1 &&
            header.firstFreeRecord >= 0 && uint64_t(header.firstFreeRecord) <= slots;
  }
  if (!valid) ThrowTableError(VDB_HEADERCORRUPT, file_->TableName());
}

// ---- record cache -------------------------------------------------------------------

void DataFile::CheckRecordNumber(uint32_t recordNumber) const {
  if (recordNumber == 0 || recordNumber > SlotCount()) ThrowTableError(VDB_FILECORRUPT, TableName());
}

uint8_t* DataFile::NewCachedSlot(uint32_t recordNumber) {
  Cache& cache = *cache_;
  if (Cache::Entry* entry = cache.Find(recordNumber)) {
    entry->changed = true;
    return entry->bytes.data();
  }
  if (cache.entries.size() >= cache.limit) {
    // Reuse the least recently used entry; a changed one is written first,
    // together with every other change, in runs.
    if (cache.entries.back().changed) WriteChangedRecords();
    cache.byNumber.erase(cache.entries.back().number);
    cache.entries.splice(cache.entries.begin(), cache.entries, std::prev(cache.entries.end()));
  } else {
    cache.entries.emplace_front();
    cache.entries.front().bytes.resize(header_.recordSize);
  }
  Cache::Entry& entry = cache.entries.front();
  entry.number = recordNumber;
  entry.changed = true;
  cache.byNumber[recordNumber] = cache.entries.begin();
  return entry.bytes.data();
}

uint8_t* DataFile::CachedSlot(uint32_t recordNumber) {
  if (Cache::Entry* entry = cache_->Find(recordNumber)) return entry->bytes.data();
  ReadAhead(recordNumber);
  return cache_->Find(recordNumber)->bytes.data();
}

void DataFile::ReadAhead(uint32_t recordNumber) {
  Cache& cache = *cache_;
  const uint32_t recordSize = header_.recordSize;
  uint32_t run = std::max(1u, kReadAheadBytes / recordSize);
  run = std::min({run, cache.limit, SlotCount() - recordNumber + 1});
  cache.readBuffer.resize(size_t{run} * recordSize);
  // Slots appended but not yet written lie past the end of the file; they
  // are always cached, so a short read only shortens the run.
  size_t got = file_->ReadAt(SlotOffset(recordNumber), cache.readBuffer.data(), cache.readBuffer.size());
  uint32_t complete = static_cast<uint32_t>(got / recordSize);
  if (complete == 0) ThrowTableError(VDB_FILECORRUPT, TableName());
  // A slot cached when the run was read may hold changes newer than the
  // file; it may even be written and evicted while the run is taken in, so
  // the choice is made before any slot enters the cache.
  cache.skip.assign(complete, false);
  for (uint32_t i = 0; i < complete; ++i) cache.skip[i] = cache.byNumber.count(recordNumber + i) != 0;
  // The requested slot goes in last, as the most recently used.
  for (uint32_t i = complete; i-- > 0;) {
    uint32_t number = recordNumber + i;
    if (cache.skip[i] || cache.byNumber.count(number) != 0) continue;
    uint8_t* bytes = NewCachedSlot(number);
    std::memcpy(bytes, cache.readBuffer.data() + size_t{i} * recordSize, recordSize);
    if (!SlotIsDeleted(bytes)) PutUInt32LE(bytes + 1, number);
    cache.Find(number)->changed = false;
  }
}

void DataFile::MarkChanged(uint32_t recordNumber) {
  cache_->Find(recordNumber)->changed = true;
  headerChanged_ = true;  // a new stamp tells other processes to drop their copies
}

void DataFile::ReadRecord(uint32_t recordNumber, uint8_t* slot) {
  CheckRecordNumber(recordNumber);
  std::memcpy(slot, CachedSlot(recordNumber), header_.recordSize);
}

void DataFile::WriteRecord(uint32_t recordNumber, const uint8_t* slot) {
  CheckRecordNumber(recordNumber);
  uint8_t* bytes = NewCachedSlot(recordNumber);
  std::memcpy(bytes, slot, header_.recordSize);
  if (!SlotIsDeleted(bytes)) PutUInt32LE(bytes + 1, recordNumber);
  MarkChanged(recordNumber);
}

void DataFile::WriteChangedRecords() {
  Cache& cache = *cache_;
  cache.changed.clear();
  for (Cache::Entry& entry : cache.entries) {
    if (entry.changed) cache.changed.push_back(&entry);
  }
  std::sort(cache.changed.begin(), cache.changed.end(), [](auto* a, auto* b) { return a->number < b->number; });
  const size_t recordSize = header_.recordSize;
  for (size_t first = 0; first < cache.changed.size();) {
    size_t last = first;
    while (last + 1 < cache.changed.size() && cache.changed[last + 1]->number == cache.changed[last]->number + 1) {
      ++last;
    }
    cache.writeBuffer.resize((last - first + 1) * recordSize);
    for (size_t i = first; i <= last; ++i) {
      std::memcpy(cache.writeBuffer.data() + (i - first) * recordSize, cache.changed[i]->bytes.data(), recordSize);
    }
    file_->WriteAt(SlotOffset(cache.changed[first]->number), cache.writeBuffer.data(), cache.writeBuffer.size());
    for (size_t i = first; i <= last; ++i) cache.changed[i]->changed = false;
    first = last + 1;
  }
}

void DataFile::SetCacheLimits(uint32_t maxBytes, uint32_t maxCount) {
  Cache& cache = *cache_;
  cache.limit = std::max(1u, std::min(maxBytes / header_.recordSize, maxCount));
  while (cache.entries.size() > cache.limit) {
    if (cache.entries.back().changed) WriteChangedRecords();
    cache.byNumber.erase(cache.entries.back().number);
    cache.entries.pop_back();
  }
}

void DataFile::DropCache() { cache_->Clear(); }

// ---- slots and counters ------------------------------------------------------------

uint32_t DataFile::AllocateSlot(bool hasPrimaryIndex) {
  if (hasPrimaryIndex && header_.firstFreeRecord != 0) {
    auto number = static_cast<uint32_t>(header_.firstFreeRecord);
    CheckRecordNumber(number);
    uint8_t* bytes = CachedSlot(number);
    int32_t next = GetInt32LE(bytes + 1);
    // Reusing a slot that is not free, or following a link out of the file
    // or onto itself, would overwrite a live record.
    if (!SlotIsDeleted(bytes) || next < 0 || uint32_t(next) > SlotCount() || uint32_t(next) == number) {
      ThrowTableError(VDB_FILECORRUPT, TableName());
    }
    header_.firstFreeRecord = next;
    bytes[0] = 0;
    PutUInt32LE(bytes + 1, number);
    MarkChanged(number);
    return number;
  }
  auto number = static_cast<uint32_t>(header_.nextRecordNumber);
  if (number > uint32_t(kMaxRecordNumber) || DataStart() + uint64_t{number} * header_.recordSize > kMaxDataFileSize) {
    ThrowTableError(VDB_TABLEFULL, TableName());
  }
  ++header_.nextRecordNumber;
  header_.firstFreeRecord = 0;
  uint8_t* bytes = NewCachedSlot(number);
  std::memset(bytes, 0, header_.recordSize);
  PutUInt32LE(bytes + 1, number);
  MarkChanged(number);
  return number;
}

void DataFile::FreeSlot(uint32_t recordNumber, bool hasPrimaryIndex) {
  CheckRecordNumber(recordNumber);
  uint8_t* bytes = CachedSlot(recordNumber);
  // Freeing a slot twice would make the chain loop.
  if (SlotIsDeleted(bytes)) ThrowTableError(VDB_FILECORRUPT, TableName());
  bytes[0] = 1;
  PutInt32LE(bytes + 1, hasPrimaryIndex ? header_.firstFreeRecord : 0);
  header_.firstFreeRecord = static_cast<int32_t>(recordNumber);
  MarkChanged(recordNumber);
}

int32_t DataFile::TakeNextRecordId() {
  header_.lastRecordId = NextCounter(header_.lastRecordId);
  headerChanged_ = true;
  return header_.lastRecordId;
}

void DataFile::NoteRecordId(int32_t id) {
  if (id <= header_.lastRecordId) return;
  header_.lastRecordId = id;
  headerChanged_ = true;
}

int32_t DataFile::TakeNextBlobSignature() {
  header_.lastBlobSignature = NextCounter(header_.lastBlobSignature);
  headerChanged_ = true;
  return header_.lastBlobSignature;
}

// ---- writing and change detection ---------------------------------------------------

void DataFile::WriteHeader() {
  StampHeader(header_);
  uint8_t raw[kDataHeaderSize];
  EncodeHeader(header_, raw);
  file_->WriteAt(0, raw, kDataHeaderSize);
  headerChanged_ = false;
}

void DataFile::WriteFields() {
  std::vector<uint8_t> bytes(kFieldDefinitionSize * fields_.size());
  for (size_t i = 0; i < fields_.size(); ++i) EncodeField(fields_[i], bytes.data() + kFieldDefinitionSize * i);
  file_->WriteAt(kDataHeaderSize, bytes.data(), bytes.size());
  fieldsChanged_ = false;
}

void DataFile::Flush(bool forceHeader, bool sync) {
  WriteChangedRecords();
  if (headerChanged_ || forceHeader) WriteHeader();
  if (fieldsChanged_) WriteFields();
  if (sync) file_->Sync();
}

bool DataFile::CheckForChanges() {
  uint8_t raw[kDataHeaderSize];
  if (file_->ReadAt(0, raw, kDataHeaderSize) != kDataHeaderSize) ThrowTableError(VDB_HEADERCORRUPT, TableName());
  DataHeader fresh = DecodeHeader(raw);
  if (fresh.updateStamp == header_.updateStamp) return false;
  if (fresh.version != kFormatVersion || fresh.recordSize != header_.recordSize ||
      fresh.fieldCount != header_.fieldCount) {
    ThrowTableError(VDB_HEADERCORRUPT, TableName());
  }
  CheckCounters(fresh, file_->Size());
  header_ = fresh;
  headerChanged_ = false;
  DropCache();
  return true;
}

void DataFile::Clear() {
  DropCache();
  header_.firstFreeRecord = 0;
  header_.nextRecordNumber = 1;
  header_.lastRecordId = 0;
  header_.updateStamp = 0;
  file_->Truncate(DataStart());
  WriteHeader();
}

void DataFile::UpdateHeader(const std::string& description, int32_t lastRecordId, uint16_t userMajor,
                            uint16_t userMinor) {
  header_.description = std::string(Utf8Prefix(description, kTextCapacity));
  header_.lastRecordId = lastRecordId;
  header_.userMajorVersion = userMajor;
  header_.userMinorVersion = userMinor;
  headerChanged_ = true;
}

std::string VersionText(uint8_t version) {
  static const char* const kTexts[] = {"1.00", "1.02", "1.04", "1.08", "2.00", "3.00"};
  return version < std::size(kTexts) ? kTexts[version] : "";
}

}  // namespace vesk
