/*
 * Moves a cursor over one table's records, in slot order or along an index, within an optional key
 * range and through the filters of CursorFilters, and reads, edits, appends and deletes records
 * and their BLOB values. The position is a state plus the record number, the index key and the
 * logical position; seenChange_ holds the table change count at which logical_ was found, so after
 * any change SeekCurrent looks the key up again. Step is the one walk behind moves, searches that
 * land in a gap, and recovery when the current record went away, and LandOnTree or LandOnSlot
 * commit a position only for a record that passes. Edits take or keep record locks by the table's
 * lock protocol and report each change to the filters with the change count from before it. An
 * open BLOB lives in a buffer of blobs_ until TakeBlobChanges puts the real block number back and
 * hands its value to the table.
 */
#include "engine/core/DataCursor.h"

#include <algorithm>
#include <cstring>

#include "engine/core/TextUtil.h"
#include "engine/files/BTree.h"
#include "engine/files/Coding.h"
#include "engine/files/EngineError.h"
#include "engine/files/RecordCodec.h"

namespace vesk {

// An open BLOB value of a record buffer; the buffer's block-number slot holds
// the negated handle (position + 1 in blobs_) while it is open.
struct TDataCursor::BlobBuffer {
  // The field this buffer belongs to; BlobOf refuses a handle whose buffer is for another field.
  size_t field = 0;
  // The block number the record held before opening, written back by FreeBlob, CancelAllBlobs and
  // TakeBlobChanges.
  int32_t firstBlock = 0;
  int32_t signature = 0;
  std::vector<uint8_t> value;
  // Set by PutBlob, TruncateBlob and WriteBlob; only changed buffers become BlobChange entries for
  // the table.
  bool changed = false;
};

namespace {

// Counts non-null buffers only: freed entries stay in blobs_ as null, so the handles of the others
// keep their positions.
constexpr size_t kMaxOpenBlobs = 128;

// Whether a record lock guard locks the record itself, or finds it as it is:
// held by the edit in progress, or not locked under the protocol in use.
enum class LockStart { Take, AsIs };

// The record lock of one edit or change. Ended by Keep (the edit goes on
// holding the record) or Release (the change is done, the record let go);
// a scope left without either, by a failure, gives back only the lock the
// guard took, so an edit in progress keeps its own.
class RecordLockGuard {
 public:
  // When LockRecord throws, the constructor does not finish and the destructor never runs, so
  // nothing is unlocked.
  RecordLockGuard(TDataTable& table, uint32_t recordNumber, const void* owner, LockStart start)
      : table_(table), recordNumber_(recordNumber), owner_(owner), took_(start == LockStart::Take) {
    if (took_) table_.LockRecord(recordNumber_, owner_);
  }
  // Unlocks only when neither Keep nor Release ran, that is when the scope is left by an
  // exception.
  ~RecordLockGuard() {
    if (!took_) return;
    try {
      table_.UnlockRecord(recordNumber_, owner_);
    } catch (const EVdbEngineError&) {
      // The failed change's own error is the one to report; a lock that will
      // not go goes with the file's descriptor at the latest.
    }
  }
  // A copy would unlock the same record a second time.
  RecordLockGuard(const RecordLockGuard&) = delete;
  RecordLockGuard& operator=(const RecordLockGuard&) = delete;

  // The lock stays with the owner; Post, Delete, CancelEdit or the cursor's destructor lets it go
  // later.
  void Keep() { took_ = false; }
  void Release() {
    // Cleared before unlocking, so a throwing UnlockRecord is not retried by the destructor.
    took_ = false;
    table_.UnlockRecord(recordNumber_, owner_);
  }

 private:
  TDataTable& table_;
  uint32_t recordNumber_;
  const void* owner_;
  bool took_;
};

// The BLOB reference's block number, or the handle of a value the cursor holds open (negative).
int32_t BlobSlotValue(const FieldDefinition& field, const uint8_t* record) {
  // Negative exactly while this cursor holds the value open; every BLOB method tests that sign.
  return GetBlobRef(field, record).firstBlock;
}

}  // namespace

// A writable cursor on a read-only table is read-only too. The base callbacks read range_ when
// called, so a new range takes effect without rebuilding them.
TDataCursor::TDataCursor(std::shared_ptr<TDataTable> table, bool readOnly)
    : table_(std::move(table)),
      readOnly_(readOnly || table_->ReadOnly()),
      filters_(*table_, FilterBase{[this] { return BaseRecords(); },
                                   [this](const uint8_t* record) { return InBase(record); },
                                   [this] { return range_.has_value(); }}) {
  // Starts on the primary index when the table has one, else in physical order.
  indexSlot_ = table_->HasPrimaryIndex() ? kPrimarySlot : kPhysicalOrder;
}

// Lets go every record lock this cursor owns, including one an unfinished pessimistic edit kept.
TDataCursor::~TDataCursor() { table_->UnlockAllRecords(this); }

// Case-insensitive; the asked name is trimmed, the stored names are not, and the first match wins.
std::optional<size_t> TDataCursor::FieldIndex(const std::string& name) const {
  const auto& fields = Fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    if (EqualsNoCase(fields[i].name, Trim(name))) return i;
  }
  return std::nullopt;
}

