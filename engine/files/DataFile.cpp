#include "engine/files/DataFile.h"

// The data file <name>.DAT (all numbers little-endian):
//
//   offset                               size                meaning
//   0                                    127                 header
//   127                                  768 x field count   field definitions, in field-number order
//   127 + 768 x fields + (n-1) x recsize record size         record slot n (n = 1, 2, ...)
//
// An encrypted table (encrypted flag set) has one more part, and encrypts
// everything but the header's numbers (TableCipher.h), each unit under its
// own tweak:
//
//   offset                               size                meaning
//   0                                    127                 header; the description's 51 bytes encrypted
//   127                                  64                  key block (KeyDerivation.cpp), plain
//   191                                  768 x field count   field definitions, each encrypted (field number)
//   191 + 768 x fields + (n-1) x recsize record size         record slot n, encrypted whole (slot number);
//                                                            record size at least 16, padded with zeros
//
// A well-formed file is exactly header (+ key block) + definitions + (next
// record number - 1) slots. The header and the field definitions are laid
// out in DataFileFormat.cpp.
//
// Record slot: the 9-byte record prefix (RecordCodec.h), then the field
// slots, a null flag and the physical size each (see RecordCodec.cpp).

#include <algorithm>
#include <cstring>
#include <iterator>
#include <list>
#include <unordered_map>

#include "engine/files/Coding.h"
#include "engine/files/Collation.h"
#include "engine/files/DataFileFormat.h"
#include "engine/files/EngineError.h"
#include "engine/files/FieldLayout.h"
#include "engine/files/KeyDerivation.h"
#include "engine/files/ReadMapping.h"
#include "engine/files/RecordCodec.h"
#include "engine/files/TableCipher.h"
#include "engine/files/TableSettings.h"
#include "engine/files/Utf8.h"

