/*
 * CursorFilters keeps one cursor's filters and caches a verdict per record slot: known_ marks
 * judged slots and passing_ marks those that passed. Verdicts belong to one change count. Sync
 * rebuilds them when the table has moved on, while RecordChanged updates a single slot for the
 * change just made through the cursor. PrepareAnswers may answer expression filters from indexes,
 * giving a candidate bitmap that, when exact, decides slots without reading them; other slots are
 * read and tested by Accepts. Passes judges one slot on demand, and Complete judges every
 * remaining slot, one by one when candidates are few and by chunked scans otherwise.
 */
#include "engine/core/CursorFilters.h"

#include <algorithm>

#include "engine/core/ExpressionLines.h"
#include "engine/core/IndexedFilter.h"
#include "engine/files/BTree.h"
#include "engine/files/DataFileScan.h"
#include "engine/files/EngineError.h"
#include "engine/files/RecordCodec.h"

namespace vesk {

size_t CursorFilters::Find(size_t handle) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].first == handle) return i;
  }
  // An unknown handle throws, so Drop and SetActive with a stale handle fail instead of acting.
  ThrowTableError(VDB_NOSUCHFILTER, table_.Name());
}

size_t CursorFilters::Add(TFilter filter) {
  // A filter with neither an expression nor a callback is refused.
  if (!filter.expression && !filter.callback) {
    ErrorContext context;
    context.tableName = table_.Name();
    context.message = "filter expression is invalid";
    throw EVdbEngineError(VDB_INVALIDFILTER, context);
  }
  if (entries_.size() >= kMaxFilters) ThrowTableError(VDB_INTERNALLIMIT, table_.Name());
  // Any answer carried in is discarded, so this cursor's PrepareAnswers computes its own.
  filter.answer.reset();
  filter.answerEpoch = 0;
  // Handles only count up and are never reused after a Drop.
  const size_t handle = nextHandle_++;
  entries_.emplace_back(handle, std::move(filter));
  Reorder();
  return handle;
}

void CursorFilters::Drop(size_t handle) {
  entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(Find(handle)));
  Reorder();
}

void CursorFilters::SetActive(size_t handle, bool active) {
  entries_[Find(handle)].second.active = active;
  Reorder();
}

void CursorFilters::Reorder() {
  std::vector<size_t> order;
  // Active expression filters come first, then active callbacks, each group in the order the
  // filters were added.
  for (bool expressions : {true, false}) {
    for (const auto& [handle, filter] : entries_) {
      if (filter.active && (filter.expression != nullptr) == expressions) order.push_back(handle);
    }
  }
  active_.clear();
  // Pointers into entries_ are rebuilt on every call because adding or erasing entries can move
  // the elements.
  for (size_t handle : order) active_.push_back(&entries_[Find(handle)].second);
  // An unchanged order keeps every cached verdict.
  if (order == order_) return;
  ++generation_;
  if (valid_) {
    const auto extends = [](const std::vector<size_t>& longer, const std::vector<size_t>& shorter) {
      return longer.size() > shorter.size() && std::equal(shorter.begin(), shorter.end(), longer.begin());
    };
    // For old order [1] and new order [1,2]: slots refused by filter 1 stay known and refused,
    // while slots that passed become unknown and must be judged again against filter 2.
    if (extends(order, order_)) {
      // One more filter at the end: refused records stay refused, passing ones must pass it too.
      TRecordsBitmap refused = passing_;
      refused.Not();
      known_ &= refused;
      passing_.ClearAll();
    } else if (extends(order_, order)) {
      // The last filters went: passing records still pass.
      known_ = passing_;
    } else {
      known_.ClearAll();
      passing_.ClearAll();
    }
    complete_ = false;
    prepared_ = false;
    judgedOneByOne_ = 0;
  }
  order_ = std::move(order);
}

void CursorFilters::Reset(uint64_t changeCount) {
  // Slot numbers start at 1, so the bitmaps hold SlotCount + 1 bits and bit 0 stays unused.
  const size_t size = static_cast<size_t>(table_.Data().SlotCount()) + 1;
  known_ = TRecordsBitmap(size);
  passing_ = TRecordsBitmap(size);
  complete_ = false;
  prepared_ = false;
  judgedOneByOne_ = 0;
  candidates_.reset();
  // Raising the epoch makes every filter's index answer stale, so PrepareAnswers recomputes it.
  ++epoch_;
  valid_ = true;
  builtChange_ = changeCount;
  ++generation_;
}

