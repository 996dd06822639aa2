#pragma once
// The filters of one cursor and which records pass them.
//
// A record passes when it is an active record inside the cursor's range (the
// base) and every active filter accepts it; expression filters are asked
// before callback filters, each in the order it was added, and a filter is
// asked only about the records every filter before it accepted.
//
// Records are judged lazily: navigation asks about one slot at a time and
// only the slots it walks over are read. Two bitmaps remember, per slot,
// whether it has been judged and whether it passed. Counting, record numbers
// and jumps by record number need every slot: they complete the bitmaps in
// one pass that reads the undecided candidates sequentially in large chunks.
// So does a walk that has judged kOneByOneBudget slots one by one, for a
// filter few records pass.
// Before any record is read, an expression filter asks the indexes
// (IndexedFilter.h): their answer narrows the candidates, and a filter the
// indexes answer exactly is not evaluated at all.
//
// What is known is dropped
//   - entirely after a change of the table that the cursor did not make
//     itself (the table's change count moved), a range or index change
//     (Invalidate), or a change of the active filters other than one filter
//     more or less at the end of their order;
//   - for the passing slots after a filter is appended (they must pass it
//     too), for the refused ones after the last filter goes;
//   - for nothing after an append, modification or deletion made through the
//     cursor: that one record is judged again (RecordChanged).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/DataTable.h"
#include "engine/core/ExpressionFilter.h"
#include "engine/core/IndexedFilter.h"
#include "engine/core/RecordsBitmap.h"
#include "engine/files/DataFileScan.h"

namespace vesk {

class BTree;

enum FilterOptimizeLevel { foNone, foPartial, foFull };

struct TFilter {
  std::shared_ptr<const CompiledFilter> expression;  // or
  std::function<bool(const uint8_t* record)> callback;
  bool active = true;
  FilterOptimizeLevel level = foNone;  // how far the indexes answered it
  std::optional<TRecordsBitmap> answer;  // the indexes' answer, at answerEpoch
  BTree* answerTree = nullptr;           // the answer as positions of one index, when it is that
  std::vector<PositionRange> answerRanges;
  uint64_t answerEpoch = 0;
};

// The cursor's base, supplied by the cursor.
struct FilterBase {
  // The active records inside the range, a bit per slot (size: slot count
  // + 1); nullopt when every active record belongs (no range).
  std::function<std::optional<TRecordsBitmap>()> records;
  // Whether an active record lies inside the range.
  std::function<bool(const uint8_t* record)> holds;
  // Whether a range narrows the records (else `holds` is always true).
  std::function<bool()> ranged;
};

class CursorFilters {
 public:
  static constexpr size_t kMaxFilters = 64;
  static constexpr size_t kOneByOneBudget = 2048;
  static constexpr size_t kWalkChunkBytes = 64 * 1024;
  // Completing the verdicts reads through gaps of up to 1/32 of a chunk.
  static constexpr size_t kReadThroughGapsPerChunk = 32;
  // Candidates still to judge, fewer than one slot in this many, are judged
  // from a list of their own, each read where it lies, without table-wide
  // bitmaps.
  static constexpr size_t kSparseRatio = 64;
  // Such reads miss the processor's caches and page tables alike: this many
  // are asked for ahead, so that the waits overlap.
  static constexpr size_t kFewPrefetchSlots = 32;

  CursorFilters(TDataTable& table, FilterBase base) : table_(table), base_(std::move(base)) {}

  // A new active filter; returns its handle. 9482 beyond kMaxFilters, 10051
  // ("filter expression is invalid") without expression or callback.
  size_t Add(TFilter filter);
  // 10050 for an unknown handle.
  void Drop(size_t handle);
  void SetActive(size_t handle, bool active);
  const TFilter& Get(size_t handle) const { return entries_[Find(handle)].second; }
  bool AnyActive() const { return !order_.empty(); }