namespace vesk {
namespace {

static_assert(kSlotRecordIdOffset + 4 == kRecordPrefixSize);

constexpr int32_t kMaxCounter = 2147483647;  // record IDs and BLOB signatures wrap to 1 after it
constexpr uint32_t kReadAheadBytes = 8192;
constexpr uint32_t kDefaultCacheBytes = 16384;
constexpr uint32_t kDefaultCacheCount = 8192;
// A plain table's file is mapped once for its largest possible size: only
// the address range is taken, and the file can grow without a new mapping.
constexpr size_t kMappedLength = kMaxDataFileSize;

int32_t NextCounter(int32_t last) { return last >= kMaxCounter || last < 0 ? 1 : last + 1; }

uint64_t DefinitionsStart(bool encrypted) { return kDataHeaderSize + (encrypted ? kKeyBlockSize : 0); }

uint64_t DataStartOf(const DataHeader& header) {
  return DefinitionsStart(header.encrypted) + uint64_t{kFieldDefinitionSize} * header.fieldCount;
}

}  // namespace

// ---- creation -------------------------------------------------------------------

DataHeader DataFile::PeekHeader(OsFile& file) {
  uint8_t raw[kDataHeaderSize];
  if (file.ReadAt(0, raw, kDataHeaderSize) != kDataHeaderSize) ThrowTableError(VDB_HEADERCORRUPT, file.TableName());
  return DecodeDataHeader(raw);
}

// The two directions of the mapping between creation parameters and header.
DataFileParams ParamsOf(const DataHeader& header) {
  DataFileParams params;
  CopyTableSettings(header, params);
  params.blobBlockSize = static_cast<uint16_t>(header.blobBlockSize == 0 ? 512 : header.blobBlockSize);
  return params;
}

namespace {

// The header of a new, empty table of `laidOut` (fields laid out by AssignFieldLayout).
DataHeader NewHeaderFor(const DataFileParams& laidOut, uint32_t recordSize) {
  DataHeader header;
  header.updateStamp = 0;
  header.blobBlockSize = laidOut.blobBlockSize;
  header.recordSize = static_cast<uint16_t>(laidOut.encrypted ? std::max(recordSize, kMinEncryptedRecordSize)
                                                              : recordSize);
  header.fieldCount = static_cast<uint16_t>(laidOut.fields.size());
  header.blobFieldCount = BlobFieldCount(laidOut.fields);
  header.description = std::string(Utf8Prefix(laidOut.description, kDefinitionTextCapacity));
  header.encrypted = laidOut.encrypted;
  header.languageId = laidOut.languageId;
  header.sortId = laidOut.sortId;
  header.userMajorVersion = laidOut.userMajorVersion;
  header.userMinorVersion = laidOut.userMinorVersion;
  return header;
}

}  // namespace

std::shared_ptr<TableCipher> DataFile::Create(OsFile& file, const DataFileParams& params) {
  DataFileParams laidOut = params;
  LayoutFields(laidOut, file.TableName());
  const uint32_t recordSize = AssignFieldLayout(laidOut.fields);
  DataHeader header = NewHeaderFor(laidOut, recordSize);
  StampDataHeader(header);

  std::shared_ptr<TableCipher> cipher;
  KeyBlock keys;
  if (laidOut.encrypted) cipher = TableCipher::CreateFor(laidOut.password, keys);
  std::vector<uint8_t> bytes(DataStartOf(header));
  EncodeDataHeader(header, bytes.data(), cipher.get());
  if (cipher) EncodeKeyBlock(keys, bytes.data() + kDataHeaderSize);
  uint8_t* definitions = bytes.data() + DefinitionsStart(header.encrypted);
  for (size_t i = 0; i < laidOut.fields.size(); ++i) {
    uint8_t* definition = definitions + kFieldDefinitionSize * i;
    EncodeFieldDefinition(laidOut.fields[i], definition);
    if (cipher) cipher->Encrypt(CipherUnit::FieldDefinition, i + 1, definition, kFieldDefinitionSize);
  }
  file.WriteAt(0, bytes.data(), bytes.size());
  file.Truncate(bytes.size());
  return cipher;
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
  uint32_t afterLastRead = 0;  // the slot just past the last one read from the file
  std::vector<uint8_t> writeBuffer;
  std::vector<Entry*> changed;
  bool anyChanged = false;  // false: no entry is changed, so none overrides the file

  Entry* Find(uint32_t number) {
    auto it = byNumber.find(number);
    if (it == byNumber.end()) return nullptr;
    entries.splice(entries.begin(), entries, it->second);
    return &*it->second;
  }
  void Clear() {
    entries.clear();
    byNumber.clear();
    anyChanged = false;
  }
};

DataFile::DataFile(std::shared_ptr<OsFile> file, const CipherSource& cipherSource)
    : file_(std::move(file)), cache_(std::make_unique<Cache>()) {
  const std::string& table = file_->TableName();
  uint64_t fileSize = file_->Size();
  uint8_t raw[kDataHeaderSize];
  if (fileSize < kDataHeaderSize || file_->ReadAt(0, raw, kDataHeaderSize) != kDataHeaderSize) {
    ThrowTableError(VDB_HEADERCORRUPT, table);
  }
  header_ = DecodeDataHeader(raw);
  if (header_.version != kDataFormatVersion) ThrowTableError(VDB_OLDVERSION, table);
  if (!IsSupportedLanguage(header_.languageId, header_.sortId)) ThrowTableError(VDB_CANNOTLOADLDDRV, table);
  if (header_.fieldCount > kMaxFields || fileSize < DataStart()) ThrowTableError(VDB_HEADERCORRUPT, table);
  if (header_.encrypted) {
    // A damaged key block is told apart from a wrong password before any
    // password is tried.
    uint8_t block[kKeyBlockSize];
    KeyBlock keys;
    if (file_->ReadAt(kDataHeaderSize, block, kKeyBlockSize) != kKeyBlockSize || !DecodeKeyBlock(block, keys)) {
      ThrowTableError(VDB_HEADERCORRUPT, table);
    }
    if (cipherSource) cipher_ = cipherSource(keys);
    if (!cipher_) ThrowTableError(VDB_NOTSUFFTABLERIGHTS, table);
    header_ = DecodeDataHeader(raw, cipher_.get());
  }

  std::vector<uint8_t> definitions(kFieldDefinitionSize * header_.fieldCount);
  if (file_->ReadAt(DefinitionsStart(header_.encrypted), definitions.data(), definitions.size()) !=
      definitions.size()) {
    ThrowTableError(VDB_HEADERCORRUPT, table);
  }
  fields_.resize(header_.fieldCount);
  for (size_t i = 0; i < fields_.size(); ++i) {
    uint8_t* definition = definitions.data() + kFieldDefinitionSize * i;
    if (cipher_) cipher_->Decrypt(CipherUnit::FieldDefinition, i + 1, definition, kFieldDefinitionSize);
    if (!DecodeFieldDefinition(definition, fields_[i])) ThrowTableError(VDB_HEADERCORRUPT, table);
  }
  CheckHeader(fileSize);
  SetCacheLimits(kDefaultCacheBytes, kDefaultCacheCount);
  MapFile();
  NoteFileSize(fileSize);
}

DataFile::~DataFile() {
  // Callers flush before closing to see write errors; this only saves what
  // an error path left behind.
  try {
    bool pending = headerChanged_ || fieldsChanged_ ||
                   std::any_of(cache_->entries.begin(), cache_->entries.end(), [](auto& e) { return e.changed; });
    if (pending) Flush();
  } catch (const EVdbEngineError&) {
  }
}

uint64_t DataFile::DataStart() const { return DataStartOf(header_); }

// ---- the mapped file -----------------------------------------------------------------

void DataFile::MapFile() {
  // An encrypted table's slots must be decrypted anyway: they are read into
  // a buffer.
  if (cipher_) return;
  mapping_ = ReadMapping::Create(file_->Descriptor(), kMappedLength);
}

void DataFile::NoteFileSize(uint64_t fileSize) {
  if (!mapping_) return;
  const uint64_t inside = std::min<uint64_t>(fileSize, mapping_->Length());
  if (inside < mappedBytes_) ++mappingEpoch_;
  mappedBytes_ = inside;
}

bool DataFile::ChangedInCache(uint32_t first, uint32_t count) const {
  const Cache& cache = *cache_;
  if (!cache.anyChanged) return false;
  if (count <= cache.byNumber.size()) {
    for (uint32_t i = 0; i < count; ++i) {
      auto it = cache.byNumber.find(first + i);
      if (it != cache.byNumber.end() && it->second->changed) return true;
    }
    return false;
  }
  return std::any_of(cache.entries.begin(), cache.entries.end(), [&](const Cache::Entry& entry) {
    return entry.changed && entry.number - first < count;
  });
}

const uint8_t* DataFile::MappedSlots(uint32_t first, uint32_t count) const {
  if (mappedBytes_ == 0 || count == 0 || first == 0 || first > SlotCount() || count > SlotCount() - first + 1) {
    return nullptr;
  }
  const uint64_t start = SlotOffset(first);
  if (start + uint64_t{count} * header_.recordSize > mappedBytes_ || ChangedInCache(first, count)) return nullptr;
  return mapping_->Data() + start;
}

uint64_t DataFile::SlotOffset(uint32_t recordNumber) const {
  return DataStart() + uint64_t{recordNumber - 1} * header_.recordSize;
}

void DataFile::CheckHeader(uint64_t fileSize) {
  const uint32_t minRecordSize = header_.encrypted ? kMinEncryptedRecordSize : 0;
  if (!IsValidStoredLayout(fields_, header_.recordSize, header_.blobFieldCount, minRecordSize)) {
    ThrowTableError(VDB_HEADERCORRUPT, TableName());
  }
  if (header_.changeUnderway) CountSlotsOfFile(header_, fileSize);
  CheckCounters(header_, fileSize);
}

void DataFile::CountSlotsOfFile(DataHeader& header, uint64_t fileSize) const {
  const uint64_t dataStart = DataStartOf(header);
  if (header.recordSize < kRecordPrefixSize || fileSize < dataStart) return;
  const uint64_t slots = (fileSize - dataStart) / header.recordSize;
  if (slots >= uint64_t(kMaxRecordNumber)) return;
  header.nextRecordNumber = static_cast<int32_t>(slots + 1);
  if (header.firstFreeRecord < 0 || uint64_t(header.firstFreeRecord) > slots) header.firstFreeRecord = 0;
}

void DataFile::CheckCounters(const DataHeader& header, uint64_t fileSize) const {
  const uint64_t dataStart = DataStartOf(header);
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
  // Reading ahead pays only for a walk in slot order (from the first slot or
  // on from the last read); a walk in key order lands on scattered slots and
  // would only evict useful ones.
  const bool inOrder = recordNumber == 1 || recordNumber == cache.afterLastRead;
  uint32_t run = inOrder ? std::max(1u, kReadAheadBytes / recordSize) : 1u;
  run = std::min({run, cache.limit, SlotCount() - recordNumber + 1});
  cache.readBuffer.resize(size_t{run} * recordSize);
  // Slots appended but not yet written lie past the end of the file; they
  // are always cached, so a short read only shortens the run.
  size_t got = file_->ReadAt(SlotOffset(recordNumber), cache.readBuffer.data(), cache.readBuffer.size());
  uint32_t complete = static_cast<uint32_t>(got / recordSize);
  if (complete == 0) ThrowTableError(VDB_FILECORRUPT, TableName());
  cache.afterLastRead = recordNumber + complete;
  DecryptSlots(cache.readBuffer.data(), recordNumber, complete);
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
    PutOwnNumber(bytes, number);
    cache.Find(number)->changed = false;
  }
}