// ---- current index ----

void TDataCursor::SetIndexSlot(int slot) {
  // Stay on the current record: remember it, switch, find its key in the new order.
  std::vector<uint8_t> current;
  // GetCurrent may move to a successor when the record went away, so the number is read after it.
  const bool had = state_ == State::OnRecord && GetCurrent(current);
  const uint32_t number = recordNumber_;
  indexSlot_ = slot;
  // Range and filter verdicts belong to the old order and are dropped.
  range_.reset();
  filters_.Invalidate();
  state_ = State::BeforeFirst;
  key_.clear();
  // Finds the remembered record's key in the new order; when not found exactly, the cursor is left
  // in a gap there.
  if (had) PositionOnRecord(current, number);
}

void TDataCursor::SetIndexName(const std::string& name) {
  const std::string trimmed = Trim(name);
  if (trimmed.empty()) {
    SetIndexSlot(table_->HasPrimaryIndex() ? kPrimarySlot : kPhysicalOrder);
    return;
  }
  auto slot = table_->Indexes().FindIndex(trimmed);
  // The physical and text index slots cannot become the current order.
  if (!slot || *slot == kPhysicalIndexSlot || *slot == kTextIndexSlot) {
    ThrowIndexError(VDB_INVALIDINDEXNAME, table_->Name(), trimmed);
  }
  SetIndexSlot(*slot);
}

// Index definitions number fields from 1, hence the +1; any unknown name throws with the whole
// list.
void TDataCursor::SetIndexFieldNames(const std::string& fieldNames) {
  std::vector<uint16_t> wanted;
  for (const std::string& name : SplitFieldNames(fieldNames)) {
    auto index = FieldIndex(name);
    if (!index) ThrowIndexError(VDB_INVALIDINDEXNAME, table_->Name(), fieldNames);
    wanted.push_back(static_cast<uint16_t>(*index + 1));
  }
  if (wanted.empty()) {
    SetIndexName("");
    return;
  }
  for (int slot : table_->KeyedSlots()) {
    const auto& numbers = table_->Indexes().Definition(slot).fieldNumbers;
    // The first keyed index whose leading fields are the wanted ones in order wins; trailing
    // fields are allowed. Fields {1,2} match an index on {1,2,5}, not one on {2,1}.
    if (numbers.size() >= wanted.size() && std::equal(wanted.begin(), wanted.end(), numbers.begin())) {
      SetIndexSlot(slot);
      return;
    }
  }
  ThrowIndexError(VDB_INVALIDINDEXNAME, table_->Name(), fieldNames);
}

std::string TDataCursor::IndexName() const {
  if (indexSlot_ == kPhysicalOrder) return {};
  return table_->Indexes().Definition(indexSlot_).name;
}

// ---- positions ----

void TDataCursor::Bounds(uint32_t& lo, uint32_t& hi) {
  // Physical positions are slot numbers, deleted slots included; LandOnSlot skips those.
  if (!IndexOrder()) {
    lo = 1;
    hi = table_->Data().SlotCount();
    return;
  }
  BTree& tree = Tree();
  if (!range_) {
    lo = 1;
    hi = tree.Count();
    return;
  }
  // Positions are 1-based; UpperBound is the first past the end key, so keys matching at 3..7 give
  // lo 3, hi 7. An empty range gives hi below lo.
  lo = tree.LowerBound(range_->start.data());
  hi = tree.UpperBound(range_->end.data()) - 1;
}

uint32_t TDataCursor::SeekCurrent(bool& exact) {
  // In physical order the record number is the position.
  if (!IndexOrder()) {
    exact = true;
    return recordNumber_;
  }
  // Without a change since logical_ was found, it is still right and no tree search is needed.
  if (seenChange_ == table_->ChangeCount() && state_ == State::OnRecord) {
    exact = true;
    return logical_;
  }
  BTree& tree = Tree();
  // When the key is gone this is the next key's position, or Count + 1 past the end, and exact is
  // false.
  uint32_t position = tree.LowerBound(key_.data());
  exact = false;
  if (position <= tree.Count()) exact = tree.EntryAt(position).key == key_;
  return position;
}

// Commits nothing when the record is refused, so a failed landing leaves the cursor as it was.
bool TDataCursor::LandOnTree(uint32_t position) {
  BTree::Entry entry = Tree().EntryAt(position);
  if (!PassesSlot(entry.recordNumber)) return false;
  key_ = std::move(entry.key);
  recordNumber_ = entry.recordNumber;
  logical_ = position;
  seenChange_ = table_->ChangeCount();
  state_ = State::OnRecord;
  return true;
}

bool TDataCursor::LandOnSlot(uint32_t recordNumber) {
  if (Filtered()) {
    if (!PassesSlot(recordNumber)) return false;
  } else {
    // Without filters only deleted slots are refused.
    table_->ReadRecord(recordNumber, scratch_);
    if (SlotIsDeleted(scratch_.data())) return false;
  }
  recordNumber_ = recordNumber;
  logical_ = recordNumber;
  // Physical order has no key.
  key_.clear();
  seenChange_ = table_->ChangeCount();
  state_ = State::OnRecord;
  return true;
}