void CursorFilters::Sync(uint64_t changeCount) {
  if (!valid_ || builtChange_ != changeCount) Reset(changeCount);
}

void CursorFilters::PrepareAnswers() {
  if (prepared_) return;
  candidates_.reset();
  for (TFilter* filter : active_) {
    if (!filter->expression) continue;
    // An index answer is recomputed only when the epoch has moved. Its level is foFull for an
    // exact answer, foPartial for an inexact one, and foNone when the indexes cannot answer.
    if (filter->answerEpoch != epoch_) {
      std::optional<IndexAnswer> answer = AnswerFromIndexes(filter->expression->Root(), table_, known_.Size(),
                                                            &filter->expression->TextParameters());
      filter->level = !answer ? foNone : (answer->exact ? foFull : foPartial);
      filter->answer.reset();
      filter->answerTree = nullptr;
      filter->answerRanges.clear();
      if (answer) {
        filter->answer = std::move(answer->records);
        filter->answerTree = answer->tree;
        filter->answerRanges = std::move(answer->ranges);
      }
      filter->answerEpoch = epoch_;
    }
    if (!filter->answer) continue;
    // The candidates are the intersection of the answers of all active expressions; a filter
    // without an answer does not narrow them.
    if (candidates_) {
      *candidates_ &= *filter->answer;
    } else {
      candidates_ = *filter->answer;
    }
  }
  prepared_ = true;
}

bool CursorFilters::Accepts(const uint8_t* record, bool trustAnswers) const {
  for (const TFilter* filter : active_) {
    if (filter->expression) {
      // With trustAnswers, an exact filter is skipped because the candidate bitmap has already
      // judged it. RecordChanged passes false because its answers miss the change.
      if (trustAnswers && filter->level == foFull) continue;
      if (!filter->expression->Matches(record)) return false;
    } else if (!filter->callback(record)) {
      return false;
    }
  }
  return true;
}

bool CursorFilters::AnswersDecide(bool withBase) const {
  // Without candidates, or with a ranged base when the base counts, the answers cannot decide.
  // Otherwise they decide only if every active filter is an exact expression.
  if (!candidates_ || (withBase && base_.ranged())) return false;
  return std::all_of(active_.begin(), active_.end(),
                     [](const TFilter* filter) { return filter->expression && filter->level == foFull; });
}

bool CursorFilters::Passes(uint32_t slot, uint64_t changeCount) {
  Sync(changeCount);
  // A slot beyond the bitmaps fails.
  if (slot >= known_.Size()) return false;
  if (known_.Test(slot)) return passing_.Test(slot);
  PrepareAnswers();
  bool pass = false;
  // A slot outside the candidates fails without a read. If exact answers decide, it passes without
  // a read. Only otherwise is the record read and checked for deletion, for the base, and against
  // the filters.
  if (candidates_ && !candidates_->Test(slot)) {
    pass = false;
  } else if (AnswersDecide(true)) {
    pass = true;
  } else {
    const uint8_t* record = ReadForWalk(slot, changeCount);
    pass = !SlotIsDeleted(record) && base_.holds(record) && Accepts(record, true);
  }
  ++judgedOneByOne_;
  known_.Set(slot);
  passing_.Assign(slot, pass);
  return pass;
}

const uint8_t* CursorFilters::ReadForWalk(uint32_t slot, uint64_t changeCount) {
  // A slot next to the previous read, such as 42 after 41, counts as a walk; lastRead_ 0 means
  // nothing has been read yet.
  const bool forward = lastRead_ != 0 && slot == lastRead_ + 1;
  const bool backward = lastRead_ != 0 && slot + 1 == lastRead_;
  lastRead_ = slot;
  if (!forward && !backward) {
    table_.ReadRecord(slot, scratch_);
    return scratch_.data();
  }
  // The walking scanner is rebuilt whenever the change count differs, so a chunk read before a
  // change is never reused.
  if (!walkScan_ || walkScanChange_ != changeCount) {
    walkScan_ = std::make_unique<DataFileScan>(table_.Data(), kWalkChunkBytes);
    walkScanChange_ = changeCount;
  }
  if (backward && !walkScan_->Holds(slot)) {
    // The chunk that ends here.
    const uint32_t chunk = walkScan_->ChunkSlots();
    (void)walkScan_->Slot(slot > chunk ? slot - chunk + 1 : 1, slot);
  }
  return walkScan_->Slot(slot);
}

