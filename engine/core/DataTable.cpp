#include "engine/core/DataTable.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "engine/core/DataDirectory.h"
#include "engine/core/TableCopy.h"
#include "engine/core/TableSwap.h"
#include "engine/files/BTree.h"
#include "engine/files/EngineError.h"
#include "engine/files/LockOffsets.h"
#include "engine/files/RecordCodec.h"

namespace vesk {
namespace {

void Pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// Whether the tree holds a key equal to `key` in the index's comparison:
// under a locale two keys can be equal without being the same bytes.
bool HoldsEqualKey(BTree& tree, const std::vector<uint8_t>& key) {
  const uint32_t position = tree.LowerBound(key.data());
  if (position > tree.Count()) return false;
  return tree.Keys().Compare(tree.EntryAt(position).key.data(), key.data()) == 0;
}

// Whether any of the fields (1-based numbers) holds other bytes in `a` than
// in `b`. An auto-increment field is the record ID of the prefix.
bool FieldsDiffer(const std::vector<FieldDefinition>& fields, const std::vector<uint16_t>& numbers, const uint8_t* a,
                  const uint8_t* b) {
  for (uint16_t number : numbers) {
    const FieldDefinition& field = fields.at(number - 1u);
    const size_t offset = field.IsAutoInc() ? kSlotRecordIdOffset : field.offset;
    const size_t length = field.IsAutoInc() ? sizeof(int32_t) : size_t{field.physicalSize} + 1;
    if (std::memcmp(a + offset, b + offset, length) != 0) return true;
  }
  return false;
}

uint32_t RandomReaderByte() {
  static thread_local std::minstd_rand generator{std::random_device{}()};
  return std::uniform_int_distribution<uint32_t>(1, 65535)(generator);
}

}  // namespace

TDataTable::TDataTable(std::shared_ptr<TDataDirectory> directory, std::string name, bool exclusive, bool readOnly)
    : directory_(std::move(directory)), name_(std::move(name)), exclusive_(exclusive), readOnly_(readOnly) {
  FileList& files = FileList::Instance();
  TDataDirectory& folder = *directory_;
  const bool inMemory = folder.InMemory();
  const OpenMode mode = exclusive ? OpenMode::Exclusive : OpenMode::Shared;
  // Should a step fail, the members made so far close in reverse order:
  // the text index, BLOB, index and data objects, then the files.
  files_.emplace_back(files.Open(folder.FilePath(name_, ".DAT"), mode, readOnly, inMemory));
  TDataSession& session = folder.Session();
  data_ = std::make_unique<DataFile>(files_.back().Handle(), [&](const KeyBlock& keys) {
    auto cipher = session.UnlockTable(name_, keys);
    password_ = session.PasswordOf(keys);
    return cipher;
  });
  readOnly_ = readOnly_ || files_.back()->ReadOnly();

  bool rebuild = false;
  const std::string indexPath = folder.FilePath(name_, ".IDX");
  if (files.Exists(indexPath, inMemory)) {
    files_.emplace_back(files.Open(indexPath, mode, readOnly_, inMemory));
  } else if (readOnly_) {
    // Nothing may be written: the file is not made, and the message names it.
    ThrowTableError(VDB_OSENOENT, name_ + ".IDX");
  } else {
    // The index definitions went with the file: the new one has no primary
    // index, and its physical-record index and count are rebuilt below.
    files_.emplace_back(files.Create(indexPath, mode, inMemory, IfExists::Refuse));
    IndexFile::Create(*files_.back(), std::nullopt, {}, {}, data_->Cipher());
    rebuild = true;
  }
  indexes_ = std::make_unique<IndexFile>(files_.back().Handle(), data_->Fields(), Locale(), data_->Cipher());

  if (data_->Header().blobFieldCount > 0) {
    files_.emplace_back(files.Open(folder.FilePath(name_, ".BLB"), mode, readOnly_, inMemory));
    blobs_ = std::make_unique<BlobFile>(files_.back().Handle(), static_cast<uint32_t>(data_->Header().blobBlockSize),
                                        data_->Cipher());
  }
  textFields_ = indexes_->Definition(kTextIndexSlot).fieldNumbers;
  if (!textFields_.empty()) text_ = std::make_unique<TextIndex>(*indexes_, Locale());
  const SessionSettings& settings = Settings();
  data_->SetCacheLimits(settings.maxTableDataBufferSize, settings.maxTableDataBufferCount);
  if (blobs_) blobs_->SetCacheLimits(settings.maxTableBlobBufferSize, settings.maxTableBlobBufferCount);
  if (!readOnly_ && (rebuild || data_->ChangeUnderway())) {
    auto guard = WriteLock();  // puts right a change that a stopped writer cut short
    if (rebuild) RebuildAllIndexes();
    WriteOut(true, Durable(), Durable());
  }
}

TDataTable::~TDataTable() {
  try {
    if (!readOnly_ && exclusive_) {
      WriteOut(false, Settings().forceBufferFlush, true);
    } else if (!readOnly_ && !replacedChains_.empty()) {
      // The chains that changes written without syncs replaced go back now,
      // once those changes are on the device.
      auto guard = WriteLock();
      WriteOut(false, true, true);
    } else if (!readOnly_) {
      WriteOut(false, Settings().forceBufferFlush, false);
    }
  } catch (const EVdbEngineError&) {
    // Closing must not throw; a failed final write was already reported to
    // the writer when the change was made on a shared table.
  }
  directory_->ForgetTable(this);
  // The members close in reverse order: the text index, BLOB, index and data
  // objects, then the files.
}

const SessionSettings& TDataTable::Settings() const { return directory_->Session().Settings(); }

std::vector<int> TDataTable::KeyedSlots() const {
  std::vector<int> slots;
  if (indexes_->HasPrimaryIndex()) slots.push_back(kPrimarySlot);
  for (int i = 1; i <= indexes_->SecondaryCount(); ++i) slots.push_back(i);
  return slots;
}

// ---- table locks ----

void TDataTable::TryLockRepeatedly(OsFile& file, uint64_t offset, uint64_t length, uint16_t code) {
  for (int attempt = 0; attempt < kInternalLockAttempts; ++attempt) {
    if (file.TryLock(offset, length, true)) return;
    Pause(kInternalLockPauseMs);
  }
  ThrowTableError(code, name_);
}

TDataTable::ReadGuard TDataTable::ReadLock() {
  if (exclusive_) return ReadGuard(nullptr);
  if (readDepth_ > 0 || writeDepth_ > 0 || tableLockOwner_ != nullptr) {
    ++readDepth_;
    return ReadGuard(this);
  }
  if (!Settings().strictChangeDetection) {
    // No reader byte: a look at the stamps tells whether the caches still hold.
    ChangeDetection(false);
    ++readDepth_;
    return ReadGuard(this);
  }
  // Readers share their bytes; only a writer's region conflicts with them.
  for (int attempt = 0;; ++attempt) {
    uint32_t r = RandomReaderByte();
    bool indexLocked = indexes_->File().TryLock(ReadLockOffset(r), 1, false);
    bool blobLocked = indexLocked && (!blobs_ || blobs_->File().TryLock(ReadLockOffset(r), 1, false));
    if (blobLocked) {
      readByte_ = r;
      break;
    }
    if (indexLocked) indexes_->File().Unlock(ReadLockOffset(r), 1);
    if (attempt + 1 >= kInternalLockAttempts) ThrowTableError(VDB_LOCKTIMEOUT, name_);
    Pause(kInternalLockPauseMs);
  }
  ++readDepth_;
  try {
    ChangeDetection(false);
  } catch (...) {
    ReleaseReadLock();
    throw;
  }
  return ReadGuard(this);
}

void TDataTable::ReleaseReadLock() {
  if (--readDepth_ > 0 || readByte_ == 0) return;
  indexes_->File().Unlock(ReadLockOffset(readByte_), 1);
  if (blobs_) blobs_->File().Unlock(ReadLockOffset(readByte_), 1);
  readByte_ = 0;
}

TDataTable::ReadGuard::~ReadGuard() {
  if (table_ != nullptr) table_->ReleaseReadLock();
}

TDataTable::WriteGuard TDataTable::WriteLock() {
  if (readOnly_) ThrowTableError(VDB_OSEACCES, name_);
  if (exclusive_) {
    BeginChange();
    return WriteGuard(nullptr);
  }
  if (writeDepth_++ > 0) return WriteGuard(this);
  int taken = 0;
  try {
    TryLockRepeatedly(data_->File(), kDataWriteLockOffset, 1, VDB_LOCKTIMEOUT);
    ++taken;
    TryLockRepeatedly(indexes_->File(), kWriteRegionOffset, kWriteRegionLength, VDB_LOCKTIMEOUT);
    ++taken;
    if (blobs_) TryLockRepeatedly(blobs_->File(), kWriteRegionOffset, kWriteRegionLength, VDB_LOCKTIMEOUT);
    ++taken;
    ChangeDetection(true);
    BeginChange();
  } catch (...) {
    if (taken > 2 && blobs_) blobs_->File().Unlock(kWriteRegionOffset, kWriteRegionLength);
    if (taken > 1) indexes_->File().Unlock(kWriteRegionOffset, kWriteRegionLength);
    if (taken > 0) data_->File().Unlock(kDataWriteLockOffset, 1);
    --writeDepth_;
    throw;
  }
  return WriteGuard(this);
}

void TDataTable::BeginChange() {
  // An exclusively opened table keeps one change under way until it writes its caches.
  if (changeMarked_) return;
  // Marked under way with nobody writing: its writer stopped midway.
  if (data_->ChangeUnderway()) FinishInterruptedChange();
  data_->MarkChangeUnderway(false);  // synced with the change's first step, when it is synced
  changeMarked_ = true;
}

void TDataTable::ReleaseWriteLock() {
  if (--writeDepth_ > 0) return;
  // A change that failed before it was written ends all the same, so that
  // its mark does not send the next writer to put the table right.
  if (batchDepth_ == 0 && changeMarked_) {
    try {
      WriteOut(false, Durable(), Durable());
    } catch (const EVdbEngineError&) {
      // The mark stays: the next writer puts the table right.
    }
  }
  if (blobs_) blobs_->File().Unlock(kWriteRegionOffset, kWriteRegionLength);
  indexes_->File().Unlock(kWriteRegionOffset, kWriteRegionLength);
  data_->File().Unlock(kDataWriteLockOffset, 1);
  // Unlocking the writer's region also dropped a reader byte of ours inside it.
  if (readByte_ != 0) {
    indexes_->File().TryLock(ReadLockOffset(readByte_), 1, false);
    if (blobs_) blobs_->File().TryLock(ReadLockOffset(readByte_), 1, false);
  }
}

TDataTable::WriteGuard::~WriteGuard() {
  if (table_ != nullptr) table_->ReleaseWriteLock();
}

TDataTable::BatchGuard TDataTable::BeginBatch() {
  WriteGuard lock = WriteLock();
  ++batchDepth_;
  return BatchGuard(this, std::move(lock));
}

void TDataTable::EndBatch() {
  if (--batchDepth_ == 0) WriteThrough();
}

void TDataTable::BatchGuard::Commit() {
  TDataTable* table = std::exchange(table_, nullptr);
  if (table != nullptr) table->EndBatch();
}

TDataTable::BatchGuard::~BatchGuard() {
  try {
    Commit();
  } catch (const EVdbEngineError&) {
    // Ending after an error: the error being raised tells the caller.
  }
}

void TDataTable::ChangeDetection(bool writing) {
  // A writer writes the data file's header last: once its stamp moved, the
  // whole change is in the files, index pages and BLOB blocks included, even
  // where their own headers kept their stamps. Everything cached goes.
  bool moved = data_->CheckForChanges();
  // One about to write must also see a change whose writer stopped before
  // the data file's header: it would otherwise allocate from stale counters.
  if (!moved && writing) moved = indexes_->StampMoved() || (blobs_ && blobs_->StampMoved());
  if (!moved) return;
  data_->DropCache();
  indexes_->Reload();
  if (blobs_) blobs_->Reload();
  ++changeCount_;
}

// ---- record locks, table lock, semaphores ----

void TDataTable::LockRecord(uint32_t recordNumber, const void* owner) {
  auto held = recordLocks_.find(recordNumber);
  if (held != recordLocks_.end()) {
    // Another cursor of this process holds it: nothing here can release it while we wait.
    if (held->second == owner) return;
    ThrowTableError(VDB_RECLOCKFAILED, name_);
  }
  if (tableLockOwner_ != nullptr && tableLockOwner_ != owner) ThrowTableError(VDB_RECLOCKFAILED, name_);
  const SessionSettings& settings = Settings();
  for (int retry = 0;; ++retry) {
    if (exclusive_ || data_->File().TryLock(RecordLockOffset(recordNumber), 1, true)) break;
    if (retry >= settings.lockRetryCount) ThrowTableError(VDB_RECLOCKFAILED, name_);
    Pause(settings.lockWaitTime);
  }
  recordLocks_[recordNumber] = owner;
}

void TDataTable::UnlockRecord(uint32_t recordNumber, const void* owner) {
  auto held = recordLocks_.find(recordNumber);
  if (held == recordLocks_.end() || held->second != owner) return;
  recordLocks_.erase(held);
  if (!exclusive_) data_->File().Unlock(RecordLockOffset(recordNumber), 1);
}

bool TDataTable::RecordLockedByOther(uint32_t recordNumber, const void* owner) const {
  auto held = recordLocks_.find(recordNumber);
  return held != recordLocks_.end() && held->second != owner;
}

void TDataTable::UnlockAllRecords(const void* owner) {
  std::vector<uint32_t> mine;
  for (auto& [number, holder] : recordLocks_) {
    if (holder == owner) mine.push_back(number);
  }
  for (uint32_t number : mine) UnlockRecord(number, owner);
}

void TDataTable::LockTable(const void* owner) {
  if (tableLockOwner_ == owner) return;
  if (tableLockOwner_ != nullptr) ThrowTableError(VDB_LOCKED, name_);
  const SessionSettings& settings = Settings();
  for (int retry = 0;; ++retry) {
    if (exclusive_ || data_->File().TryLock(kTableLockOffset, kTableLockLength, true)) break;
    if (retry >= settings.lockRetryCount) ThrowTableError(VDB_LOCKED, name_);
    Pause(settings.lockWaitTime);
  }
  tableLockOwner_ = owner;
}

void TDataTable::UnlockTable(const void* owner) {
  if (tableLockOwner_ != owner) return;
  tableLockOwner_ = nullptr;
  if (!exclusive_) data_->File().Unlock(kTableLockOffset, kTableLockLength);
  // Our record locks lay inside the region and went with it: take them again.
  for (auto& [number, holder] : recordLocks_) {
    if (!exclusive_) data_->File().TryLock(RecordLockOffset(number), 1, true);
  }
}

bool TDataTable::LockSemaphore(uint32_t number) {
  if (number < 1 || number > 1024) return false;
  if (exclusive_) return true;
  const SessionSettings& settings = Settings();
  for (int retry = 0;; ++retry) {
    if (data_->File().TryLock(SemaphoreLockOffset(number), 1, true)) return true;
    if (retry >= settings.lockRetryCount) return false;
    Pause(settings.lockWaitTime);
  }
}

void TDataTable::UnlockSemaphore(uint32_t number) {
  if (number < 1 || number > 1024 || exclusive_) return;
  data_->File().Unlock(SemaphoreLockOffset(number), 1);
}

// ---- records ----

void TDataTable::ReadRecord(uint32_t recordNumber, std::vector<uint8_t>& slot) {
  slot.resize(data_->RecordSize());
  data_->ReadRecord(recordNumber, slot.data());
}

std::vector<uint8_t> TDataTable::ReadBlob(const FieldDefinition& field, const uint8_t* slot) {
  if (!field.IsBlob()) ThrowFieldError(VDB_NOTABLOB, name_, field.name);
  const BlobRef ref = GetBlobRef(field, slot);
  if (ref.firstBlock == 0 || blobs_ == nullptr) return {};
  auto guard = ReadLock();
  return blobs_->ReadValue(ref.firstBlock, ref.signature);
}

void TDataTable::CheckUniqueKeys(const std::vector<uint8_t>& record, const std::vector<uint8_t>* old,
                                 const std::function<bool(int)>& mayHaveChanged) {
  for (int slot : KeyedSlots()) {
    const IndexDefinition& index = indexes_->Definition(slot);
    if (!index.unique || (mayHaveChanged && !mayHaveChanged(slot))) continue;
    BTree& tree = indexes_->Tree(slot);
    std::vector<uint8_t> key = tree.Keys().RecordKey(record.data());
    if (old != nullptr && key == tree.Keys().RecordKey(old->data())) continue;
    if (HoldsEqualKey(tree, key)) ThrowIndexError(VDB_KEYVIOL, name_, index.name);
  }
}

void TDataTable::ApplyBlobChanges(std::vector<uint8_t>& record, const std::vector<BlobChange>& blobs) {
  for (const BlobChange& change : blobs) {
    const FieldDefinition& field = Fields().at(change.fieldIndex);
    const int32_t signature = change.value.empty() ? 0 : data_->TakeNextBlobSignature();
    const int32_t first = blobs_->WriteValue(0, 0, change.value, signature);
    PutBlobRef(field, record.data(), {first, signature});
  }
}

void TDataTable::NoteReplacedChains(const std::vector<uint8_t>& old, const std::vector<BlobChange>& blobs) {
  for (const BlobChange& change : blobs) {
    const BlobRef ref = GetBlobRef(Fields().at(change.fieldIndex), old.data());
    if (ref.firstBlock > 0) replacedChains_.push_back(ref);
  }
}

void TDataTable::CheckValidity(std::vector<uint8_t>& record, const std::vector<BlobChange>& blobs) {
  // The null flag as writing the value will leave it; the reference itself
  // is written with the value.
  for (const BlobChange& change : blobs) record[Fields().at(change.fieldIndex).offset] = change.value.empty() ? 0 : 1;
  CheckRecordValidity(Fields(), record.data(), name_);
}

std::vector<std::string> TDataTable::TextIndexTexts(const uint8_t* record, const std::vector<BlobChange>* changes) {
  std::vector<std::string> texts;
  for (uint16_t number : textFields_) {
    const FieldDefinition& field = Fields().at(number - 1);
    const BlobChange* change = nullptr;
    if (changes != nullptr) {
      for (const BlobChange& candidate : *changes) {
        if (candidate.fieldIndex + 1 == number) change = &candidate;
      }
    }
    if (change != nullptr) {
      texts.emplace_back(change->value.begin(), change->value.end());
    } else if (field.IsBlob()) {
      std::vector<uint8_t> value = ReadBlob(field, record);
      texts.emplace_back(value.begin(), value.end());
    } else {
      FieldValue value = GetFieldValue(field, record);
      texts.push_back(IsNull(value) ? std::string() : FormatValue(value));
    }
  }
  return texts;
}

uint32_t TDataTable::AppendRecord(std::vector<uint8_t>& record, const std::vector<BlobChange>& blobs,
                                  bool suppressAutoInc) {
  record.resize(data_->RecordSize());
  CheckValidity(record, blobs);
  auto guard = WriteLock();
  const int32_t id = suppressAutoInc ? SlotRecordId(record.data()) : data_->NextRecordId();
  SetSlotRecordId(record.data(), id);
  CheckUniqueKeys(record, nullptr);

  // A reused slot still carries its old record ID, whose physical-record key goes.
  std::vector<uint8_t> reused;
  const int32_t freeHead = data_->Header().firstFreeRecord;
  if (HasPrimaryIndex() && freeHead > 0) ReadRecord(static_cast<uint32_t>(freeHead), reused);
  const uint32_t recordNumber = data_->AllocateSlot(HasPrimaryIndex());
  if (recordNumber != static_cast<uint32_t>(freeHead)) reused.clear();

  // Keys inserted so far, taken out again when a later step fails.
  std::vector<std::pair<BTree*, std::vector<uint8_t>>> inserted;
  BTree& physical = indexes_->Tree(kPhysicalIndexSlot);
  try {
    if (!reused.empty()) physical.Remove(physical.Keys().RecordKey(reused.data()).data());
    ApplyBlobChanges(record, blobs);
    MarkSlotActive(record.data(), recordNumber);
    std::vector<int> slots = KeyedSlots();
    slots.push_back(kPhysicalIndexSlot);
    for (int slot : slots) {
      BTree& tree = indexes_->Tree(slot);
      std::vector<uint8_t> key = tree.Keys().RecordKey(record.data());
      tree.Insert(key.data(), recordNumber);
      inserted.emplace_back(&tree, std::move(key));
    }
    if (text_) {
      std::vector<std::string> texts = TextIndexTexts(record.data(), &blobs);
      for (size_t i = 0; i < textFields_.size(); ++i) text_->AddWords(textFields_[i], texts[i], id, recordNumber);
    }
  } catch (...) {
    for (auto& [tree, key] : inserted) tree->Remove(key.data());
    if (!reused.empty()) physical.Insert(physical.Keys().RecordKey(reused.data()).data(), recordNumber);
    data_->FreeSlot(recordNumber, HasPrimaryIndex());
    throw;
  }
  if (suppressAutoInc) {
    data_->NoteRecordId(id);
  } else {
    data_->TakeNextRecordId();
  }
  data_->WriteRecord(recordNumber, record.data());
  indexes_->IncActiveRecordCount();
  ++changeCount_;
  WriteThrough();
  return recordNumber;
}

void TDataTable::ModifyRecord(uint32_t recordNumber, const std::vector<uint8_t>& original, std::vector<uint8_t>& record,
                              const std::vector<BlobChange>& blobs, bool checkOriginal, bool suppressAutoInc) {
  record.resize(data_->RecordSize());
  CheckValidity(record, blobs);
  auto guard = WriteLock();
  std::vector<uint8_t>& disk = modifyScratch_;
  ReadRecord(recordNumber, disk);
  if (SlotIsDeleted(disk.data())) ThrowTableError(VDB_KEYORRECDELETED, name_);
  if (checkOriginal && disk != original) ThrowTableError(VDB_KEYORRECDELETED, name_);
  if (!suppressAutoInc) SetSlotRecordId(record.data(), SlotRecordId(disk.data()));
  // Only the indexes whose key fields (or the record ID, which non-unique
  // keys end with) changed need work.
  const bool idChanged = SlotRecordId(disk.data()) != SlotRecordId(record.data());
  auto keyChanged = [&](int slot) {
    return idChanged || FieldsDiffer(Fields(), indexes_->Definition(slot).fieldNumbers, disk.data(), record.data());
  };
  CheckUniqueKeys(record, &disk, keyChanged);
  bool textChanged = false;
  if (text_) {
    textChanged =
        idChanged || FieldsDiffer(Fields(), textFields_, disk.data(), record.data()) ||
        std::any_of(blobs.begin(), blobs.end(), [&](const BlobChange& change) {
          return std::find(textFields_.begin(), textFields_.end(), change.fieldIndex + 1) != textFields_.end();
        });
  }
  const std::vector<std::string> oldTexts =
      textChanged ? TextIndexTexts(disk.data(), nullptr) : std::vector<std::string>{};
  ApplyBlobChanges(record, blobs);
  MarkSlotActive(record.data(), recordNumber);

  std::vector<int> slots = KeyedSlots();
  slots.push_back(kPhysicalIndexSlot);
  for (int slot : slots) {
    if (!(slot == kPhysicalIndexSlot ? idChanged : keyChanged(slot))) continue;
    BTree& tree = indexes_->Tree(slot);
    std::vector<uint8_t> oldKey = tree.Keys().RecordKey(disk.data());
    std::vector<uint8_t> newKey = tree.Keys().RecordKey(record.data());
    if (oldKey == newKey) continue;
    tree.Remove(oldKey.data());
    tree.Insert(newKey.data(), recordNumber);
  }
  if (textChanged) {
    const std::vector<std::string> newTexts = TextIndexTexts(record.data(), &blobs);
    const int32_t oldId = SlotRecordId(disk.data());
    const int32_t newId = SlotRecordId(record.data());
    for (size_t i = 0; i < textFields_.size(); ++i) {
      if (oldId == newId) {
        text_->ReplaceWords(textFields_[i], oldTexts[i], newTexts[i], newId, recordNumber);
      } else {
        text_->RemoveWords(textFields_[i], oldTexts[i], oldId);
        text_->AddWords(textFields_[i], newTexts[i], newId, recordNumber);
      }
    }
  }
  if (suppressAutoInc) data_->NoteRecordId(SlotRecordId(record.data()));
  data_->WriteRecord(recordNumber, record.data());
  NoteReplacedChains(disk, blobs);
  ++changeCount_;
  WriteThrough();
}

void TDataTable::DeleteRecord(uint32_t recordNumber, const std::vector<uint8_t>& original, const void* owner) {
  if (readOnly_) ThrowTableError(VDB_OSEACCES, name_);
  auto guard = WriteLock();
  std::vector<uint8_t> disk;
  ReadRecord(recordNumber, disk);
  if (SlotIsDeleted(disk.data())) ThrowTableError(VDB_KEYORRECDELETED, name_);
  if (!exclusive_ && disk != original) ThrowTableError(VDB_KEYORRECDELETED, name_);
  if (RecordLockedByOther(recordNumber, owner)) ThrowTableError(VDB_RECLOCKFAILED, name_);

  for (int slot : KeyedSlots()) {
    BTree& tree = indexes_->Tree(slot);
    tree.Remove(tree.Keys().RecordKey(disk.data()).data());
  }
  BTree& physical = indexes_->Tree(kPhysicalIndexSlot);
  physical.Remove(physical.Keys().RecordKey(disk.data()).data());
  disk[kSlotStatusOffset] = kSlotFree;  // the free slot's key; FreeSlot links it into the chain
  physical.Insert(physical.Keys().RecordKey(disk.data()).data(), recordNumber);
  indexes_->DecActiveRecordCount();
  if (text_) {
    const std::vector<std::string> texts = TextIndexTexts(disk.data(), nullptr);
    for (size_t i = 0; i < textFields_.size(); ++i)
      text_->RemoveWords(textFields_[i], texts[i], SlotRecordId(disk.data()));
  }
  data_->FreeSlot(recordNumber, HasPrimaryIndex());
  for (const FieldDefinition& field : Fields()) {
    const BlobRef ref = field.IsBlob() ? GetBlobRef(field, disk.data()) : BlobRef{};
    if (ref.firstBlock > 0 && blobs_ != nullptr) replacedChains_.push_back(ref);
  }
  ++changeCount_;
  WriteThrough();
}

void TDataTable::StampChange() {
  if (!exclusive_) WriteOut(true, Durable(), Durable());
}

void TDataTable::WriteThrough() {
  if (exclusive_ || batchDepth_ > 0) return;
  WriteOut(false, Durable(), Durable());
}

void TDataTable::WriteOut(bool forceDataHeader, bool sync, bool freeReplaced) {
  // A change reaches the files in this order, so that a process stopped at
  // any write, or a power cut at any moment of a synced change, leaves each
  // record old or new, with chains of its own:
  //   1. the data file's header marks the change under way (BeginChange);
  //      a writer that finds the mark with nobody writing puts the table
  //      right from its record slots (DataTableRecovery.cpp)
  //   2. the BLOB blocks of new values, in blocks no record names, and the
  //      BLOB header
  //   3. index pages and header (derived data, rebuilt after a cut)
  //   4. the record slots, each in one write
  //   5. the chains the records no longer name, onto the free list; only
  //      with `freeReplaced`, since a chain freed before its record's new
  //      slot is on the device could be lost to a power cut: the frees of
  //      changes written without syncs wait for the next synced one (or
  //      for the table's close)
  //   6. the data file's header, ending the change; its new stamp tells
  //      other processes that the whole change is in the files
  // A synced change syncs the BLOB file after 2 (so that the slots of any
  // earlier change written without syncs find their chains there), the
  // data file before 3 (the mark) and after 4, the BLOB file after 5 and
  // the index file before 6.
  changeMarked_ = false;  // a failure below leaves the mark to the next writer
  if (blobs_) blobs_->Flush({.sync = sync});
  if (sync) data_->File().Sync();
  indexes_->Flush();
  data_->WriteChangedRecords();
  if (sync) data_->File().Sync();
  if (blobs_ && freeReplaced && !replacedChains_.empty()) {
    for (const BlobRef& ref : replacedChains_) {
      try {
        blobs_->FreeChain(ref.firstBlock, ref.signature);
      } catch (const EVdbEngineError&) {
        // No longer the chain it was (a repair gave its blocks back): left alone.
      }
    }
    replacedChains_.clear();
    blobs_->Flush({.sync = sync});
  }
  if (sync) indexes_->File().Sync();
  data_->Flush({.header = forceDataHeader, .sync = sync});
  unsynced_ = !sync;
}

void TDataTable::FlushBuffers() {
  if (readOnly_) return;
  if (exclusive_) {
    WriteOut(false, true, true);
    return;
  }
  if (!unsynced_ && replacedChains_.empty()) return;
  // Changes written without syncs go to the device in the order of a synced
  // change, under the mark that has them put right if this is cut short.
  auto guard = WriteLock();
  WriteOut(false, true, true);
}

int TDataTable::AddSecondaryIndex(IndexDefinition index) {
  PrepareIndexDefinition(index, false, Fields(), name_);
  auto guard = WriteLock();
  const int slot = indexes_->AddSecondaryIndex(std::move(index));
  try {
    BTree& tree = indexes_->Tree(slot);
    const bool unique = indexes_->Definition(slot).unique;
    std::vector<uint8_t> record;
    for (uint32_t number = 1; number <= data_->SlotCount(); ++number) {
      ReadRecord(number, record);
      if (SlotIsDeleted(record.data())) continue;
      std::vector<uint8_t> key = tree.Keys().RecordKey(record.data());
      if (unique && HoldsEqualKey(tree, key)) ThrowIndexError(VDB_KEYVIOL, name_, indexes_->Definition(slot).name);
      tree.Insert(key.data(), number);
    }
  } catch (...) {
    indexes_->DeleteIndex(slot);
    throw;
  }
  ++changeCount_;
  StampChange();
  return slot;
}

void TDataTable::DeleteIndex(const std::string& name) {
  auto slot = indexes_->FindIndex(name);
  if (!slot) ThrowIndexError(VDB_INVALIDINDEXNAME, name_, name);
  if (*slot == kPrimarySlot) ThrowTableError(VDB_INVALIDINDEXDELETE, name_);
  auto guard = WriteLock();
  indexes_->DeleteIndex(*slot);
  ++changeCount_;
  StampChange();
}

void TDataTable::EmptyTable() {
  if (!exclusive_) ThrowTableError(VDB_NEEDEXCLACCESS, name_);
  const auto clear = [this] {
    data_->Clear();
    indexes_->Clear();
    if (blobs_) blobs_->Clear();
    replacedChains_.clear();
    FlushBuffers();
  };
  ++changeCount_;
  if (directory_->InMemory()) {
    clear();
    return;
  }
  // The three files are cleared one after the other; an empty table made
  // beside them lets whoever finds the step interrupted finish it.
  TemporaryTable image(directory_, name_);
  CreateTableWith(*directory_, image.Name(), DefinitionOf(*this), TextParametersOf(*this));
  TableSwap swap(*directory_);
  swap.Rewrite(name_, image);
  swap.Commit(clear);
}

}  // namespace vesk
