#pragma once
// The table data file <name>.DAT: a 127-byte header, 768 bytes of definition
// per field, then fixed-size record slots. Layout tables are in DataFile.cpp
// (file and slots) and DataFileFormat.cpp (header and field definitions).
// One DataFile per open table in the process, shared by every cursor of the
// table; not thread-safe (the table serialises its users).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/FieldTypes.h"
#include "engine/files/OsFile.h"

namespace vesk {

class ReadMapping;
class TableCipher;
struct KeyBlock;

// What a new table is made of (Part of the creation call).
struct DataFileParams {
  uint16_t languageId = 0;
  uint16_t sortId = 0;
  uint16_t userMajorVersion = 0;
  uint16_t userMinorVersion = 0;
  bool encrypted = false;
  std::string password;  // of an encrypted table: 1 to 15 characters once trimmed
  std::string description;
  uint16_t blobBlockSize = 512;
  std::vector<FieldDefinition> fields;  // layout (physical sizes, offsets) is computed
};

// The header as held in memory (offsets in DataFileFormat.cpp).
struct DataHeader {
  int32_t updateStamp = 0;
  int32_t blobBlockSize = 512;
  uint8_t version = 5;
  int32_t firstFreeRecord = 0;
  int32_t nextRecordNumber = 1;
  int32_t lastRecordId = 0;
  uint16_t recordSize = 9;
  uint16_t fieldCount = 0;
  uint16_t blobFieldCount = 0;
  double lastUpdated = 0;  // stored value (local date-time minus 693594.0)
  std::string description;
  bool encrypted = false;
  uint16_t languageId = 0;
  uint16_t sortId = 0;
  uint16_t userMajorVersion = 0;
  uint16_t userMinorVersion = 0;
  int32_t lastBlobSignature = 0;
  // A change is being written: set by the first write of a change, cleared
  // by the header write that ends it. Found set with nobody writing, the
  // change was cut short, and its counters may lag behind the slots.
  bool changeUnderway = false;
};

constexpr uint32_t kDataHeaderSize = 127;
constexpr uint32_t kFieldDefinitionSize = 768;
constexpr uint32_t kRecordPrefixSize = 9;  // status byte + record number + record ID
constexpr uint32_t kMaxFields = 1024;
constexpr uint32_t kMaxBlobFields = 128;
constexpr uint32_t kMaxRecordSize = 65535;  // held in 16 bits
constexpr int32_t kMaxRecordNumber = 200000000;
constexpr uint64_t kMaxDataFileSize = 4000000000ull;
// A slot is encrypted as one cipher unit, at least one AES block long: the
// slots of an encrypted table whose fields need less are padded with zeros.
constexpr uint32_t kMinEncryptedRecordSize = 16;
constexpr size_t kMaxPasswordLength = 15;  // characters

// Gives the cipher of an encrypted table from its key block, asking for
// passwords as it must; raises 10498 when none opens the table.
using CipherSource = std::function<std::shared_ptr<TableCipher>(const KeyBlock&)>;

// The creation parameters a table with `header` was made with, but its
// fields and password (a BLOB block size stored as 0 reads as 512).
DataFileParams ParamsOf(const DataHeader& header);

// Checks the field list of a new table and computes physical sizes, offsets
// and the record size (trims and cuts names, forces sizes and decimals).
// Raises 10038, 10000, 10006, 9492, 9498, 9477, 10015, 15878 as the creation
// rules say; trims the password of an encrypted table (and empties that of
// a plain one). `table` names the table in messages.
void LayoutFields(DataFileParams& params, const std::string& table);

class DataFile {
 public:
  // Writes header and definitions of a new, empty table into `file`. For an
  // encrypted table also its key block (a new salt); returns the cipher that
  // the table's index and BLOB files are created with (nullptr when plain).
  static std::shared_ptr<TableCipher> Create(OsFile& file, const DataFileParams& params);
  // The header as stored, without any check beyond its length (8961 when the
  // file is shorter): what the version and language getters of a closed
  // table report, also for tables of older formats. The description of an
  // encrypted table reads as empty.
  static DataHeader PeekHeader(OsFile& file);

