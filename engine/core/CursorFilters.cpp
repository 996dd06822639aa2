#include "engine/core/CursorFilters.h"

#include <algorithm>

#include "engine/core/IndexedFilter.h"
#include "engine/files/EngineError.h"
#include "engine/files/RecordCodec.h"

namespace vesk {

size_t TCursorFilters::Find(size_t handle) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].first == handle) return i;
  }
  ThrowTableError(VDB_NOSUCHFILTER, table_.Name());
}

size_t TCursorFilters::Add(TFilter filter) {
  if (!filter.expression && !filter.callback) {
    ErrorContext context;
    context.tableName = table_.Name();
    context.message = "filter expression is invalid";
    throw EVdbEngineError(VDB_INVALIDFILTER, context);
  }
  if (entries_.size() >= kMaxFilters) ThrowTableError(VDB_INTERNALLIMIT, table_.Name());
  filter.bitmap = TRecordsBitmap();
  const size_t handle = nextHandle_++;
  entries_.emplace_back(handle, std::move(filter));
  Reorder();
  return handle;
}

void TCursorFilters::Drop(size_t handle) {
  entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(Find(handle)));
  Reorder();
}

void TCursorFilters::SetActive(size_t handle, bool active) {
  entries_[Find(handle)].second.active = active;
  Reorder();
}

void TCursorFilters::Reorder() {
  std::vector<size_t> order;
  for (bool expressions : {true, false}) {
    for (const auto& [handle, filter] : entries_) {
      if (filter.active && (filter.expression != nullptr) == expressions) order.push_back(handle);
    }
  }
  ++generation_;
  auto differ = std::mismatch(order.begin(), order.end(), order_.begin(), order_.end());
  builtUpTo_ = std::min(builtUpTo_, static_cast<size_t>(differ.first - order.begin()));
  order_ = std::move(order);
}

bool TCursorFilters::Evaluate(const TFilter& filter, const uint8_t* record) const {
  return filter.expression ? filter.expression->Matches(record) : filter.callback(record);
}

void TCursorFilters::Build(TFilter& filter, const TRecordsBitmap& candidates) {
  filter.bitmap = candidates;
  std::optional<IndexAnswer> answer;
  if (filter.expression) answer = AnswerFromIndexes(filter.expression->Root(), table_, candidates.Size());
  if (answer) filter.bitmap &= answer->records;
  filter.level = !answer ? foNone : (answer->exact ? foFull : foPartial);
  if (filter.level == foFull) return;
  TRecordsBitmap& bits = filter.bitmap;
  for (size_t slot = bits.NextSet(0); slot != TRecordsBitmap::npos; slot = bits.NextSet(slot + 1)) {
    table_.ReadRecord(static_cast<uint32_t>(slot), scratch_);
    if (!Evaluate(filter, scratch_.data())) bits.Clear(slot);
  }
}

const TRecordsBitmap& TCursorFilters::Passing(uint64_t changeCount, const std::function<TRecordsBitmap()>& base) {
  if (!baseValid_ || builtChange_ != changeCount) {
    base_ = base();
    baseValid_ = true;
    builtChange_ = changeCount;
    builtUpTo_ = 0;
    ++generation_;
  }
  if (builtUpTo_ < order_.size()) ++generation_;
  for (; builtUpTo_ < order_.size(); ++builtUpTo_) {
    const TRecordsBitmap& candidates = builtUpTo_ == 0 ? base_ : Get(order_[builtUpTo_ - 1]).bitmap;
    Build(entries_[Find(order_[builtUpTo_])].second, candidates);
  }
  return order_.empty() ? base_ : Get(order_.back()).bitmap;
}

void TCursorFilters::RecordChanged(uint32_t slot, const uint8_t* record, bool inBase, uint64_t before,
                                   uint64_t after) {
  ++generation_;
  if (!baseValid_ || builtChange_ != before || after != before + 1) {
    baseValid_ = false;
    return;
  }
  builtChange_ = after;
  if (slot >= base_.Size()) {
    // A new slot at the end of the file: grow every bitmap with room to spare.
    const size_t size = std::max<size_t>(slot + 1, base_.Size() * 2);
    base_.Resize(size);
    for (auto& entry : entries_) entry.second.bitmap.Resize(size);
  }
  bool passed = inBase && record != nullptr;
  base_.Assign(slot, passed);
  try {
    for (size_t i = 0; i < builtUpTo_; ++i) {
      TFilter& filter = entries_[Find(order_[i])].second;
      passed = passed && Evaluate(filter, record);
      filter.bitmap.Assign(slot, passed);
    }
  } catch (...) {
    baseValid_ = false;
    throw;
  }
}

}  // namespace vesk
