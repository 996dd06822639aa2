#pragma once
// The filters of one cursor and their bitmaps.
//
// Each active filter keeps a bitmap (a bit per record slot) of the records
// that pass it and every active filter before it; expression filters come
// before callback filters, each in the order it was added. The base is the
// set of active records inside the cursor's range, and the last active
// filter's bitmap is the cursor's: its count is the record count, navigation
// skips its clear bits.
//
// Bitmaps are built lazily, on the first use after a change:
//   - the base and every filter after a change of the table that the cursor
//     did not make itself (the table's change count moved), a range or index
//     change (Invalidate);
//   - from a filter onwards after it is added, dropped, activated or
//     deactivated (the filters before it keep their bitmaps);
//   - one record's bits only after an append, modification or deletion made
//     through the cursor (RecordChanged).
// An expression filter asks the indexes first (IndexedFilter.h) and reads
// only the records they cannot decide; a callback filter reads every
// candidate.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/DataTable.h"
#include "engine/core/ExpressionFilter.h"
#include "engine/core/RecordsBitmap.h"

namespace vesk {

enum FilterOptimizeLevel { foNone, foPartial, foFull };

struct TFilter {
  std::shared_ptr<const CompiledFilter> expression;  // or
  std::function<bool(const uint8_t* record)> callback;
  bool active = true;
  FilterOptimizeLevel level = foNone;  // reached by the last build
  TRecordsBitmap bitmap;               // passed this filter and the active ones before it
};

class TCursorFilters {
 public:
  static constexpr size_t kMaxFilters = 64;

  explicit TCursorFilters(TDataTable& table) : table_(table) {}

  // A new active filter; returns its handle. 9482 beyond kMaxFilters, 10051
  // ("filter expression is invalid") without expression or callback.
  size_t Add(TFilter filter);
  // 10050 for an unknown handle.
  void Drop(size_t handle);
  void SetActive(size_t handle, bool active);
  const TFilter& Get(size_t handle) const { return entries_[Find(handle)].second; }
  bool AnyActive() const { return !order_.empty(); }

  // The base and every bitmap are rebuilt on next use.
  void Invalidate() { baseValid_ = false; }
  // The cursor's bitmap, brought up to date. `base` computes the active
  // records inside the range (bit size: slot count + 1).
  const TRecordsBitmap& Passing(uint64_t changeCount, const std::function<TRecordsBitmap()>& base);
  // After one change made through the cursor, moving the table's change count
  // from `before` to `after`: re-evaluates that record's bits when nothing
  // else happened in between, otherwise leaves everything to rebuild.
  // `record` is the stored record (null when deleted); `inBase` whether it is
  // an active record inside the range.
  void RecordChanged(uint32_t slot, const uint8_t* record, bool inBase, uint64_t before, uint64_t after);
  // Moves whenever the cursor's bitmap may have changed (starts at 1).
  uint64_t Generation() const { return generation_; }

 private:
  size_t Find(size_t handle) const;
  // Recomputes the order of the active filters; the bitmaps from the first
  // position whose filter changed onwards must be rebuilt.
  void Reorder();
  void Build(TFilter& filter, const TRecordsBitmap& candidates);
  bool Evaluate(const TFilter& filter, const uint8_t* record) const;

  TDataTable& table_;
  std::vector<std::pair<size_t, TFilter>> entries_;  // (handle, filter) in the order added
  std::vector<size_t> order_;                        // handles of the active filters, expressions first
  size_t nextHandle_ = 1;
  TRecordsBitmap base_;
  bool baseValid_ = false;
  uint64_t builtChange_ = 0;
  size_t builtUpTo_ = 0;  // filters order_[0 .. builtUpTo_) have current bitmaps
  uint64_t generation_ = 1;
  std::vector<uint8_t> scratch_;
};

}  // namespace vesk