  // Reads and validates (CheckHeader) the header and definitions. An
  // encrypted table takes its cipher from `cipherSource` (10498 without one).
  // Raises 8961 (a damaged key block among others), 12035, 15878.
  explicit DataFile(std::shared_ptr<OsFile> file, const CipherSource& cipherSource = {});
  ~DataFile();

  OsFile& File() { return *file_; }
  const std::string& TableName() const { return file_->TableName(); }
  const DataHeader& Header() const { return header_; }
  const std::vector<FieldDefinition>& Fields() const { return fields_; }
  uint16_t RecordSize() const { return header_.recordSize; }
  // Number of slots in the file (next record number - 1).
  uint32_t SlotCount() const { return static_cast<uint32_t>(header_.nextRecordNumber - 1); }
  // Where slot 1 begins in the file; slot n lies RecordSize() bytes per slot further.
  uint64_t DataStart() const;
  // Turns `count` adjacent slots read raw from the file, the first being
  // slot `firstSlot`, into their plain bytes; nothing to do in a plain table.
  // Every reader of slots that bypasses ReadRecord calls it after its read.
  void DecryptSlots(uint8_t* buffer, uint32_t firstSlot, uint32_t count);
  // The cipher of an encrypted table (nullptr when plain), for its index and BLOB files.
  const std::shared_ptr<TableCipher>& Cipher() const { return cipher_; }

  // Copies slot `recordNumber` (1..SlotCount) into `slot` (RecordSize bytes),
  // through the record cache with read-ahead. An active record's bytes 1-4
  // read as its own number. Raises 8962 for number 0 or out of range, and
  // for a damaged slot (see SlotIsSound).
  void ReadRecord(uint32_t recordNumber, uint8_t* slot);
  // Copies `count` slots from `first` into `out` (count x RecordSize bytes)
  // with one read of the file, for sequential scans that would only churn
  // the record cache: cached slots, changed or not, override the file's
  // bytes, as do active records' own numbers. Raises 8962 past the last
  // slot and for a damaged slot read from the file.
  void ReadSlots(uint32_t first, uint32_t count, uint8_t* out);
  // For a pass over many slots: the bytes of `count` adjacent slots from
  // `first` (1..SlotCount) in place, without a copy, when the plain table's
  // file is mapped, the slots lie inside it and no cached change overrides
  // one of them; else null (read with ReadSlots). Active records' bytes 1-4
  // are as stored, and the caller checks each slot with SlotIsSound. Valid
  // while MappingEpoch stays the same.
  [[nodiscard]] const uint8_t* MappedSlots(uint32_t first, uint32_t count) const;
  // Whether the file is mapped, so that slots are read without a call to the system.
  bool IsMapped() const { return mapping_ != nullptr; }
  // Moves when mapped bytes handed out may no longer be read (the file shrank).
  uint64_t MappingEpoch() const { return mappingEpoch_; }
  // Puts a whole slot image into the cache, marked changed (written by Flush,
  // or earlier when the cache overflows). Any change makes the next flush
  // write the header too, so that other processes see a new update stamp.
  void WriteRecord(uint32_t recordNumber, const uint8_t* slot);

  // Chooses the slot of a new record: head of the free chain (only when the
  // table has a primary index) or a new slot at the end (9479 past the limits).
  // The slot is left active with its own number (a new one zeroed), so the
  // file stays well formed; a caller that abandons the append frees it again.
  // Raises 8962 when the chain's head is not a free slot.
  uint32_t AllocateSlot(bool hasPrimaryIndex);
  // For a writer that fills new slots straight in the file, bypassing the
  // cache (a new table held exclusively): takes `count` slots after the last
  // one and returns the first one's number (9479 past the limits). The
  // caller writes all of them (DataStart, RecordSize, Cipher) before the
  // table is read or flushed.
  uint32_t ReserveSlots(uint32_t count);
  // Marks the slot deleted and pushes it onto the free chain (8962 when it
  // is free already).
  void FreeSlot(uint32_t recordNumber, bool hasPrimaryIndex);