void DataFile::DecryptSlots(uint8_t* buffer, uint32_t firstSlot, uint32_t count) {
  if (cipher_) cipher_->DecryptSlots(buffer, firstSlot, count, header_.recordSize);
}

void DataFile::MarkChanged(uint32_t recordNumber) {
  cache_->Find(recordNumber)->changed = true;
  cache_->anyChanged = true;
  headerChanged_ = true;  // a new stamp tells other processes to drop their copies
}

void DataFile::ReadRecord(uint32_t recordNumber, uint8_t* slot) {
  CheckRecordNumber(recordNumber);
  // A mapped slot is as quick to copy as a cached one: the cache is left to
  // the slots that are not mapped and to those being changed.
  if (const uint8_t* mapped = MappedSlots(recordNumber, 1)) {
    std::memcpy(slot, mapped, header_.recordSize);
    CheckSlotRead(slot);
    PutOwnNumber(slot, recordNumber);
    return;
  }
  std::memcpy(slot, CachedSlot(recordNumber), header_.recordSize);
  // A slot this process is changing may be half made (a new one is zeroed).
  if (!cache_->Find(recordNumber)->changed) CheckSlotRead(slot);
}

void DataFile::CheckSlotRead(const uint8_t* slot) const {
  if (!SlotIsSound(slot)) ThrowTableError(VDB_FILECORRUPT, TableName());
}

