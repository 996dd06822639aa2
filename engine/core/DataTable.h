#pragma once
// One open table of a data directory, shared by every cursor of the session
// on it: its three files, its lock state and the record changes that must
// keep data, indexes and BLOBs in step.
//
// Lock states of a table (per process):
//   1. unlocked
//   2. read-locked   with strict change detection: one random reader byte of
//                    the index (and BLOB) file, and every update stamp re-read;
//                    otherwise no byte, and only the data file's stamp, which
//                    every change advances, is looked at
//   3. write-locked  the data file's write byte and the whole reader region of
//                    the index and BLOB files, so a writer waits for readers
// An exclusively opened table never takes 2 or 3 and writes its caches only
// at FlushBuffers, cache overflow or close. Record locks, the user table lock
// and semaphores are held independently of these states.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/DataSession.h"
#include "engine/files/BlobFile.h"
#include "engine/files/DataFile.h"
#include "engine/files/IndexFile.h"
#include "engine/files/TextIndex.h"

namespace vesk {

class TDataDirectory;
class IndexKeyCollector;

// A BLOB value to store with a posted record.
struct BlobChange {
  size_t fieldIndex = 0;  // 0-based position in the field list
  std::vector<uint8_t> value;
};

class TDataTable {
 public:
  // Opens the data, index and (with BLOB fields) BLOB files and checks their
  // headers. A missing index file is created and rebuilt from the records.
  // The table keeps its directory alive while it is open.
  TDataTable(std::shared_ptr<TDataDirectory> directory, std::string name, bool exclusive, bool readOnly);
  ~TDataTable();

  const std::string& Name() const { return name_; }
  // The password that opened this encrypted table (empty for a plain one);
  // held in memory only, like the session's password list.
  const std::string& Password() const { return password_; }
  bool Exclusive() const { return exclusive_; }
  bool ReadOnly() const { return readOnly_; }
  TDataDirectory& Directory() { return *directory_; }
  const SessionSettings& Settings() const;

  DataFile& Data() { return *data_; }
  IndexFile& Indexes() { return *indexes_; }
  BlobFile* Blobs() { return blobs_.get(); }
  const std::vector<FieldDefinition>& Fields() const { return data_->Fields(); }
  TableLocale Locale() const { return {data_->Header().languageId, data_->Header().sortId}; }
  bool HasPrimaryIndex() const { return indexes_->HasPrimaryIndex(); }
  // Slots of the indexes a record has keys in: the primary (when present) and
  // every secondary.
  std::vector<int> KeyedSlots() const;

  // Bumped by every change made through this table object or detected in the
  // files; cursors compare it to know that their cached positions are stale.
  uint64_t ChangeCount() const { return changeCount_; }

  // RAII table locks; both are no-ops on an exclusively opened table.
  class ReadGuard {
   public:
    explicit ReadGuard(TDataTable* table) : table_(table) {}
    ReadGuard(ReadGuard&& other) noexcept : table_(std::exchange(other.table_, nullptr)) {}
    ~ReadGuard();

   private:
    TDataTable* table_;
  };
  class WriteGuard {
   public:
    explicit WriteGuard(TDataTable* table) : table_(table) {}
    WriteGuard(WriteGuard&& other) noexcept : table_(std::exchange(other.table_, nullptr)) {}
    ~WriteGuard();

   private:
    TDataTable* table_;
  };
  [[nodiscard]] ReadGuard ReadLock();
  [[nodiscard]] WriteGuard WriteLock();

  // A batch of changes: holds the write lock and keeps every change made
  // while it lasts in the caches (no write-through per record). When the
  // outermost batch ends, the changed records, index pages and BLOB blocks
  // are written in one pass and the update stamps move once, so other
  // processes see the batch whole. It ends the same way after an error: the
  // caller undoes what must not stay before the guard goes. Nests.
  class BatchGuard {
   public:
    explicit BatchGuard(TDataTable* table, WriteGuard lock) : table_(table), lock_(std::move(lock)) {}
    BatchGuard(BatchGuard&& other) noexcept
        : table_(std::exchange(other.table_, nullptr)), lock_(std::move(other.lock_)) {}
    ~BatchGuard();
    // Ends the batch now, raising a write error instead of swallowing it.
    void Commit();