bool TDataCursor::Step(bool forward) {
  uint32_t lo = 0;
  uint32_t hi = 0;
  Bounds(lo, hi);
  // Signed, so that stepping back from position 0 gives -1 instead of wrapping.
  int64_t position;
  switch (state_) {
    case State::BeforeFirst:
      // Backward from before the first, or forward from after the last, there is nothing and the
      // state stays.
      if (!forward) return false;
      position = lo;
      break;
    case State::AfterLast:
      if (forward) return false;
      position = hi;
      break;
    default: {
      bool exact = false;
      uint32_t here = SeekCurrent(exact);
      // In a gap the seek already points at the next record.
      position = forward ? (exact ? here + 1 : here) : static_cast<int64_t>(here) - 1;
      break;
    }
  }
  const int step = forward ? 1 : -1;
  // NextPassing returns a negative position when no passing record lies ahead.
  if (Filtered() && position >= lo && position <= hi) position = NextPassing(position, forward);
  for (; position >= lo && position <= hi; position += step) {
    // Only when the filters changed since the positions were last worked out and no index answer
    // gives ranges on this tree.
    if (IndexOrder() && Filtered() && positionsGeneration_ != filters_.Generation() &&
        filters_.RangesOn(Tree(), table_->ChangeCount()) == nullptr) {
      position = SkipFailingAlongIndex(position, forward, lo, hi);
      if (position < 0) break;
    }
    if (IndexOrder() ? LandOnTree(static_cast<uint32_t>(position)) : LandOnSlot(static_cast<uint32_t>(position))) {
      return true;
    }
    if (Filtered() && position + step >= lo && position + step <= hi) {
      if (filters_.ShouldComplete()) {
        // Few records pass: judge the rest in one pass and jump between those that do.
        if (IndexOrder()) {
          PassingPositions();
        } else {
          Passing();
        }
      }
      position = NextPassing(position + step, forward);
      if (position < 0) break;
      // The loop adds step back: refused at 10 going forward, NextPassing(11) gives 15, this makes
      // 14 and the increment lands on 15.
      position -= step;
    }
  }
  // Running off an end leaves the cursor just outside it, in the direction moved.
  state_ = forward ? State::AfterLast : State::BeforeFirst;
  return false;
}

void TDataCursor::SetToBegin() { state_ = State::BeforeFirst; }
void TDataCursor::SetToEnd() { state_ = State::AfterLast; }

bool TDataCursor::MoveFirst() {
  auto guard = table_->ReadLock();
  state_ = State::BeforeFirst;
  return Step(true);
}

bool TDataCursor::MoveLast() {
  auto guard = table_->ReadLock();
  state_ = State::AfterLast;
  return Step(false);
}

bool TDataCursor::StepOrStay(bool forward) {
  if (state_ != State::OnRecord) return Step(forward);
  // Copied before Step, which overwrites them on a landing.
  const std::vector<uint8_t> key = key_;
  const uint32_t number = recordNumber_;
  if (Step(forward)) return true;
  // Past the end of the range the cursor stays on its record, as the data set shows it.
  state_ = State::OnRecord;
  key_ = key;
  recordNumber_ = number;
  // Makes the next SeekCurrent search the key again instead of trusting logical_.
  seenChange_ = 0;
  return false;
}

bool TDataCursor::MoveNext() {
  auto guard = table_->ReadLock();
  return StepOrStay(true);
}

bool TDataCursor::MovePrior() {
  auto guard = table_->ReadLock();
  return StepOrStay(false);
}

// Returns how many steps were taken, stopping at the first that fails: MoveBy(-3) with two records
// before gives 2; zero moves nothing.
int TDataCursor::MoveBy(int distance) {
  auto guard = table_->ReadLock();
  int moved = 0;
  const bool forward = distance > 0;
  for (int i = 0; i < std::abs(distance); ++i) {
    if (!StepOrStay(forward)) break;
    ++moved;
  }
  return moved;
}

bool TDataCursor::GetCurrent(std::vector<uint8_t>& record, uint16_t* status) {
  auto guard = table_->ReadLock();
  auto fail = [&](uint16_t code) {
    if (status != nullptr) *status = code;
    return false;
  };
  if (state_ == State::BeforeFirst) return fail(VDB_BOF);
  if (state_ == State::AfterLast) return fail(VDB_EOF);
  bool exact = true;
  // Tells whether the current key is still in the index.
  if (state_ == State::OnRecord) SeekCurrent(exact);
  if (state_ == State::OnRecord && exact) {
    // After a change logical_ is worked out again from the key and marked current.
    if (seenChange_ != table_->ChangeCount() && IndexOrder()) {
      uint32_t position = Tree().LowerBound(key_.data());
      logical_ = position;
      seenChange_ = table_->ChangeCount();
    }
    table_->ReadRecord(recordNumber_, record);
    // A deleted slot falls through to the recovery below.
    if (!SlotIsDeleted(record.data())) return true;
  }
  // The record went away: take its successor, or its predecessor at the end.
  state_ = State::Gap;
  // In physical order with no record number there is nothing to seek from.
  if (IndexOrder() || recordNumber_ > 0) {
    // A failed Step(true) leaves the state AfterLast, so Step(false) starts at the last position,
    // the predecessor at the end.
    if (Step(true) || Step(false)) {
      table_->ReadRecord(recordNumber_, record);
      return true;
    }
  }
  return fail(VDB_NOCURRREC);
}