void DataFile::ReadSlots(uint32_t first, uint32_t count, uint8_t* out) {
  if (count == 0) return;
  CheckRecordNumber(first);
  CheckRecordNumber(first + count - 1);
  const size_t recordSize = header_.recordSize;
  // Slots appended but not yet written lie past the end of the file; they
  // are always cached, so a short read leaves only cached slots to fill.
  const uint64_t offset = SlotOffset(first);
  const size_t length = size_t{count} * recordSize;
  const size_t got = file_->ReadAt(offset, out, length);
  const size_t complete = got / recordSize;
  DecryptSlots(out, first, static_cast<uint32_t>(complete));
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* bytes = out + i * recordSize;
    auto cached = cache_->byNumber.find(first + i);
    if (cached != cache_->byNumber.end()) {
      std::memcpy(bytes, cached->second->bytes.data(), recordSize);
    } else if (i >= complete) {
      ThrowTableError(VDB_FILECORRUPT, TableName());
    } else {
      CheckSlotRead(bytes);
      PutOwnNumber(bytes, first + i);
    }
  }
}

void DataFile::WriteRecord(uint32_t recordNumber, const uint8_t* slot) {
  CheckRecordNumber(recordNumber);
  uint8_t* bytes = NewCachedSlot(recordNumber);
  std::memcpy(bytes, slot, header_.recordSize);
  PutOwnNumber(bytes, recordNumber);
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
    if (cipher_) {
      cipher_->Encrypt(CipherUnit::RecordSlot, cache.changed[first]->number, cache.writeBuffer.data(), recordSize,
                       last - first + 1);
    }
    const uint64_t offset = SlotOffset(cache.changed[first]->number);
    file_->WriteAt(offset, cache.writeBuffer.data(), cache.writeBuffer.size());
    NoteFileSize(std::max(mappedBytes_, offset + cache.writeBuffer.size()));
    for (size_t i = first; i <= last; ++i) cache.changed[i]->changed = false;
    first = last + 1;
  }
  cache.anyChanged = false;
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
    const int32_t next = SlotLink(bytes);
    // Reusing a slot that is not free, or following a link out of the file
    // or onto itself, would overwrite a live record.
    if (!SlotIsDeleted(bytes) || next < 0 || uint32_t(next) > SlotCount() || uint32_t(next) == number) {
      ThrowTableError(VDB_FILECORRUPT, TableName());
    }
    header_.firstFreeRecord = next;
    MarkSlotActive(bytes, number);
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
  MarkSlotActive(bytes, number);
  MarkChanged(number);
  return number;
}