   private:
    TDataTable* table_;
    WriteGuard lock_;
  };
  [[nodiscard]] BatchGuard BeginBatch();

  // Record locks, owned by a cursor (`owner`). Retries as the session says,
  // then 10258. Locking a record the owner already holds does nothing.
  void LockRecord(uint32_t recordNumber, const void* owner);
  void UnlockRecord(uint32_t recordNumber, const void* owner);
  bool RecordLockedByOther(uint32_t recordNumber, const void* owner) const;
  void UnlockAllRecords(const void* owner);
  // The user table lock (10241 on failure) and semaphores 1 to 1024.
  void LockTable(const void* owner);
  void UnlockTable(const void* owner);
  bool LockSemaphore(uint32_t number);
  void UnlockSemaphore(uint32_t number);

  // Reads the slot image of a record (through the cache).
  void ReadRecord(uint32_t recordNumber, std::vector<uint8_t>& slot);

  // Appends `record` (a slot image; its prefix is filled in) with its BLOB
  // values. Unique keys are checked first (9729). Returns the slot number.
  uint32_t AppendRecord(std::vector<uint8_t>& record, const std::vector<BlobChange>& blobs, bool suppressAutoInc);
  // Rewrites record `recordNumber`. `original` is the record as the caller
  // read it: under `checkOriginal` a difference from the file raises 8708.
  void ModifyRecord(uint32_t recordNumber, const std::vector<uint8_t>& original, std::vector<uint8_t>& record,
                    const std::vector<BlobChange>& blobs, bool checkOriginal, bool suppressAutoInc);
  // Deletes record `recordNumber` after checking it still equals `original`
  // (skipped on an exclusively opened table); 8708 otherwise.
  void DeleteRecord(uint32_t recordNumber, const std::vector<uint8_t>& original, const void* owner);
  // Reads a BLOB field's whole value from a record's slot image.
  std::vector<uint8_t> ReadBlob(const FieldDefinition& field, const uint8_t* slot);

  // Writes every cached change (exclusive tables) and syncs the table's
  // changed files to the device, in steps that a power cut at any moment
  // leaves with each record old or new. A shared table's changes reach the
  // files as they are made (a killed process loses none that returned) and
  // the device here, or with each change under the session's forceBufferFlush.
  void FlushBuffers();
  // Builds a secondary index from the records; returns its slot.
  int AddSecondaryIndex(IndexDefinition index);
  void DeleteIndex(const std::string& name);
  // Empties the table (exclusive only: 10253 otherwise).
  void EmptyTable();

  // Repair of an exclusively opened table (10253 otherwise): empties the
  // index file (definitions and text parameters kept) and inserts the keys
  // of every slot again. An active record whose key a unique index already
  // holds is deleted instead and reported with 9729; a record failing
  // otherwise is reported with its error code and the rebuild goes on.
  using RebuildProblem = std::function<void(uint32_t recordNumber, uint16_t code)>;
  using RebuildProgress = std::function<void(uint32_t done, uint32_t total)>;
  void RebuildIndexes(const RebuildProblem& onProblem, const RebuildProgress& progress);
  // The second half of a rebuild, for a caller that collected the keys of
  // every slot itself while filling a table whose index file is empty
  // (exclusive only); `keys` is used up.
  void BuildIndexesFrom(IndexKeyCollector& keys, const RebuildProblem& onProblem);