uint32_t TDataCursor::RecNo() {
  if (state_ != State::OnRecord) return 0;
  auto guard = table_->ReadLock();
  // Filtered counting needs the verdicts and goes elsewhere.
  if (Filtered()) return FilteredRecNo();
  bool exact = false;
  uint32_t position = SeekCurrent(exact);
  uint32_t lo = 0;
  uint32_t hi = 0;
  Bounds(lo, hi);
  // 1-based within the bounds: lo 3 and position 5 give 3. In physical order it is the slot
  // number; a gap before the range gives 0.
  return position >= lo ? position - lo + 1 : 0;
}

bool TDataCursor::SetRecNo(uint32_t recNo) {
  auto guard = table_->ReadLock();
  if (Filtered()) return FilteredSetRecNo(recNo);
  uint32_t lo = 0;
  uint32_t hi = 0;
  Bounds(lo, hi);
  // With lo 3 and hi 7, recNo 5 is position 7 and recNo 6 is refused.
  if (recNo < 1 || lo + recNo - 1 > hi) return false;
  const uint32_t position = lo + recNo - 1;
  if (IndexOrder() ? LandOnTree(position) : LandOnSlot(position)) return true;
  // Filtered away: settle on the next record that passes.
  state_ = State::Gap;
  if (IndexOrder()) {
    BTree::Entry entry = Tree().EntryAt(position);
    key_ = std::move(entry.key);
    recordNumber_ = entry.recordNumber;
  } else {
    recordNumber_ = position;
  }
  seenChange_ = 0;
  return Step(true);
}

uint32_t TDataCursor::RecordCount() {
  auto guard = table_->ReadLock();
  if (Filtered()) {
    if (!range_) {
      // Index positions count records only without a range, hence the check.
      if (std::optional<size_t> count = filters_.CountFromIndexes(table_->ChangeCount())) {
        return static_cast<uint32_t>(*count);
      }
    }
    // Completes every verdict first.
    return static_cast<uint32_t>(Passing().Count());
  }
  // Without a range or filter every active record counts, with no walk.
  if (!range_) return static_cast<uint32_t>(table_->Indexes().ActiveRecordCount());
  uint32_t lo = 0;
  uint32_t hi = 0;
  Bounds(lo, hi);
  // The width of the range in index positions; 0 when empty.
  return hi >= lo ? hi - lo + 1 : 0;
}

void TDataCursor::PositionOnRecord(const std::vector<uint8_t>& record, uint32_t recordNumber) {
  recordNumber_ = recordNumber;
  if (IndexOrder()) key_ = Tree().Keys().RecordKey(record.data());
  // Clearing seenChange_ with OnRecord set makes SeekCurrent search the tree instead of returning
  // the old logical_.
  seenChange_ = 0;
  state_ = State::OnRecord;
  bool exact = false;
  logical_ = SeekCurrent(exact);
  seenChange_ = table_->ChangeCount();
  // A key not in the current order leaves a gap, from which the next Step moves to a neighbour.
  if (!exact) state_ = State::Gap;
}

// ---- searches ----

std::vector<uint8_t> TDataCursor::SearchKey(const std::vector<FieldValue>& values, size_t partialLength, bool high,
                                            size_t& matchLength) {
  const bool descending = table_->Indexes().Definition(indexSlot_).descending;
  // High fill sorts after every key with the given prefix in an ascending index; a descending
  // index flips it, so high there means Low.
  const auto fill = (high != descending) ? KeyCodec::Fill::High : KeyCodec::Fill::Low;
  return Tree().Keys().SearchKey(values, partialLength, fill, matchLength);
}

bool TDataCursor::FindKey(const std::vector<FieldValue>& values) {
  if (!IndexOrder()) ThrowIndexError(VDB_INVALIDINDEXNAME, table_->Name(), "");
  auto guard = table_->ReadLock();
  size_t matchLength = 0;
  std::vector<uint8_t> search = SearchKey(values, 0, false, matchLength);
  uint32_t lo = 0;
  uint32_t hi = 0;
  Bounds(lo, hi);
  // Never starts before the range.
  uint32_t position = std::max(lo, Tree().LowerBound(search.data()));
  for (; position <= hi; ++position) {
    const BTree::Entry entry = Tree().EntryAt(position);
    // Keys are sorted, so the first entry not matching the prefix ends the search.
    if (!Tree().Keys().PrefixMatches(entry.key.data(), search.data(), matchLength)) return false;
    // Matching entries whose records are refused are passed over.
    if (LandOnTree(position)) return true;
  }
  return false;
}