std::vector<uint32_t> CursorFilters::OffsetsRead() const {
  std::vector<const ExprNode*> expressions;
  for (const TFilter* filter : active_) {
    if (filter->expression) expressions.push_back(&filter->expression->Root());
  }
  return SlotLinesRead(expressions, table_.Fields());
}

void CursorFilters::Complete() {
  PrepareAnswers();
  const size_t slots = table_.Data().SlotCount();
  std::optional<TRecordsBitmap> base = base_.records();
  // Passing bits of slots not yet judged are cleared, so only real verdicts survive into the
  // judging below.
  passing_ &= known_;  // no verdict for a slot not judged yet
  std::optional<std::vector<uint32_t>> few;
  // The few-slot path is tried only when index candidates exist.
  if (candidates_) few = FewUnjudgedCandidates(base, slots);
  if (few) {
    JudgeFew(*few);
  } else {
    JudgeMany(std::move(base), slots);
  }
  // After either path every slot has a verdict.
  known_.SetAll();
  complete_ = true;
}

std::optional<std::vector<uint32_t>> CursorFilters::FewUnjudgedCandidates(const std::optional<TRecordsBitmap>& base,
                                                                          size_t slots) const {
  std::vector<uint32_t> todo;
  for (size_t slot = candidates_->NextSet(1); slot != TRecordsBitmap::npos && slot <= slots;
       slot = candidates_->NextSet(slot + 1)) {
    if (known_.Test(slot) || (base && !base->Test(slot))) continue;
    // The search gives up as soon as the unjudged candidates would be too many: with 1000 slots
    // and a ratio of 10, the 100th candidate returns nullopt and the chunked scan is used instead.
    if ((todo.size() + 1) * kSparseRatio >= slots) return std::nullopt;
    todo.push_back(static_cast<uint32_t>(slot));
  }
  return todo;
}

void CursorFilters::JudgeFew(const std::vector<uint32_t>& todo) {
  if (AnswersDecide(false)) {
    // Exact answers make every unjudged candidate pass without a read.
    for (uint32_t slot : todo) passing_.Set(slot);
    return;
  }
  DataFileScan scan(table_.Data());
  const std::vector<uint32_t> offsets = OffsetsRead();
  for (size_t i = 0; i < todo.size(); ++i) {
    // Records kFewPrefetchSlots entries further down the list are requested ahead of their turn.
    if (i + kFewPrefetchSlots < todo.size()) scan.Prefetch(todo[i + kFewPrefetchSlots], offsets);
    const uint8_t* record = scan.Slot(todo[i], todo[i]);
    passing_.Assign(todo[i], !SlotIsDeleted(record) && Accepts(record, true));
  }
}

void CursorFilters::JudgeMany(std::optional<TRecordsBitmap> base, size_t slots) {
  TRecordsBitmap todo;
  if (base) {
    // Without a base bitmap, every slot from 1 to slots is a starting point; candidates and
    // already-judged slots then narrow it.
    todo = std::move(*base);
  } else {
    todo = TRecordsBitmap(known_.Size());
    todo.SetRange(1, slots);
  }
  if (candidates_) todo &= *candidates_;
  TRecordsBitmap unknown = known_;
  unknown.Not();
  todo &= unknown;
  // The base bitmap, when there is one, has already narrowed `todo`.
  if (AnswersDecide(false)) {
    passing_ |= todo;
    return;
  }
  DataFileScan scan(table_.Data());
  // Reading through a gap of unwanted slots pays only while the gap costs
  // less than a read of its own: sparse candidates are read one by one.
  const size_t widestGap = std::max<size_t>(1, scan.ChunkSlots() / kReadThroughGapsPerChunk);
  const std::vector<uint32_t> offsets = OffsetsRead();
  // The slot to be read kPrefetchSlots slots on, asked for meanwhile.
  size_t ahead = todo.NextSet(1);
  // ahead starts kPrefetchSlots set bits past the first slot and advances one set bit per slot
  // read.
  for (uint32_t i = 0; i < DataFileScan::kPrefetchSlots && ahead != TRecordsBitmap::npos; ++i) {
    ahead = todo.NextSet(ahead + 1);
  }
  for (size_t slot = todo.NextSet(1); slot != TRecordsBitmap::npos && slot <= slots; slot = todo.NextSet(slot + 1)) {
    const auto number = static_cast<uint32_t>(slot);
    // A chunk ends at the last slot within its reach that is to be read
    // and is not beyond too wide a gap.
    size_t through = slot;
    // A new chunk stretches over later wanted slots in its reach while each gap stays within
    // widestGap. From slot 10, with wanted slots 12, 14 and 40 and a widest gap of 4, the chunk
    // ends at 14.
    if (!scan.Holds(number)) {
      const size_t reach = std::min<size_t>(slot + scan.ChunkSlots() - 1, slots);
      for (size_t next = todo.NextSet(slot + 1);
           next != TRecordsBitmap::npos && next <= reach && next - through <= widestGap; next = todo.NextSet(next + 1)) {
        through = next;
      }
    }
    const uint8_t* record = scan.Slot(number, static_cast<uint32_t>(through));
    if (ahead != TRecordsBitmap::npos && ahead <= slots) {
      scan.Prefetch(static_cast<uint32_t>(ahead), offsets);
      ahead = todo.NextSet(ahead + 1);
    }
    passing_.Assign(slot, !SlotIsDeleted(record) && Accepts(record, true));
  }
}