 private:
  friend class TDataDirectory;
  // Compares the files' update stamps with ours and drops every cache of the
  // table when another process changed it. `writing`: about to change the
  // table, so every file's stamp is looked at.
  void ChangeDetection(bool writing);
  // Ends a change to the table's definitions on a shared table: writes it
  // out with the data file's header, whose new update stamp tells other
  // processes of every change.
  void StampChange();
  void WriteThrough();
  // Ends a change: writes every cached change so that each moment leaves
  // the old records or the new ones (the order is told in DataTable.cpp),
  // the data file's header last (always with `forceDataHeader`). `sync`
  // makes each step durable before the next; `freeReplaced` frees the
  // chains that written records replaced.
  void WriteOut(bool forceDataHeader, bool sync, bool freeReplaced);
  // Whether the change being written is to be made durable.
  bool Durable() const { return Settings().forceBufferFlush; }
  // The start of a change under the write lock: puts right a change that a
  // stopped writer left cut short, then marks this one under way.
  void BeginChange();
  // Puts right a change cut short (DataTableRecovery.cpp).
  void FinishInterruptedChange();
  // The BLOB chains that `old` names for the fields `blobs` replace, to be
  // freed once the new record is written.
  void NoteReplacedChains(const std::vector<uint8_t>& old, const std::vector<BlobChange>& blobs);
  void RebuildAllIndexes(const RebuildProblem& onProblem = {}, const RebuildProgress& progress = {});
  // Deletes an active record found while rebuilding: its BLOB chains freed, its slot on the free chain.
  void DropDuringRebuild(uint32_t recordNumber, std::vector<uint8_t>& record);
  // Writes each new BLOB value in blocks no record names (never over the
  // chain it replaces) and puts its reference into `record`.
  void ApplyBlobChanges(std::vector<uint8_t>& record, const std::vector<BlobChange>& blobs);
  // The required and bound checks (9732 and the others), with each BLOB of
  // `blobs` counted as filled or empty by its new value.
  void CheckValidity(std::vector<uint8_t>& record, const std::vector<BlobChange>& blobs);
  // `mayHaveChanged` (optional) tells, by index slot, whether the key can
  // differ from `old`'s; indexes it rules out are not looked at.
  void CheckUniqueKeys(const std::vector<uint8_t>& record, const std::vector<uint8_t>* old,
                       const std::function<bool(int)>& mayHaveChanged = {});
  // The texts of the text-indexed fields of a record, memos read whole; a
  // memo with a pending change gives its new value.
  std::vector<std::string> TextIndexTexts(const uint8_t* record, const std::vector<BlobChange>* changes);
  void TryLockRepeatedly(OsFile& file, uint64_t offset, uint64_t length, uint16_t code);
  void ReleaseWriteLock();
  void ReleaseReadLock();
  // Leaves one batch level; the outermost writes through.
  void EndBatch();

  std::string password_;
  std::shared_ptr<TDataDirectory> directory_;
  std::string name_;
  bool exclusive_;
  bool readOnly_;
  // As opened; declared before the objects that use them, so closed after them.
  std::vector<OwnedFile> files_;
  std::unique_ptr<DataFile> data_;
  std::unique_ptr<IndexFile> indexes_;
  std::unique_ptr<BlobFile> blobs_;
  std::unique_ptr<TextIndex> text_;  // only when fields are text-indexed
  std::vector<uint16_t> textFields_;
  uint64_t changeCount_ = 1;

  int readDepth_ = 0;
  uint32_t readByte_ = 0;
  int writeDepth_ = 0;
  int batchDepth_ = 0;
  bool unsynced_ = false;  // changes written since the files were last synced
  // Chains of values that written records no longer name: freed only after
  // the records are, so that every moment leaves each record its own chains.
  std::vector<BlobRef> replacedChains_;
  bool changeMarked_ = false;  // this table marked the change under way and has not ended it
  const void* tableLockOwner_ = nullptr;
  std::map<uint32_t, const void*> recordLocks_;
  std::vector<uint8_t> modifyScratch_;  // the stored image ModifyRecord replaces
};

}  // namespace vesk