bool TDataCursor::FindNearest(const std::vector<FieldValue>& values, size_t partialLength) {
  if (!IndexOrder()) ThrowIndexError(VDB_INVALIDINDEXNAME, table_->Name(), "");
  auto guard = table_->ReadLock();
  size_t matchLength = 0;
  std::vector<uint8_t> search = SearchKey(values, partialLength, false, matchLength);
  uint32_t lo = 0;
  uint32_t hi = 0;
  Bounds(lo, hi);
  uint32_t position = std::max(lo, Tree().LowerBound(search.data()));
  // Past the range: lands on the last record and reports no match.
  if (position > hi) {
    state_ = State::AfterLast;
    Step(false);
    return false;
  }
  BTree::Entry entry = Tree().EntryAt(position);
  const bool match = Tree().Keys().PrefixMatches(entry.key.data(), search.data(), matchLength);
  // The nearest entry is refused: from a gap there the next passing record is taken, else the
  // previous, and the answer is false even when a later one matches.
  if (!LandOnTree(position)) {
    key_ = std::move(entry.key);
    recordNumber_ = entry.recordNumber;
    state_ = State::Gap;
    seenChange_ = 0;
    if (!Step(true)) Step(false);
    return false;
  }
  // Whether the landed entry shares the searched prefix.
  return match;
}

void TDataCursor::SetRange(const std::vector<FieldValue>& start, const std::vector<FieldValue>& end) {
  if (!IndexOrder()) ThrowIndexError(VDB_INVALIDINDEXNAME, table_->Name(), "");
  size_t matchLength = 0;
  Range range;
  // The start is filled low and the end high, so the range keeps every key with the given
  // prefixes.
  range.start = SearchKey(start, 0, false, matchLength);
  range.end = SearchKey(end, 0, true, matchLength);
  range_ = std::move(range);
  // The filters' base depends on the range.
  filters_.Invalidate();
  // The cursor is not moved; the next forward step starts at the range's first record.
  state_ = State::BeforeFirst;
}

void TDataCursor::CancelRange() {
  // The position is kept; only its bounds widen.
  range_.reset();
  filters_.Invalidate();
}

std::optional<int> TDataCursor::LocateIndex(const std::vector<size_t>& fields, LocateOptions options,
                                            bool allowOtherIndex) {
  const IndexFile& indexes = table_->Indexes();
  auto qualifies = [&](int slot, bool exactFields) {
    const IndexDefinition& index = indexes.Definition(slot);
    if (index.fieldNumbers.size() < fields.size()) return false;
    if (exactFields && index.fieldNumbers.size() != fields.size()) return false;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (index.fieldNumbers[i] != fields[i] + 1) return false;
      if (Fields()[fields[i]].type == kTypeString && index.caseInsensitive != options.caseInsensitive) return false;
    }
    return true;
  };
  // The current index need only begin with the fields; any longer index qualifies.
  if (IndexOrder() && qualifies(indexSlot_, false)) return indexSlot_;
  // A range belongs to the current index, so no other index is used under one.
  if (!allowOtherIndex || range_) return std::nullopt;
  // Indexes on exactly these fields are preferred over longer ones; descending indexes are never
  // chosen here.
  for (bool exactFields : {true, false}) {
    for (int slot : table_->KeyedSlots()) {
      if (!indexes.Definition(slot).descending && qualifies(slot, exactFields)) return slot;
    }
  }
  return std::nullopt;
}

bool TDataCursor::Locate(const std::vector<size_t>& fields, const std::vector<FieldValue>& values,
                         LocateOptions options, bool allowOtherIndex) {
  auto guard = table_->ReadLock();
  auto slot = LocateIndex(fields, options, allowOtherIndex);
  if (!slot) return LocateByScan(fields, values, options);

  std::vector<FieldValue> searchValues = values;
  size_t partialLength = 0;
  // A trailing '*' is dropped and the rest's length is the partial length: "Smi*" searches "Smi"
  // with length 3; an empty rest searches with an empty value.
  if (options.partialKey && !fields.empty() && Fields()[fields.back()].type == kTypeString) {
    if (auto* text = std::get_if<std::string>(&searchValues.back())) {
      if (!text->empty() && text->back() == '*') text->pop_back();
      partialLength = text->size();
      if (partialLength == 0) searchValues.back() = std::monostate{};
    }
  }
  BTree& tree = table_->Indexes().Tree(*slot);
  size_t matchLength = 0;
  const bool descending = table_->Indexes().Definition(*slot).descending;
  std::vector<uint8_t> search = tree.Keys().SearchKey(
      searchValues, partialLength, descending ? KeyCodec::Fill::High : KeyCodec::Fill::Low, matchLength);
  uint32_t lo = 1;
  uint32_t hi = tree.Count();
  // Only the current index is bounded by the range.
  if (*slot == indexSlot_) Bounds(lo, hi);
  for (uint32_t position = std::max(lo, tree.LowerBound(search.data())); position <= hi; ++position) {
    const BTree::Entry entry = tree.EntryAt(position);
    if (!tree.Keys().PrefixMatches(entry.key.data(), search.data(), matchLength)) return false;
    if (!PassesSlot(entry.recordNumber)) continue;
    // On another index the record is found, then positioned by its key in the current order.
    if (*slot == indexSlot_) return LandOnTree(position);
    table_->ReadRecord(entry.recordNumber, scratch_);
    PositionOnRecord(scratch_, entry.recordNumber);
    return true;
  }
  return false;
}