const TRecordsBitmap& CursorFilters::Passing(uint64_t changeCount) {
  Sync(changeCount);
  // The first full request judges every remaining slot; later requests for the same change count
  // reuse the result.
  if (!complete_) Complete();
  return passing_;
}

const TRecordsBitmap* CursorFilters::PassingIfComplete(uint64_t changeCount) {
  Sync(changeCount);
  // The result is returned only when already complete; nothing is judged here.
  return complete_ ? &passing_ : nullptr;
}

std::optional<size_t> CursorFilters::CountFromIndexes(uint64_t changeCount) {
  Sync(changeCount);
  // Counting from indexes works only with exactly one active filter, and that filter must be an
  // expression.
  if (active_.size() != 1 || !active_[0]->expression) return std::nullopt;
  PrepareAnswers();
  const TFilter& filter = *active_[0];
  // An answer from before a change made through the cursor misses that change.
  if (filter.level != foFull || filter.answerTree == nullptr || filter.answerEpoch != epoch_) return std::nullopt;
  size_t count = 0;
  // Each range adds last minus first positions, so a range from 5 to 9 counts 4.
  for (const PositionRange& range : filter.answerRanges) count += range.last - range.first;
  return count;
}

const std::vector<PositionRange>* CursorFilters::RangesOn(const BTree& tree, uint64_t changeCount) {
  Sync(changeCount);
  PrepareAnswers();
  for (const TFilter* filter : active_) {
    // Ranges are given only for a filter whose current answer came from that very tree.
    if (filter->expression && filter->answerTree == &tree && filter->answerEpoch == epoch_) {
      return &filter->answerRanges;
    }
  }
  return nullptr;
}

FilterOptimizeLevel CursorFilters::Level(size_t handle, uint64_t changeCount) {
  const TFilter& filter = Get(handle);
  // An inactive filter reports its stored level without any answer being computed.
  if (filter.active) {
    Sync(changeCount);
    PrepareAnswers();
  }
  return filter.level;
}

void CursorFilters::RecordChanged(uint32_t slot, const uint8_t* record, bool inBase, uint64_t before, uint64_t after) {
  ++generation_;
  // Only the change directly after the one the verdicts were built for is applied in place. Any
  // other change marks them invalid, and the next Sync resets them.
  if (!valid_ || builtChange_ != before || after != before + 1) {
    valid_ = false;
    return;
  }
  builtChange_ = after;
  ++epoch_;  // the indexes' answers miss this change; candidates_ is not asked about a judged slot
  if (slot >= known_.Size()) {
    // A new slot at the end of the file: grow the bitmaps with room to spare.
    const size_t size = std::max<size_t>(slot + 1, known_.Size() * 2);
    known_.Resize(size);
    passing_.Resize(size);
    if (candidates_) candidates_->Resize(size);
  }
  bool pass = false;
  try {
    // A record outside the base, or a null record, fails. Index answers are not trusted here
    // because they miss this change.
    pass = inBase && record != nullptr && Accepts(record, false);
  } catch (...) {
    // If a filter throws, the verdicts are marked invalid before rethrowing, so the next Sync
    // rebuilds them.
    valid_ = false;
    throw;
  }
  known_.Set(slot);
  passing_.Assign(slot, pass);
}

}  // namespace vesk
