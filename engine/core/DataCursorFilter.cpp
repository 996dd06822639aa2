// The cursor's filters: adding and switching them, the base bitmap they start
// from, record numbers among the passing records, and Locate's temporary
// filter when no index serves the searched fields.

#include <algorithm>

#include "engine/core/DataCursor.h"
#include "engine/files/BTree.h"
#include "engine/files/EngineError.h"
#include "engine/files/RecordCodec.h"
#include "engine/files/ValueText.h"

namespace vesk {
namespace {

// Index positions walked at a time while collecting the passing ones.
constexpr uint32_t kPositionsStep = 1024;

// Wraps the text in single quotes and doubles each quote inside, so it's becomes 'it''s' and the
// filter parser reads it as one string constant.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// A constant of Locate's temporary filter. A string compared over its own
// length (partial key) ends in the asterisk that makes a prefix comparison.
std::string LocateConstant(const FieldDefinition& field, const FieldValue& value, bool partialKey) {
  // A non-string value searched on a string column is turned into text with FormatValue.
  if (field.type == kTypeString) {
    std::string text = std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : FormatValue(value);
    if (partialKey) {
      // Strips one trailing asterisk before appending, so "ab" and "ab*" both become 'ab*' and the
      // prefix marker never doubles.
      if (!text.empty() && text.back() == '*') text.pop_back();
      text += '*';
    }
    return Quoted(text);
  }
  // Integers go unquoted and booleans as the literals TRUE or FALSE.
  if (const auto* number = std::get_if<int64_t>(&value)) return std::to_string(*number);
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "TRUE" : "FALSE";
  // Dates, times, timestamps and decimals: their text converts to the column's type.
  return Quoted(std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : FormatValue(value));
}

}  // namespace

// Both overloads wrap their argument in a TFilter entry and return the handle filters_.Add gives
// it, including its error beyond 64 filters.
size_t TDataCursor::AddFilter(std::shared_ptr<const CompiledFilter> filter) {
  TFilter entry;
  entry.expression = std::move(filter);
  return filters_.Add(std::move(entry));
}

size_t TDataCursor::AddFilter(std::function<bool(const uint8_t* record)> callback) {
  TFilter entry;
  entry.callback = std::move(callback);
  return filters_.Add(std::move(entry));
}

void TDataCursor::DropFilter(size_t handle) { filters_.Drop(handle); }
void TDataCursor::ActivateFilter(size_t handle) { filters_.SetActive(handle, true); }
void TDataCursor::DeactivateFilter(size_t handle) { filters_.SetActive(handle, false); }

// The read lock keeps the table from changing while the level is computed against the current
// change count, which may build the filter.
FilterOptimizeLevel TDataCursor::FilterLevel(size_t handle) {
  auto guard = table_->ReadLock();
  return filters_.Level(handle, table_->ChangeCount());
}

// With no active filter every slot passes without consulting filters_ at all.
bool TDataCursor::PassesSlot(uint32_t slot) { return !Filtered() || filters_.Passes(slot, table_->ChangeCount()); }

const TRecordsBitmap& TDataCursor::Passing() { return filters_.Passing(table_->ChangeCount()); }

std::optional<TRecordsBitmap> TDataCursor::BaseRecords() {
  // Every keyed index holds every active record: only a range narrows them.
  if (!range_) return std::nullopt;
  // Sized SlotCount() + 1 so that bit n stands directly for slot n.
  TRecordsBitmap bits(static_cast<size_t>(table_->Data().SlotCount()) + 1);
  uint32_t lo = 1;
  uint32_t hi = 0;
  Bounds(lo, hi);
  // Bounds leaves hi below lo for an empty range, and then no entry is walked and the bitmap stays
  // empty.
  if (lo >= 1 && lo <= hi) {
    Tree().ForEachEntry(lo, hi, [&](const uint8_t*, uint32_t number) {
      // Record numbers the bitmap cannot hold are dropped, not set.
      if (number < bits.Size()) bits.Set(number);
    });
  }
  return bits;
}

bool TDataCursor::InBase(const uint8_t* record) {
  if (!range_) return true;
  const KeyCodec& keys = Tree().Keys();
  const std::vector<uint8_t> key = keys.RecordKey(record);
  // Both ends are inclusive and compared by the current index's key codec on a key built from the
  // record bytes, so a record not yet in the tree can be judged.
  return keys.Compare(key.data(), range_->start.data()) >= 0 && keys.Compare(key.data(), range_->end.data()) <= 0;
}

void TDataCursor::NoteOwnChange(uint32_t slot, const std::vector<uint8_t>* record, uint64_t before) {
  if (!Filtered()) return;
  // A null record, as after a delete, is never counted inside the base.
  const bool inBase = record != nullptr && InBase(record->data());
  filters_.RecordChanged(slot, record != nullptr ? record->data() : nullptr, inBase, before, table_->ChangeCount());
}

uint32_t TDataCursor::FilteredRecNo() {
  const TRecordsBitmap& passing = Passing();
  uint32_t rank = 0;
  if (!IndexOrder()) {
    // In physical order the rank is the count of passing slots up to and including the current
    // one; with passing slots {2, 5, 9} and record 5 it is 2.
    for (size_t bit = passing.NextSet(0); bit != TRecordsBitmap::npos && bit <= recordNumber_;
         bit = passing.NextSet(bit + 1)) {
      ++rank;
    }
    // A current record that does not pass itself has no rank.
    return passing.Test(recordNumber_) ? rank : 0;
  }
  bool exact = false;
  const uint32_t here = SeekCurrent(exact);
  // A cursor in a gap, or on a record the filters refuse, has no record number.
  if (!exact || !passing.Test(recordNumber_)) return 0;
  const std::vector<uint32_t>& positions = PassingPositions();
  // The binary search relies on the positions being in ascending order, as the walk collects them;
  // the rank is the found index plus one.
  auto found = std::lower_bound(positions.begin(), positions.end(), here);
  return found != positions.end() && *found == here ? static_cast<uint32_t>(found - positions.begin()) + 1 : 0;
}

bool TDataCursor::FilteredSetRecNo(uint32_t recNo) {
  if (recNo < 1) return false;
  const TRecordsBitmap& passing = Passing();
  uint32_t rank = 0;
  if (!IndexOrder()) {
    for (size_t bit = passing.NextSet(1); bit != TRecordsBitmap::npos; bit = passing.NextSet(bit + 1)) {
      // Lands on the recNo-th passing slot counting from slot 1; a recNo beyond the count returns
      // false without moving.
      if (++rank == recNo) return LandOnSlot(static_cast<uint32_t>(bit));
    }
    return false;
  }
  const std::vector<uint32_t>& positions = PassingPositions();
  // recNo is 1-based, hence recNo - 1; a recNo past the collected positions returns false and the
  // cursor stays.
  return recNo <= positions.size() && LandOnTree(positions[recNo - 1]);
}

const std::vector<uint32_t>& TDataCursor::PassingPositions() {
  const TRecordsBitmap& passing = Passing();
  // Passing() is called first because rebuilding the bitmaps can change Generation(); the cached
  // positions serve only while their generation still matches.
  if (positionsGeneration_ == filters_.Generation()) return passingPositions_;
  passingPositions_.clear();
  uint32_t lo = 0;
  uint32_t hi = 0;
  Bounds(lo, hi);
  // Every passing record lies in the positions visited: the walk ends once
  // all are found, in steps, so that few passing records near the start of
  // the order (or none at all) do not cost a walk over the whole index.
  const size_t wanted = passing.Count();
  // Walks [first, last] in chunks of kPositionsStep, counting tree positions itself since the
  // callback reports only record numbers, and stops once all `wanted` records are found.
  const auto collect = [&](uint32_t first, uint32_t last) {
    if (first < 1 || first > last) return;
    uint32_t position = first;
    for (uint32_t from = first; from <= last && passingPositions_.size() < wanted;) {
      // Picks `last` when less than a full step remains, so `to` never passes `last` or wraps; for
      // 1..1500 the chunks are 1..1024 and 1025..1500.
      const uint32_t to = last - from < kPositionsStep ? last : from + kPositionsStep - 1;
      Tree().ForEachEntry(from, to, [&](const uint8_t*, uint32_t number) {
        if (passing.Test(number)) passingPositions_.push_back(position);
        ++position;
      });
      if (to == last) break;
      from = to + 1;
    }
  };
  // An index answer on this very index bounds the positions to visit.
  if (const auto* ranges = filters_.RangesOn(Tree(), table_->ChangeCount())) {
    // Each range's last is exclusive, hence the minus one, and is clipped to the cursor's own
    // bounds.
    for (const PositionRange& range : *ranges) collect(std::max(range.first, lo), std::min(range.last - 1, hi));
  } else {
    collect(lo, hi);
  }
  positionsGeneration_ = filters_.Generation();
  return passingPositions_;
}

int64_t TDataCursor::NextPassing(int64_t position, bool forward) {
  if (!IndexOrder()) {
    // In physical order the bitmap is used only when every slot has been judged; otherwise the
    // position goes back unchanged for the caller to judge.
    const TRecordsBitmap* passing = filters_.PassingIfComplete(table_->ChangeCount());
    if (passing == nullptr) return position;
    const size_t next = forward ? passing->NextSet(static_cast<size_t>(position))
                                : passing->PreviousSet(static_cast<size_t>(position));
    return next == TRecordsBitmap::npos ? -1 : static_cast<int64_t>(next);
  }
  // Syncing first brings the generation up to date so that positions collected before a change are
  // not used.
  filters_.Sync(table_->ChangeCount());
  if (positionsGeneration_ != filters_.Generation()) return NextInRanges(position, forward);
  const auto& positions = passingPositions_;
  if (forward) {
    auto next = std::lower_bound(positions.begin(), positions.end(), static_cast<uint32_t>(position));
    return next == positions.end() ? -1 : *next;
  }
  // Backwards, the last collected position at or before `position` is the one just under
  // upper_bound; none gives -1.
  auto after = std::upper_bound(positions.begin(), positions.end(), static_cast<uint32_t>(position));
  return after == positions.begin() ? -1 : *(after - 1);
}

int64_t TDataCursor::SkipFailingAlongIndex(int64_t position, bool forward, uint32_t lo, uint32_t hi) {
  // Batches grow from a few entries, as a record near the start often passes.
  constexpr uint32_t kFirstBatch = 16;
  constexpr uint32_t kLargestBatch = 256;
  uint32_t batch = kFirstBatch;
  std::vector<uint32_t> numbers;
  while (position >= lo && position <= hi) {
    // The window covers `batch` entries from `position` in the walk's direction, clipped to [lo,
    // hi]; forward from 10 with batch 16 and hi 20 it is 10..20, backward from 10 with lo 1 it is
    // 1..10.
    const auto first = static_cast<uint32_t>(forward ? position : std::max<int64_t>(lo, position - batch + 1));
    const auto last = static_cast<uint32_t>(forward ? std::min<int64_t>(hi, position + batch - 1) : position);
    numbers.clear();
    Tree().ForEachEntry(first, last, [&](const uint8_t*, uint32_t number) { numbers.push_back(number); });
    // A short read means the tree no longer holds every position in the window.
    if (numbers.size() != size_t{last - first} + 1) return position;  // landing on it tells what is there
    for (size_t i = 0; i < numbers.size(); ++i) {
      const size_t at = forward ? i : numbers.size() - 1 - i;
      // Once filters_ asks for the verdicts to be completed, one-by-one judging stops and the
      // position goes back to the caller.
      if (filters_.ShouldComplete()) return first + at;
      if (PassesSlot(numbers[at])) return first + at;
    }
    // The next window starts just past this one; batches grow 16, 32, 64, 128, then stay at 256.
    position = forward ? int64_t{last} + 1 : int64_t{first} - 1;
    batch = std::min(batch * 2, kLargestBatch);
  }
  return -1;
}

int64_t TDataCursor::NextInRanges(int64_t position, bool forward) {
  const auto* ranges = filters_.RangesOn(Tree(), table_->ChangeCount());
  if (ranges == nullptr) return position;
  if (forward) {
    for (const PositionRange& range : *ranges) {
      // Ranges are half-open [first, last); with [5,10) and [20,30), forward from 12 gives 20 and
      // forward from 7 gives 7.
      if (position < range.last) return std::max<int64_t>(position, range.first);
    }
    return -1;
  }
  for (auto range = ranges->rbegin(); range != ranges->rend(); ++range) {
    // Backward from 12 over the same ranges gives 9, the last position of [5,10).
    if (position >= range->first) return std::min<int64_t>(position, int64_t{range->last} - 1);
  }
  return -1;
}

bool TDataCursor::LocateByScan(const std::vector<size_t>& fields, const std::vector<FieldValue>& values,
                               LocateOptions options) {
  // The temporary filter: one equality per searched field, where an empty
  // string or a null value tests for null.
  std::string text;
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldDefinition& field = Fields()[fields[i]];
    const auto* wantedText = std::get_if<std::string>(&values[i]);
    if (!text.empty()) text += " AND ";
    text += "[" + field.name + "]";
    // A null value or an empty string tests IS NULL rather than comparing with an empty constant.
    if (IsNull(values[i]) || (wantedText != nullptr && wantedText->empty())) {
      text += " IS NULL";
    } else {
      text += " = " + LocateConstant(field, values[i], options.partialKey);
    }
  }
  const FilterOptions filterOptions{options.caseInsensitive, !options.partialKey};
  auto filter = std::make_shared<const CompiledFilter>(
      CompiledFilter::Compile(text, Fields(), table_->Locale(), filterOptions, table_->Name()));
  // The destructor drops the temporary filter on every return path, including an exception thrown
  // out of Step.
  struct Temporary {
    TDataCursor& cursor;
    size_t handle;
    ~Temporary() { cursor.DropFilter(handle); }
  } temporary{*this, AddFilter(std::move(filter))};

  const State oldState = state_;
  const auto oldKey = key_;
  const uint32_t oldNumber = recordNumber_;
  // Starting before the first record lets Step(true) find the first record of the range that
  // passes the temporary filter.
  state_ = State::BeforeFirst;
  if (Step(true)) return true;
  state_ = oldState;
  key_ = oldKey;
  recordNumber_ = oldNumber;
  // seenChange_ is cleared because Step may have moved logical_ away from the restored key, so the
  // position is sought again from key_.
  seenChange_ = 0;
  return false;
}

}  // namespace vesk