bool TDataCursor::GotoRecordId(int32_t recordId) {
  auto guard = table_->ReadLock();
  BTree& physical = table_->Indexes().Tree(kPhysicalIndexSlot);
  // A zeroed record carrying only the id gives the physical index's key for it.
  std::vector<uint8_t> probe(RecordSize(), 0);
  SetSlotRecordId(probe.data(), recordId);
  const std::vector<uint8_t> wanted = physical.Keys().RecordKey(probe.data());
  const uint32_t position = physical.LowerBound(wanted.data());
  if (position > physical.Count()) return false;
  const BTree::Entry entry = physical.EntryAt(position);
  // Only an exact key whose record passes is taken.
  if (entry.key != wanted || !PassesSlot(entry.recordNumber)) return false;
  table_->ReadRecord(entry.recordNumber, scratch_);
  PositionOnRecord(scratch_, entry.recordNumber);
  // False when the record's key is not found exactly in the current order.
  return state_ == State::OnRecord;
}

// ---- bookmarks ----

std::vector<uint8_t> TDataCursor::Bookmark() {
  if (state_ != State::OnRecord) return {};
  if (IndexOrder()) return key_;
  // In physical order a bookmark is the record number, four bytes little-endian.
  std::vector<uint8_t> bookmark(4);
  PutUInt32LE(bookmark.data(), recordNumber_);
  return bookmark;
}

bool TDataCursor::GotoBookmark(const std::vector<uint8_t>& bookmark) {
  auto guard = table_->ReadLock();
  if (!IndexOrder()) {
    // A bookmark of the other kind has another size and is refused.
    if (bookmark.size() != 4) return false;
    uint32_t number = GetUInt32LE(bookmark.data());
    return number >= 1 && number <= table_->Data().SlotCount() && LandOnSlot(number);
  }
  if (bookmark.size() != Tree().Keys().KeySize()) return false;
  BTree& tree = Tree();
  uint32_t position = tree.LowerBound(bookmark.data());
  if (position > tree.Count()) return false;
  // The key must still be there exactly and its record pass.
  return tree.EntryAt(position).key == bookmark && LandOnTree(position);
}

// ---- record buffers and changes ----

void TDataCursor::InitRecord(std::vector<uint8_t>& record) {
  // Zeroed first, then filled with the fields' defaults.
  record.assign(RecordSize(), 0);
  vesk::InitRecord(Fields(), record.data(), record.size(), table_->Locale(), table_->Name());
}

FieldValue TDataCursor::GetField(const std::vector<uint8_t>& record, size_t field) const {
  // The error names the field counting from 1.
  if (field >= Fields().size()) ThrowFieldError(VDB_OUTOFRANGE, table_->Name(), std::to_string(field + 1));
  return GetFieldValue(Fields()[field], record.data());
}

void TDataCursor::PutField(std::vector<uint8_t>& record, size_t field, const FieldValue& value) {
  if (field >= Fields().size()) ThrowFieldError(VDB_OUTOFRANGE, table_->Name(), std::to_string(field + 1));
  const FieldDefinition& definition = Fields()[field];
  // BLOB values go through an open buffer: null stores an empty value, text its bytes, anything
  // else throws.
  if (definition.IsBlob()) {
    const auto* text = std::get_if<std::string>(&value);
    const auto* bytes = std::get_if<Bytes>(&value);
    if (IsNull(value)) {
      WriteBlob(record, field, {});
    } else if (text != nullptr) {
      WriteBlob(record, field, std::vector<uint8_t>(text->begin(), text->end()));
    } else if (bytes != nullptr) {
      WriteBlob(record, field, *bytes);
    } else {
      ThrowFieldError(VDB_INVALIDFLDTYPE, table_->Name(), definition.name);
    }
    return;
  }
  PutFieldValue(definition, record.data(), value, table_->Locale(), table_->Name());
}

void TDataCursor::Edit(const std::vector<uint8_t>& shown, std::vector<uint8_t>& record) {
  if (readOnly_) ThrowTableError(VDB_OSEACCES, table_->Name());
  const bool pessimistic = table_->Settings().lockProtocol == LockProtocol::Pessimistic;
  uint16_t status = 0;
  // On a record the lock comes first, so the record is read once, already
  // safe from other writers; elsewhere the cursor first settles on one.
  if (state_ != State::OnRecord && !GetCurrent(record, &status)) ThrowTableError(status, table_->Name());
  const uint32_t number = recordNumber_;
  // Under the pessimistic protocol the lock is taken now; under the optimistic one Post takes it
  // later.
  RecordLockGuard lock(*table_, number, this, pessimistic ? LockStart::Take : LockStart::AsIs);
  // Read again under the lock, so the edit starts from what is stored.
  const bool read = GetCurrent(record, &status);
  // Refused when the record could not be read, the cursor moved to another record, or the caller's
  // copy differs from what is stored.
  if (!read || recordNumber_ != number || (!shown.empty() && shown != record)) {
    ThrowTableError(read ? static_cast<uint16_t>(VDB_KEYORRECDELETED) : status, table_->Name());
  }
  // The edit holds the pessimistic lock on until Post, CancelEdit, Delete or the destructor.
  lock.Keep();
  // The before image Post and Delete pass to the table.
  editOriginal_ = record;
  editing_ = true;
}