uint32_t DataFile::ReserveSlots(uint32_t count) {
  const uint64_t last = uint64_t(header_.nextRecordNumber) - 1 + count;
  if (last > uint32_t(kMaxRecordNumber) || DataStart() + last * header_.recordSize > kMaxDataFileSize) {
    ThrowTableError(VDB_TABLEFULL, TableName());
  }
  const auto first = static_cast<uint32_t>(header_.nextRecordNumber);
  header_.nextRecordNumber += static_cast<int32_t>(count);
  headerChanged_ = true;
  return first;
}

void DataFile::FreeSlot(uint32_t recordNumber, bool hasPrimaryIndex) {
  CheckRecordNumber(recordNumber);
  uint8_t* bytes = CachedSlot(recordNumber);
  // Freeing a slot twice would make the chain loop.
  if (SlotIsDeleted(bytes)) ThrowTableError(VDB_FILECORRUPT, TableName());
  MarkSlotFree(bytes, hasPrimaryIndex ? header_.firstFreeRecord : 0);
  header_.firstFreeRecord = static_cast<int32_t>(recordNumber);
  MarkChanged(recordNumber);
}

int32_t DataFile::NextRecordId() const { return NextCounter(header_.lastRecordId); }

int32_t DataFile::TakeNextRecordId() {
  header_.lastRecordId = NextRecordId();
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
  StampDataHeader(header_);
  uint8_t raw[kDataHeaderSize];
  EncodeDataHeader(header_, raw, cipher_.get());
  file_->WriteAt(0, raw, kDataHeaderSize);
  headerChanged_ = false;
}

void DataFile::WriteFields() {
  std::vector<uint8_t> bytes(kFieldDefinitionSize * fields_.size());
  for (size_t i = 0; i < fields_.size(); ++i) {
    uint8_t* definition = bytes.data() + kFieldDefinitionSize * i;
    EncodeFieldDefinition(fields_[i], definition);
    if (cipher_) cipher_->Encrypt(CipherUnit::FieldDefinition, i + 1, definition, kFieldDefinitionSize);
  }
  file_->WriteAt(DefinitionsStart(header_.encrypted), bytes.data(), bytes.size());
  fieldsChanged_ = false;
}

void DataFile::MarkChangeUnderway(bool sync) {
  header_.changeUnderway = true;
  WriteHeader();
  if (sync) file_->Sync();
}

void DataFile::Flush(FlushOptions options) {
  WriteChangedRecords();
  if (headerChanged_ || options.header || header_.changeUnderway) {
    header_.changeUnderway = false;
    WriteHeader();
  }
  if (fieldsChanged_) WriteFields();
  if (options.sync) file_->Sync();
}

bool DataFile::CheckForChanges() {
  // Through the mapping the stamp is read without a call to the system; a
  // write by any process shows there at once.
  if (mappedBytes_ >= kDataUpdateStampBytes && DecodeDataUpdateStamp(mapping_->Data()) == header_.updateStamp) {
    return false;
  }
  uint8_t raw[kDataHeaderSize];
  if (file_->ReadAt(0, raw, kDataHeaderSize) != kDataHeaderSize) ThrowTableError(VDB_HEADERCORRUPT, TableName());
  DataHeader fresh = DecodeDataHeader(raw, cipher_.get());
  if (fresh.updateStamp == header_.updateStamp) return false;
  if (fresh.version != kDataFormatVersion || fresh.recordSize != header_.recordSize ||
      fresh.fieldCount != header_.fieldCount || fresh.encrypted != header_.encrypted) {
    ThrowTableError(VDB_HEADERCORRUPT, TableName());
  }
  const uint64_t fileSize = file_->Size();
  NoteFileSize(fileSize);
  if (fresh.changeUnderway) CountSlotsOfFile(fresh, fileSize);
  CheckCounters(fresh, fileSize);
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
  NoteFileSize(DataStart());
  file_->Truncate(DataStart());
  WriteHeader();
}

void DataFile::UpdateHeader(const std::string& description, int32_t lastRecordId, uint16_t userMajor,
                            uint16_t userMinor) {
  header_.description = std::string(Utf8Prefix(description, kDefinitionTextCapacity));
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
