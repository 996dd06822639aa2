#pragma once
// A cursor: one open view of a table in the order of one index (or in
// physical order), with an optional key range and record filter. Every data
// set of the component layer drives one cursor.
//
// Position states:
//   1. before the first record of the range (after opening, First - 1)
//   2. on a record: its key in the current index and its record number
//   3. in a gap: the record it was on went away (deleted here or elsewhere);
//      the key is kept and the next step lands on its neighbour
//   4. after the last record
// The key is the truth: when the table changed, the logical position is
// sought again from the key ("save the key, re-seek").

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/CursorFilters.h"
#include "engine/core/DataTable.h"
#include "engine/core/LocateOptions.h"
#include "engine/files/FieldTypes.h"

namespace vesk {

constexpr int kPhysicalOrder = 255;

class TDataCursor {
 public:
  TDataCursor(std::shared_ptr<TDataTable> table, bool readOnly);
  ~TDataCursor();
  TDataCursor(const TDataCursor&) = delete;
  TDataCursor& operator=(const TDataCursor&) = delete;

  TDataTable& Table() { return *table_; }
  const std::shared_ptr<TDataTable>& SharedTable() const { return table_; }
  const std::vector<FieldDefinition>& Fields() const { return table_->Fields(); }
  size_t RecordSize() const { return table_->Data().RecordSize(); }
  // 0-based position of a field by name (without regard to case), or nothing.
  std::optional<size_t> FieldIndex(const std::string& name) const;
  bool ReadOnly() const { return readOnly_; }
  void SetSuppressAutoInc(bool suppress) { suppressAutoInc_ = suppress; }

  // ---- current index ----
  // Empty name: the primary index (physical order when the table has none).
  // Unknown name: 10022. Cancels the range and stays on the current record.
  void SetIndexName(const std::string& name);
  // "LName;FName": the first index whose leading fields are these (10022 otherwise).
  void SetIndexFieldNames(const std::string& fieldNames);
  void SetIndexSlot(int slot);
  int IndexSlot() const { return indexSlot_; }
  std::string IndexName() const;

  // ---- navigation within range and filter ----
  void SetToBegin();
  void SetToEnd();
  bool MoveFirst();
  bool MoveLast();
  // False at the end of the range, the cursor staying on its record.
  bool MoveNext();
  bool MovePrior();
  // Moves |distance| records; returns how many it could move.
  int MoveBy(int distance);
  bool OnRecord() const { return state_ == State::OnRecord; }
  bool AtBegin() const { return state_ == State::BeforeFirst; }
  bool AtEnd() const { return state_ == State::AfterLast; }
  // The current record, read again from the table. A cursor in a gap moves
  // to the next record first (the prior one at the end). Returns false with
  // `status` 8705, 8706 or 8709 when there is none.
  bool GetCurrent(std::vector<uint8_t>& record, uint16_t* status = nullptr);
  uint32_t CurrentRecordNumber() const { return recordNumber_; }

  // 1-based number within the range; 0 when not on a record. With an active
  // filter, the rank among the records that pass, in the current order. In
  // index order the first call after the bitmaps change walks the whole range
  // (O(n)) to collect the passing positions, later ones are O(log n); in
  // physical order it counts bits (O(n / 64)). SetRecNo likewise.
  uint32_t RecNo();
  bool SetRecNo(uint32_t recNo);
  // Records in the range; with a filter, the records that pass.
  uint32_t RecordCount();

  // ---- searches on the current index ----
  // Exact match on the given leading key fields: moves and returns true, or
  // stays and returns false.
  bool FindKey(const std::vector<FieldValue>& values);
  // Lands on the first key >= the values (the last record when beyond all).
  bool FindNearest(const std::vector<FieldValue>& values, size_t partialLength = 0);
  void SetRange(const std::vector<FieldValue>& start, const std::vector<FieldValue>& end);
  void CancelRange();
  bool HasRange() const { return range_.has_value(); }
  bool Locate(const std::vector<size_t>& fields, const std::vector<FieldValue>& values, LocateOptions options,
              bool allowOtherIndex = true);

  // ---- filters (see CursorFilters.h); every move, count and search skips
  // the records an active filter refuses ----
  // A new active filter; returns its handle (9482 beyond 64 filters).
  size_t AddFilter(std::shared_ptr<const CompiledFilter> filter);
  size_t AddFilter(std::function<bool(const uint8_t* record)> callback);
  // 10050 for an unknown handle.
  void DropFilter(size_t handle);
  void ActivateFilter(size_t handle);
  void DeactivateFilter(size_t handle);
  // How far indexes answered the filter at its last build (built now when due).
  FilterOptimizeLevel FilterLevel(size_t handle);
  bool Filtered() const { return filters_.AnyActive(); }

  // Moves to the active record with this record ID (through the
  // physical-record index); false when there is none.
  bool GotoRecordId(int32_t recordId);

  // ---- bookmarks: the full key in the current index, or the 4-byte slot number ----
  std::vector<uint8_t> Bookmark();
  bool GotoBookmark(const std::vector<uint8_t>& bookmark);

  // ---- record buffers and changes ----
  void InitRecord(std::vector<uint8_t>& record);
  FieldValue GetField(const std::vector<uint8_t>& record, size_t field) const;
  void PutField(std::vector<uint8_t>& record, size_t field, const FieldValue& value);
  // Re-reads the current record for editing; under the pessimistic protocol
  // locks it (10258). 8708 when it differs from `shown`.
  void Edit(const std::vector<uint8_t>& shown, std::vector<uint8_t>& record);
  void Append(std::vector<uint8_t>& record);
  void Post(std::vector<uint8_t>& record);  // modifies the record taken by Edit
  void CancelEdit(std::vector<uint8_t>& record);
  void Delete();
  bool Editing() const { return editing_; }