void TDataCursor::Append(std::vector<uint8_t>& record) {
  if (readOnly_) ThrowTableError(VDB_OSEACCES, table_->Name());
  // Work on a copy: a failed post leaves the caller's buffer, open BLOBs included, as it was.
  std::vector<uint8_t> stored = record;
  // Puts the real block numbers back in the copy and collects the changed values.
  std::vector<BlobChange> blobs = TakeBlobChanges(stored);
  // NoteOwnChange compares this with the count after, to tell whether only this change happened.
  const uint64_t before = table_->ChangeCount();
  uint32_t number = table_->AppendRecord(stored, blobs, suppressAutoInc_);
  // The caller's buffer and the open BLOBs change only once the append succeeded.
  record = std::move(stored);
  blobs_.clear();
  PositionOnRecord(record, number);
  NoteOwnChange(number, &record, before);
}

void TDataCursor::Post(std::vector<uint8_t>& record) {
  if (readOnly_) ThrowTableError(VDB_OSEACCES, table_->Name());
  if (!editing_) ThrowTableError(VDB_NOCURRREC, table_->Name());
  const bool optimistic = table_->Settings().lockProtocol == LockProtocol::Optimistic;
  std::vector<uint8_t> stored = record;
  std::vector<BlobChange> blobs = TakeBlobChanges(stored);
  // Under the optimistic protocol the lock is held just for the write; a pessimistic edit holds it
  // already.
  RecordLockGuard lock(*table_, recordNumber_, this, optimistic ? LockStart::Take : LockStart::AsIs);
  const uint64_t before = table_->ChangeCount();
  table_->ModifyRecord(recordNumber_, editOriginal_, stored, blobs, optimistic, suppressAutoInc_);
  // Ends the lock in both protocols; if ModifyRecord throws, a pessimistic edit keeps its lock,
  // editing_ and the caller's buffer.
  lock.Release();
  record = std::move(stored);
  blobs_.clear();
  editing_ = false;
  PositionOnRecord(record, recordNumber_);
  NoteOwnChange(recordNumber_, &record, before);
}

void TDataCursor::CancelEdit(std::vector<uint8_t>& record) {
  // Restores the record's block numbers and drops every open buffer with its changes.
  CancelAllBlobs(record);
  if (editing_) table_->UnlockRecord(recordNumber_, this);
  editing_ = false;
}

void TDataCursor::Delete() {
  if (readOnly_) ThrowTableError(VDB_OSEACCES, table_->Name());
  std::vector<uint8_t> shown;
  uint16_t status = 0;
  if (!GetCurrent(shown, &status)) ThrowTableError(status, table_->Name());
  const bool pessimistic = table_->Settings().lockProtocol == LockProtocol::Pessimistic;
  // The before image: the edit's original when editing, else the record just read.
  const std::vector<uint8_t>& original = editing_ ? editOriginal_ : shown;
  // An edit under the pessimistic protocol holds the record already.
  const bool take = pessimistic && !editing_;
  RecordLockGuard lock(*table_, recordNumber_, this, take ? LockStart::Take : LockStart::AsIs);
  const uint64_t before = table_->ChangeCount();
  table_->DeleteRecord(recordNumber_, original, this);
  lock.Release();
  editing_ = false;
  blobs_.clear();
  // A gap at the deleted record: the next step moves to its neighbour, found by key or slot
  // number.
  state_ = State::Gap;
  seenChange_ = 0;
  // A null record tells the filters the record is gone.
  NoteOwnChange(recordNumber_, nullptr, before);
}

// ---- BLOBs ----

TDataCursor::BlobBuffer& TDataCursor::BlobOf(const std::vector<uint8_t>& record, size_t field) {
  if (field >= Fields().size() || !Fields()[field].IsBlob()) {
    ThrowFieldError(VDB_NOTABLOB, table_->Name(), field < Fields().size() ? Fields()[field].name : "");
  }
  const int32_t slot = BlobSlotValue(Fields()[field], record.data());
  // Negated as 64 bits so that the least int32 does not overflow; a slot of -3 names blobs_[2].
  const size_t handle = slot < 0 ? static_cast<size_t>(-static_cast<int64_t>(slot)) : 0;
  // Refuses an unopened value, a freed handle and a handle of another field.
  if (handle == 0 || handle > blobs_.size() || !blobs_[handle - 1] || blobs_[handle - 1]->field != field) {
    ThrowTableError(VDB_INVALIDBLOBHANDLE, table_->Name());
  }
  return *blobs_[handle - 1];
}

size_t TDataCursor::OpenBlob(std::vector<uint8_t>& record, size_t field) {
  if (field >= Fields().size() || !Fields()[field].IsBlob()) {
    ThrowFieldError(VDB_NOTABLOB, table_->Name(), field < Fields().size() ? Fields()[field].name : "");
  }
  const FieldDefinition& definition = Fields()[field];
  const int32_t slot = BlobSlotValue(definition, record.data());
  // Already open: the same buffer serves and its current size is returned.
  if (slot < 0) {
    const size_t handle = static_cast<size_t>(-static_cast<int64_t>(slot));
    if (handle > blobs_.size() || !blobs_[handle - 1] || blobs_[handle - 1]->field != field) {
      ThrowTableError(VDB_INVALIDBLOBOFFSET, table_->Name());
    }
    return blobs_[handle - 1]->value.size();
  }
  const size_t open = std::count_if(blobs_.begin(), blobs_.end(), [](auto& b) { return b != nullptr; });
  if (open >= kMaxOpenBlobs) ThrowTableError(VDB_OPENBLOBLIMIT, table_->Name());
  auto buffer = std::make_unique<BlobBuffer>();
  buffer->field = field;
  // Remembered so that freeing or taking the value can restore it.
  buffer->firstBlock = slot;
  buffer->signature = GetBlobRef(definition, record.data()).signature;
  buffer->value = table_->ReadBlob(definition, record.data());
  const size_t size = buffer->value.size();
  blobs_.push_back(std::move(buffer));
  // The new handle is the buffer's position + 1, negated: the third buffer writes -3.
  PutBlobFirstBlock(definition, record.data(), -static_cast<int32_t>(blobs_.size()));
  return size;
}