  // Everything known is dropped at the next use.
  void Invalidate() { valid_ = false; }
  // Drops what is known when the table's change count moved since.
  void Sync(uint64_t changeCount);
  // Whether the record in `slot` passes, reading it when not yet known.
  [[nodiscard]] bool Passes(uint32_t slot, uint64_t changeCount);
  // Every slot's verdict (bit size at least slot count + 1), completed first.
  const TRecordsBitmap& Passing(uint64_t changeCount);
  // Whether navigation has judged so many records one by one since the
  // verdicts were last dropped that completing them in one sequential pass
  // is the cheaper way on (a filter few records pass).
  bool ShouldComplete() const { return !complete_ && judgedOneByOne_ >= kOneByOneBudget; }
  // The verdicts when every slot is known, else null.
  const TRecordsBitmap* PassingIfComplete(uint64_t changeCount);
  // The number of passing records from index positions alone, without
  // judging any slot: when the only active filter is answered exactly by
  // position ranges of one index. Valid when the base holds every active
  // record (no range); nullopt when the positions do not tell.
  [[nodiscard]] std::optional<size_t> CountFromIndexes(uint64_t changeCount);
  // Positions of `tree` outside which no record passes (sorted, disjoint),
  // from a current index answer of an active filter; null when none tells.
  const std::vector<PositionRange>* RangesOn(const BTree& tree, uint64_t changeCount);
  // How far the indexes answer the filter (asked now when due).
  FilterOptimizeLevel Level(size_t handle, uint64_t changeCount);
  // After one change made through the cursor, moving the table's change count
  // from `before` to `after`: judges that record again when nothing else
  // happened in between, otherwise leaves everything to be judged again.
  // `record` is the stored record (null when deleted); `inBase` whether it is
  // an active record inside the range.
  void RecordChanged(uint32_t slot, const uint8_t* record, bool inBase, uint64_t before, uint64_t after);
  // Moves whenever the set of passing records may have changed (starts at 1).
  uint64_t Generation() const { return generation_; }

 private:
  size_t Find(size_t handle) const;
  // Recomputes the order of the active filters and drops what it invalidates.
  void Reorder();
  // Starts over for the table at `changeCount`: nothing known.
  void Reset(uint64_t changeCount);
  // The indexes' answers for the active expression filters and their
  // intersection (candidates_).
  void PrepareAnswers();
  // Whether a record accepted by the base passes every active filter;
  // `trustAnswers` skips the filters the indexes answered exactly, for a
  // record among the candidates.
  bool Accepts(const uint8_t* record, bool trustAnswers) const;
  // Whether every active filter is answered exactly by the indexes, so that
  // a candidate passes or fails without being read (candidates are active
  // records; `withBase` asks it of the base too, which holds every active
  // record only without a range).
  bool AnswersDecide(bool withBase) const;
  // Judges every slot not judged yet.
  void Complete();
  // The candidates not judged yet within the base, in slot order, when
  // fewer than one slot in kSparseRatio; else nullopt.
  std::optional<std::vector<uint32_t>> FewUnjudgedCandidates(const std::optional<TRecordsBitmap>& base,
                                                            size_t slots) const;
  void JudgeFew(const std::vector<uint32_t>& todo);
  // Judges the unjudged slots of the base (all slots when nullopt) among
  // the candidates, reading them in chunks.
  void JudgeMany(std::optional<TRecordsBitmap> base, size_t slots);
  // Where in a slot the active filters read (one offset per cache line),
  // for fetching slots ahead of a pass.
  std::vector<uint32_t> OffsetsRead() const;
  // The record in `slot` for Passes: a walk over adjacent slots (physical
  // order, or an index in the order records were added) reads ahead in
  // chunks, any other goes through the table's record cache.
  const uint8_t* ReadForWalk(uint32_t slot, uint64_t changeCount);

  TDataTable& table_;
  FilterBase base_;
  std::vector<std::pair<size_t, TFilter>> entries_;  // (handle, filter) in the order added
  std::vector<size_t> order_;                        // handles of the active filters, expressions first
  std::vector<TFilter*> active_;                     // the same filters
  size_t nextHandle_ = 1;
  bool valid_ = false;
  uint64_t builtChange_ = 0;  // the table's change count the verdicts hold for
  uint64_t epoch_ = 1;        // moves when index answers go stale
  TRecordsBitmap known_;      // slots judged
  TRecordsBitmap passing_;    // of those, the ones that pass
  bool complete_ = false;     // every slot judged
  size_t judgedOneByOne_ = 0;  // slots judged by Passes since the verdicts were dropped
  bool prepared_ = false;     // candidates_ is current
  std::optional<TRecordsBitmap> candidates_;  // nullopt: no index narrows the records
  uint64_t generation_ = 1;
  std::vector<uint8_t> scratch_;
  std::unique_ptr<DataFileScan> walkScan_;  // chunks read at walkScanChange_
  uint64_t walkScanChange_ = 0;
  uint32_t lastRead_ = 0;  // the slot ReadForWalk read last
};

}  // namespace vesk