  // Record IDs: next = last + 1, wrapping from 2,147,483,647 to 1.
  int32_t TakeNextRecordId();
  // The ID TakeNextRecordId would give, the counter left as it is.
  int32_t NextRecordId() const;
  // For suppressed auto-increment: the counter becomes max(counter, id).
  void NoteRecordId(int32_t id);
  int32_t TakeNextBlobSignature();

  // Marks a change under way in the header on disk, before the change's
  // first write (`sync`: and makes the mark durable).
  void MarkChangeUnderway(bool sync);
  bool ChangeUnderway() const { return header_.changeUnderway; }
  // Writes the changed records, each run of adjacent slots in one write.
  void WriteChangedRecords();
  // Writes changed records (in runs of adjacent slots), then the header when
  // changed, `options.header` or a change is under way (ending it), then
  // definitions when changed; Sync when `options.sync`.
  void Flush(FlushOptions options = {});
  // Re-reads the header; when its update stamp differs from the cached one,
  // drops every cached record and returns true.
  bool CheckForChanges();
  void DropCache();
  // Empties the table: truncate after the definitions, reset counters.
  void Clear();
  // Rewrites description and user versions and the record-ID counter.
  void UpdateHeader(const std::string& description, int32_t lastRecordId, uint16_t userMajor, uint16_t userMinor);

  // Cache limits (records): min(maxBytes / record size, maxCount), at least 1.
  void SetCacheLimits(uint32_t maxBytes, uint32_t maxCount);

 private:
  struct Cache;
  uint64_t SlotOffset(uint32_t recordNumber) const;
  void CheckRecordNumber(uint32_t recordNumber) const;
  // Raises 8962 for a slot read from the file that is neither a record nor a
  // free slot (SlotIsSound), so that damage is never handed out as a record.
  void CheckSlotRead(const uint8_t* slot) const;
  void CheckHeader(uint64_t fileSize);
  void CheckCounters(const DataHeader& header, uint64_t fileSize) const;
  // A header whose change was cut short may count fewer slots than the file
  // holds: it is taken with the file's count (the free chain left to the
  // writer that puts the table right).
  void CountSlotsOfFile(DataHeader& header, uint64_t fileSize) const;
  // The cached bytes of a slot, read (with read-ahead) when not cached; the
  // pointer is valid until the next cache call.
  uint8_t* CachedSlot(uint32_t recordNumber);
  // A cache entry for a slot whose bytes the caller overwrites, marked changed.
  uint8_t* NewCachedSlot(uint32_t recordNumber);
  void ReadAhead(uint32_t recordNumber);
  // Whether the cache holds a changed slot among `count` from `first`.
  bool ChangedInCache(uint32_t first, uint32_t count) const;
  // Maps a plain table's file when the system lets it (reads go through pread otherwise).
  void MapFile();
  // The file is known to be `fileSize` bytes long now.
  void NoteFileSize(uint64_t fileSize);
  void MarkChanged(uint32_t recordNumber);
  void WriteHeader();
  void WriteFields();

  std::shared_ptr<OsFile> file_;
  std::shared_ptr<TableCipher> cipher_;
  DataHeader header_;
  std::vector<FieldDefinition> fields_;
  bool headerChanged_ = false;
  bool fieldsChanged_ = false;
  std::unique_ptr<Cache> cache_;
  std::unique_ptr<ReadMapping> mapping_;
  // How much of the mapping lies inside the file: past the file's end a
  // mapped byte must never be touched.
  uint64_t mappedBytes_ = 0;
  uint64_t mappingEpoch_ = 0;
};

// "3.00" for format version 5; "1.00", "1.02", "1.04", "1.08", "2.00" for 0 to 4; "" otherwise.
std::string VersionText(uint8_t version);

}  // namespace vesk