  // ---- BLOBs of a record buffer (open handles live in the buffer's slot) ----
  size_t OpenBlob(std::vector<uint8_t>& record, size_t field);
  // Copies up to `length` bytes from `offset`; returns the bytes copied and
  // sets `status` to 8711 when the range ran past the end.
  size_t GetBlob(const std::vector<uint8_t>& record, size_t field, size_t offset, size_t length, uint8_t* out,
                 uint16_t* status = nullptr);
  void PutBlob(std::vector<uint8_t>& record, size_t field, size_t offset, const uint8_t* data, size_t length);
  void TruncateBlob(std::vector<uint8_t>& record, size_t field, size_t length);
  size_t GetBlobSize(const std::vector<uint8_t>& record, size_t field);
  std::vector<uint8_t> ReadBlob(const std::vector<uint8_t>& record, size_t field);
  void WriteBlob(std::vector<uint8_t>& record, size_t field, const std::vector<uint8_t>& value);
  void FreeBlob(std::vector<uint8_t>& record, size_t field);
  void CancelAllBlobs(std::vector<uint8_t>& record);

  void FlushBuffers() { table_->FlushBuffers(); }

 private:
  enum class State { BeforeFirst, OnRecord, Gap, AfterLast };
  struct Range {
    std::vector<uint8_t> start;
    std::vector<uint8_t> end;
  };
  struct BlobBuffer;

  bool IndexOrder() const { return indexSlot_ != kPhysicalOrder; }
  BTree& Tree() { return table_->Indexes().Tree(indexSlot_); }
  // Logical bounds [lo, hi] of the range in the tree (hi < lo when empty).
  void Bounds(uint32_t& lo, uint32_t& hi);
  // The logical position of the current key; `exact` false when it is gone.
  uint32_t SeekCurrent(bool& exact);
  bool LandOnTree(uint32_t position);
  bool LandOnSlot(uint32_t recordNumber);
  bool Step(bool forward);
  // Step, but a failed step from a record leaves the cursor on it.
  bool StepOrStay(bool forward);
  // Whether the record in `slot` passes the active filters (true without any).
  bool PassesSlot(uint32_t slot);
  const TRecordsBitmap& Passing();
  // The active records inside the range, a bit per slot; nullopt without a range.
  std::optional<TRecordsBitmap> BaseRecords();
  bool InBase(const uint8_t* record);
  // Re-evaluates one record's filter bits after a change through this cursor.
  void NoteOwnChange(uint32_t slot, const std::vector<uint8_t>* record, uint64_t before);
  uint32_t FilteredRecNo();
  bool FilteredSetRecNo(uint32_t recNo);
  // The positions in the current index of the records that pass, in order,
  // collected by one walk of the range and kept until the bitmaps change.
  const std::vector<uint32_t>& PassingPositions();
  // The first position at or after (before, backwards) `position` worth
  // landing on: from the bitmap in physical order and from the collected
  // positions in index order when every slot has been judged, else
  // `position` itself.
  int64_t NextPassing(int64_t position, bool forward);
  // NextPassing before the passing positions are collected: the nearest
  // position inside the ranges of an index answer on the cursor's index
  // (-1 past the last), else `position` itself.
  int64_t NextInRanges(int64_t position, bool forward);
  // Along the index, while records are judged one by one and no index
  // answer bounds the positions: reads the entries from `position` on (in
  // the walk's direction, inside [lo, hi]) from the leaf level a batch at a
  // time and judges their records, so that a record that does not pass costs
  // no look-up from the root. Returns the first position whose record
  // passes, the next one to judge once one-by-one judging has had its
  // budget (the caller then completes the verdicts), or -1 past the range.
  int64_t SkipFailingAlongIndex(int64_t position, bool forward, uint32_t lo, uint32_t hi);
  void PositionOnRecord(const std::vector<uint8_t>& record, uint32_t recordNumber);
  std::vector<uint8_t> SearchKey(const std::vector<FieldValue>& values, size_t partialLength, bool high,
                                 size_t& matchLength);
  std::optional<int> LocateIndex(const std::vector<size_t>& fields, LocateOptions options, bool allowOtherIndex);
  bool LocateByScan(const std::vector<size_t>& fields, const std::vector<FieldValue>& values, LocateOptions options);
  BlobBuffer& BlobOf(const std::vector<uint8_t>& record, size_t field);
  std::vector<BlobChange> TakeBlobChanges(std::vector<uint8_t>& record);

  std::shared_ptr<TDataTable> table_;
  bool readOnly_;
  bool suppressAutoInc_ = false;
  int indexSlot_ = kPhysicalOrder;
  State state_ = State::BeforeFirst;
  std::vector<uint8_t> key_;       // key of the current record in the current index
  uint32_t recordNumber_ = 0;      // slot number of the current record
  uint32_t logical_ = 0;           // its position in the tree, valid at seenChange_
  uint64_t seenChange_ = 0;
  std::optional<Range> range_;
  CursorFilters filters_;
  std::vector<uint32_t> passingPositions_;
  uint64_t positionsGeneration_ = 0;  // filters_.Generation() they were collected at
  std::vector<uint8_t> scratch_;
  bool editing_ = false;
  std::vector<uint8_t> editOriginal_;
  std::vector<std::unique_ptr<BlobBuffer>> blobs_;
};

}  // namespace vesk