size_t TDataCursor::GetBlob(const std::vector<uint8_t>& record, size_t field, size_t offset, size_t length,
                            uint8_t* out, uint16_t* status) {
  const BlobBuffer& buffer = BlobOf(record, field);
  // An offset past the end copies nothing.
  size_t available = offset < buffer.value.size() ? buffer.value.size() - offset : 0;
  size_t copied = std::min(length, available);
  if (copied > 0) std::memcpy(out, buffer.value.data() + offset, copied);
  // Short reads are flagged: size 10, offset 8, length 5 copies 2 and sets VDB_ENDOFBLOB.
  if (status != nullptr) *status = copied < length ? VDB_ENDOFBLOB : 0;
  return copied;
}

void TDataCursor::PutBlob(std::vector<uint8_t>& record, size_t field, size_t offset, const uint8_t* data,
                          size_t length) {
  BlobBuffer& buffer = BlobOf(record, field);
  // Grows with zeros: size 4, offset 10, length 2 gives 12 bytes, 4 to 9 zero.
  if (offset + length > buffer.value.size()) buffer.value.resize(offset + length, 0);
  if (length > 0) std::memcpy(buffer.value.data() + offset, data, length);
  buffer.changed = true;
}

void TDataCursor::TruncateBlob(std::vector<uint8_t>& record, size_t field, size_t length) {
  BlobBuffer& buffer = BlobOf(record, field);
  // Only shrinks; a larger length leaves the size but still marks the value changed.
  if (length < buffer.value.size()) buffer.value.resize(length);
  buffer.changed = true;
}

size_t TDataCursor::GetBlobSize(const std::vector<uint8_t>& record, size_t field) {
  return BlobOf(record, field).value.size();
}

std::vector<uint8_t> TDataCursor::ReadBlob(const std::vector<uint8_t>& record, size_t field) {
  const int32_t slot = field < Fields().size() && Fields()[field].IsBlob()
                           ? BlobSlotValue(Fields()[field], record.data())
                           : 0;
  // An open value is returned from its buffer, unsaved writes included.
  if (slot < 0) return BlobOf(record, field).value;
  if (field >= Fields().size() || !Fields()[field].IsBlob()) {
    ThrowFieldError(VDB_NOTABLOB, table_->Name(), field < Fields().size() ? Fields()[field].name : "");
  }
  return table_->ReadBlob(Fields()[field], record.data());
}

void TDataCursor::WriteBlob(std::vector<uint8_t>& record, size_t field, const std::vector<uint8_t>& value) {
  // Opens the value, or finds the buffer already open, before replacing it whole.
  OpenBlob(record, field);
  BlobBuffer& buffer = BlobOf(record, field);
  buffer.value = value;
  buffer.changed = true;
}

void TDataCursor::FreeBlob(std::vector<uint8_t>& record, size_t field) {
  BlobBuffer& buffer = BlobOf(record, field);
  // The buffer's changes are lost; the record points at the stored value again.
  PutBlobFirstBlock(Fields()[field], record.data(), buffer.firstBlock);
  for (auto& open : blobs_) {
    // The entry becomes null rather than removed, so other handles keep their positions.
    if (open.get() == &buffer) open.reset();
  }
}

void TDataCursor::CancelAllBlobs(std::vector<uint8_t>& record) {
  for (auto& buffer : blobs_) {
    // A buffer of another size cannot hold these fields' slots and is left alone.
    if (!buffer || record.size() != RecordSize()) continue;
    const FieldDefinition& definition = Fields()[buffer->field];
    if (BlobSlotValue(definition, record.data()) < 0) {
      PutBlobFirstBlock(definition, record.data(), buffer->firstBlock);
    }
  }
  blobs_.clear();
}

std::vector<BlobChange> TDataCursor::TakeBlobChanges(std::vector<uint8_t>& record) {
  // blobs_ is not cleared here; callers clear it only after the table accepted the change, so a
  // failure leaves the caller's buffer with its handles.
  std::vector<BlobChange> changes;
  for (auto& buffer : blobs_) {
    if (!buffer) continue;
    const FieldDefinition& definition = Fields()[buffer->field];
    if (BlobSlotValue(definition, record.data()) >= 0) continue;  // not this buffer's BLOB
    PutBlobFirstBlock(definition, record.data(), buffer->firstBlock);
    if (buffer->changed) changes.push_back({buffer->field, buffer->value});
  }
  return changes;
}

}  // namespace vesk
