/*
 * Streams the rows of a one-table SELECT into a result table without turning whole rows into
 * values. CollectRows picks the passing rows through an index answer or a slot scan, then orders
 * them along an ORDER BY index when one matches, or else by sorting kept sort keys. For each row
 * it records the slot, the sort keys, the BLOB references and, when the table is not read in
 * place, a copy of its record; row i has the same index in slots_, keys_ and blobRefs_. StreamInto
 * then writes the rows in result order: byte runs are copied straight from the record, other
 * columns are converted through their values, and stored BLOBs are read ahead in block order.
 * RowLimit combines TOP and MaxRowCount for every step.
 */
#include <algorithm>
#include <cstring>
#include <numeric>

#include "engine/core/ExpressionLines.h"
#include "engine/files/BTree.h"
#include "engine/files/Coding.h"
#include "engine/files/DataFile.h"
#include "engine/files/DataFileScan.h"
#include "engine/files/RecordCodec.h"
#include "engine/sql/SelectRunner.h"
#include "engine/sql/SqlResultTable.h"

namespace vesk {
namespace {

// Up to this TOP a result along an index reads only its own rows, one index
// look-up each; beyond it reading the table in slot order is cheaper.
constexpr size_t kMostRowsAlongIndex = 2000;
// Fewer candidates than one slot in this many are read one by one.
constexpr size_t kSparseRatio = 64;
// Rows read back in result order come from all over the table: each is
// asked of the memory this many rows ahead, so that the waits overlap.
constexpr size_t kPrefetchDistance = 8;
// A text sort key holds this many of the text's bytes as numbers.
constexpr size_t kTextSortNumberBytes = 16;

// Asks the memory for every cache line of a mapped slot ahead of its use; an unmapped table gets
// nothing.
void PrefetchSlot(DataFile& data, uint32_t slot) {
  const uint8_t* bytes = data.MappedSlots(slot, 1);
  if (bytes == nullptr) return;
  constexpr size_t kCacheLine = 64;
  for (size_t at = 0; at < data.RecordSize(); at += kCacheLine) __builtin_prefetch(bytes + at);
  // The slot need not start a line: its last bytes may lie one line further.
  __builtin_prefetch(bytes + data.RecordSize() - 1);
}

}  // namespace

// Returns the number of rows written, which is the size of CollectRows' order. readBack_ decides
// where each row's bytes come from at write time: the mapped source again, or the copies images_
// kept as rows were read.
int64_t SelectRunner::StreamInto(const std::string& name, const ResultPlacement& place) {
  TDataTable& source = *context_.Sources()[0].table;
  // Under one read lock the rows stay as they were read until written: a
  // table read in place gives them again more cheaply than a copy of each
  // kept meanwhile.
  auto guard = source.ReadLock();
  readBack_ = source.Data().IsMapped();
  blobColumns_.clear();
  // Only a table read back can copy BLOBs as stored; otherwise blobColumns_ stays empty.
  if (readBack_ && source.Blobs() != nullptr) {
    for (size_t c = 0; c < columns_.size(); ++c) {
      if (CopiesBlobAsStored(c)) blobColumns_.push_back(c);
    }
  }
  const std::vector<uint32_t> order = CollectRows();
  std::vector<FieldDefinition> fields;
  for (const ResultColumn& column : columns_) fields.push_back(column.definition);
  // The directory is chosen from the row count times the estimated result record size, e.g. 1,000
  // rows of 120 bytes ask for 120,000.
  auto directory = place(order.size() * EstimatedRecordBytes(fields));
  ResultTableWriter writer(*directory, name, fields);
  writer.Reserve(order.size());
  RowCopy copy = PlanRowCopy(writer.Fields());
  // Saving reports through limits_.saveProgress and never stops early, since SaveHandler's handler
  // always answers true.
  SqlProgress saving(SaveHandler(), limits_.progressSteps, order.size());
  std::vector<ReadBlob> blobs;
  size_t nextBlob = 0;  // in blobs
  if (readBack_) {
    blobs = ReadBackBlobs(order);
  } else {
    // Without read-back there are no BLOB references to read, so the stored-BLOB columns are
    // converted through their values like any other column.
    copy.converted.insert(copy.converted.end(), copy.blobs.begin(), copy.blobs.end());
    copy.blobs.clear();
  }
  std::vector<uint8_t>& record = records_[0];
  for (size_t i = 0; i < order.size(); ++i) {
    // Prefetches the slot kPrefetchDistance rows ahead in result order, so with 8 the wait for row
    // i + 8 overlaps the work on rows i to i + 7.
    if (readBack_ && i + kPrefetchDistance < order.size()) {
      PrefetchSlot(source.Data(), slots_[order[i + kPrefetchDistance]]);
    }
    if (readBack_) {
      source.ReadRecord(slots_[order[i]], record);
    } else {
      images_.Expand(order[i], record.data(), record.size());
    }
    std::vector<uint8_t>& row = writer.NewRow();
    for (const ByteRun& run : copy.runs) std::memcpy(row.data() + run.to, record.data() + run.from, run.length);
    for (size_t c : copy.converted) writer.Put(c, ColumnValue(columns_[c], pointers_));
    for (size_t k = 0; k < blobColumns_.size(); ++k) {
      // blobs holds only stored values, in place order i * width + k. nextBlob moves on only when
      // a place matches, and a column whose place is missing (no first block) is left unset.
      if (nextBlob < blobs.size() && blobs[nextBlob].place == i * blobColumns_.size() + k) {
        writer.PutBlob(blobColumns_[k], std::move(blobs[nextBlob++].bytes));
      }
    }
    writer.AppendRow();
    saving.Advance(i + 1);
  }
  writer.Finish();
  saving.Finish();
  return static_cast<int64_t>(order.size());
}

// Combines TOP and MaxRowCount, giving npos when neither applies; a negative TOP counts as 0. E.g.
// TOP 50 with MaxRowCount 10 gives 10, and no TOP with MaxRowCount -1 gives npos.
size_t SelectRunner::RowLimit() const {
  size_t limit = TRecordsBitmap::npos;
  if (select_.top) limit = static_cast<size_t>(std::max<int64_t>(*select_.top, 0));
  if (limits_.maxRowCount >= 0) limit = std::min(limit, static_cast<size_t>(limits_.maxRowCount));
  return limit;
}

// Finds an index whose key is exactly the ORDER BY columns in order, so that walking it gives the
// result order; returns its slot and whether to walk it backward.
std::optional<SelectRunner::IndexWalk> SelectRunner::OrderIndex() {
  if (orderBy_.empty()) return std::nullopt;
  TDataTable& table = *context_.Sources()[0].table;
  std::vector<uint16_t> fields;
  bool anyString = false;
  for (const OrderKey& key : orderBy_) {
    // Every key must be a result column taken straight from a table field; an expression or a BLOB
    // field rules out any index.
    if (key.column < 0 || !columns_[key.column].direct) return std::nullopt;
    const FieldDefinition& field = table.Fields()[columns_[key.column].fieldIndex];
    if (field.IsBlob()) return std::nullopt;
    // Index definitions number fields from 1.
    fields.push_back(static_cast<uint16_t>(columns_[key.column].fieldIndex + 1));
    anyString = anyString || field.type == kTypeString;
  }
  for (int slot : table.KeyedSlots()) {
    const IndexDefinition& index = table.Indexes().Definition(slot);
    // Text keys need the index's case handling to match ORDER BY NOCASE; without text keys it does
    // not matter.
    if (index.fieldNumbers != fields || (anyString && index.caseInsensitive != select_.orderNoCase)) continue;
    bool same = true;
    bool opposite = true;
    for (size_t i = 0; i < fields.size(); ++i) {
      // A field's own direction wins, else the index-wide one applies. E.g. ORDER BY a DESC, b
      // DESC on an index of a ASC, b ASC is opposite throughout and is walked backward; a mix of
      // same and opposite fits neither.
      const bool descending = i < index.fieldDescending.size() ? index.fieldDescending[i] : index.descending;
      same = same && descending == orderBy_[i].descending;
      opposite = opposite && descending != orderBy_[i].descending;
    }
    if (same || opposite) return IndexWalk{slot, !same};
  }
  return std::nullopt;
}

// Returns row indices into slots_ in result order, at most RowLimit of them. Three ways are tried
// in turn: a short walk along the ORDER BY index reading only the needed rows, a full read put in
// index order, and a sort of the kept keys.
std::vector<uint32_t> SelectRunner::CollectRows() {
  TDataTable& table = *context_.Sources()[0].table;
  auto guard = table.ReadLock();
  const uint32_t count = table.Data().SlotCount();
  std::optional<IndexAnswer> answer;
  // The bitmap has count + 1 bits because slots are numbered from 1. An exact answer means the
  // indexes alone settle WHERE, so rows need no evaluating.
  if (where_) answer = AnswerFromIndexes(*where_, table, size_t{count} + 1);
  const bool decided = !where_ || (answer && answer->exact);
  const size_t limit = RowLimit();
  const std::optional<IndexWalk> walk = OrderIndex();
  // The short walk needs WHERE settled without reading rows, and a limit no greater than
  // kMostRowsAlongIndex.
  if (walk && decided && limit <= kMostRowsAlongIndex) {
    ReadRowsAlong(*walk, answer ? &answer->records : nullptr, limit);
    std::vector<uint32_t> order(slots_.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // The index order is kept only if CompareRows agrees with it; otherwise the rows read are
    // dropped and the table is read in slot order below.
    if (SettleIndexOrder(order)) {
      order.resize(std::min(order.size(), limit));
      return order;
    }
    images_ = CompactRows();
    keys_.clear();
    slots_.clear();
    blobRefs_.clear();
  }
  // With no limit, walking the whole index orders all rows without a sort; with a limit above
  // kMostRowsAlongIndex, OrderedRows' partial sort is used instead.
  const bool walkAll = walk && limit == TRecordsBitmap::npos;
  ReadRows(answer, count, decided);
  if (walkAll) {
    std::vector<uint32_t> order = AlongIndex(*walk, count);
    // The walk must reach every row read; otherwise the rows are sorted.
    if (order.size() == slots_.size() && SettleIndexOrder(order)) return order;
  }
  return OrderedRows();
}

// Reads candidate slots in ascending order and keeps the passing rows through AddRow. It stops at
// the last candidate, on cancellation, or at the limit when there is no ORDER BY.
void SelectRunner::ReadRows(const std::optional<IndexAnswer>& answer, uint32_t count, bool decided) {
  TDataTable& table = *context_.Sources()[0].table;
  const ExpressionEvaluator& evaluator = context_.Evaluator();
  const size_t limit = RowLimit();
  // Gives the next candidate slot at or after `from`, or 0 when there is none; slot 0 is never a
  // record, so 0 ends the loop.
  auto next = [&](uint32_t from) -> uint32_t {
    if (!answer) return from <= count ? from : 0;
    const size_t bit = answer->records.NextSet(from);
    return bit == TRecordsBitmap::npos ? 0 : static_cast<uint32_t>(bit);
  };
  SqlProgress progress(limits_.progress, limits_.progressSteps, count);
  std::vector<uint8_t>& record = records_[0];
  record.resize(table.Data().RecordSize());
  // Slots come in ascending order: read them in large chunks, unless the
  // indexes left so few that reading each through the record cache is less.
  // A row is looked at where the chunk holds it.
  const size_t candidates = answer ? answer->records.Count() : count;
  // E.g. 1,000 candidates among 100,000 slots: 64,000 < 100,000, so each candidate is read alone.
  const bool sparse = answer && candidates * kSparseRatio < count;
  // Room for every row that may pass, so that a million rows are not moved
  // each time the lists grow; room never reached is never touched.
  size_t expected = candidates;
  // Unordered reading stops at limit rows; ordered reading grows to at most 2 * limit + 64 rows
  // before KeepFirst cuts it back.
  if (limit != TRecordsBitmap::npos) expected = std::min(expected, orderBy_.empty() ? limit : 2 * limit + 64);
  slots_.reserve(slots_.size() + expected);
  keys_.reserve(keys_.size() + expected * orderBy_.size());
  blobRefs_.reserve(blobRefs_.size() + expected * blobColumns_.size());
  DataFileScan scan(table.Data());
  const std::vector<uint32_t> lines = LinesRead(decided);
  for (uint32_t slot = next(1); slot != 0; slot = next(slot + 1)) {
    // Without ORDER BY, any limit rows in slot order will do.
    if (orderBy_.empty() && slots_.size() >= limit) break;
    // A false from Advance ends the read with the rows found so far.
    if (!progress.Advance(slot)) break;
    if (sparse) {
      table.ReadRecord(slot, record);
      pointers_[0] = record.data();
    } else {
      pointers_[0] = scan.Slot(slot);
      // Only the parts of the slot named by LinesRead are prefetched.
      scan.Prefetch(slot + DataFileScan::kPrefetchSlots, lines);
    }
    if (SlotIsDeleted(pointers_[0])) continue;
    if (!decided && !evaluator.IsTrue(*where_, pointers_)) continue;
    AddRow(slot);
    // Trims to the best limit rows once twice as many plus 64 have gathered, keeping memory
    // bounded; e.g. TOP 10 trims from 84 rows to 10.
    if (limit != TRecordsBitmap::npos && !orderBy_.empty() && slots_.size() >= 2 * limit + 64) KeepFirst(limit);
  }
  // Later reads of the current row's values go through record's buffer, not the scan's.
  pointers_[0] = record.data();
  progress.Finish();
}

// Lists what each row is read for: WHERE when the indexes left it open, every ORDER BY key (a
// field directly, else its expression), and the stored-BLOB fields. SlotLinesRead turns these into
// the parts of the slot to prefetch.
std::vector<uint32_t> SelectRunner::LinesRead(bool decided) {
  std::vector<const ExprNode*> expressions;
  std::vector<size_t> fields;
  if (!decided) expressions.push_back(where_.get());
  for (const OrderKey& key : orderBy_) {
    const ResultColumn* column = key.column >= 0 ? &columns_[key.column] : nullptr;
    if (column == nullptr) {
      expressions.push_back(key.expression.get());
    } else if (column->direct) {
      fields.push_back(column->fieldIndex);
    } else {
      expressions.push_back(column->expression.get());
    }
  }
  for (size_t c : blobColumns_) fields.push_back(columns_[c].fieldIndex);
  return SlotLinesRead(expressions, context_.Sources()[0].table->Fields(), fields);
}

// Walks index entries from the chosen end and skips those not in `passing`. Once `limit` slots are
// held, it stops at the first key that differs from the last one taken, so ties at the edge all
// come in: with limit 2 and keys A, B, B, C it takes A, B, B. The records are then read and
// deleted ones dropped.
void SelectRunner::ReadRowsAlong(const IndexWalk& walk, const TRecordsBitmap* passing, size_t limit) {
  TDataTable& table = *context_.Sources()[0].table;
  BTree& tree = table.Indexes().Tree(walk.slot);
  const uint32_t entries = tree.Count();
  // Non-unique keys end with the record ID; the rest tells equal keys.
  const size_t keyBytes = tree.Keys().KeySize() - (table.Indexes().Definition(walk.slot).unique ? 0 : 4);
  SqlProgress progress(limits_.progress, limits_.progressSteps, limit);
  std::vector<uint8_t> last;
  std::vector<uint32_t> slots;
  for (uint32_t i = 0; i < entries; ++i) {
    // Entries are numbered from 1: forward reads i + 1, backward counts down from the last entry.
    BTree::Entry entry = tree.EntryAt(walk.backward ? entries - i : i + 1);
    if (passing != nullptr && !passing->Test(entry.recordNumber)) continue;
    entry.key.resize(keyBytes);
    if (slots.size() >= limit && entry.key != last) break;
    slots.push_back(entry.recordNumber);
    last = std::move(entry.key);
  }
  std::vector<uint8_t>& record = records_[0];
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!progress.Advance(i + 1)) break;
    table.ReadRecord(slots[i], record);
    if (!SlotIsDeleted(record.data())) AddRow(slots[i]);
  }
  progress.Finish();
}

// Maps each kept row's slot to its row index, then walks the entire index and lists the rows in
// its order. Entries for slots not kept are skipped, and the list is reversed when walking
// backward.
std::vector<uint32_t> SelectRunner::AlongIndex(const IndexWalk& walk, uint32_t count) {
  constexpr uint32_t kNone = UINT32_MAX;
  std::vector<uint32_t> rowOfSlot(size_t{count} + 1, kNone);
  for (uint32_t row = 0; row < slots_.size(); ++row) rowOfSlot[slots_[row]] = row;
  BTree& tree = context_.Sources()[0].table->Indexes().Tree(walk.slot);
  std::vector<uint32_t> order;
  order.reserve(slots_.size());
  tree.ForEachEntry(1, tree.Count(), [&](const uint8_t*, uint32_t number) {
    if (number <= count && rowOfSlot[number] != kNone) order.push_back(rowOfSlot[number]);
  });
  if (walk.backward) std::reverse(order.begin(), order.end());
  return order;
}

// Puts each run of rows with equal keys in slot order, which is the tie order RowBefore gives rows
// read by slot. It then checks that each run's last row does not compare after the next run's
// first. False means the index orders differently from CompareRows, e.g. by other text rules.
bool SelectRunner::SettleIndexOrder(std::vector<uint32_t>& order) const {
  for (size_t begin = 0; begin < order.size();) {
    size_t end = begin + 1;
    while (end < order.size() && CompareRows(order[begin], order[end]) == 0) ++end;
    std::sort(order.begin() + static_cast<std::ptrdiff_t>(begin), order.begin() + static_cast<std::ptrdiff_t>(end),
              [this](uint32_t a, uint32_t b) { return slots_[a] < slots_[b]; });
    if (end < order.size() && CompareRows(order[end - 1], order[end]) > 0) return false;
    begin = end;
  }
  return true;
}

// Appends one row at a single row index across all lists: its record copy when not read back, one
// BlobRef per stored-BLOB column, its slot and its sort keys.
void SelectRunner::AddRow(uint32_t slot) {
  TDataTable& table = *context_.Sources()[0].table;
  if (!readBack_) images_.Add(pointers_[0], table.Data().RecordSize());
  for (size_t c : blobColumns_) blobRefs_.push_back(GetBlobRef(table.Fields()[columns_[c].fieldIndex], pointers_[0]));
  slots_.push_back(slot);
  AddSortKeys();
}

void SelectRunner::AddSortKeys() {
  const TextRules& rules = context_.Evaluator().Rules();
  for (const OrderKey& key : orderBy_) {
    FieldValue value = key.column >= 0 ? ColumnValue(columns_[key.column], pointers_)
                                       : context_.Evaluator().Evaluate(*key.expression, pointers_);
    // Texts are upper-cased here for NOCASE, so every later comparison can be case-sensitive.
    if (auto* text = std::get_if<std::string>(&value); text != nullptr && select_.orderNoCase) {
      *text = rules.Upper(*text);
    }
    keys_.push_back(std::move(value));
  }
}

// Keys sit row after row, orderBy_.size() per row, so row a's i-th key is at a * width + i. A
// descending key negates the result.
int SelectRunner::CompareRows(uint32_t a, uint32_t b) const {
  const TextRules& rules = context_.Evaluator().Rules();
  const size_t width = orderBy_.size();
  for (size_t i = 0; i < width; ++i) {
    const int c = CompareSqlValues(keys_[a * width + i], keys_[b * width + i], rules, false);
    if (c != 0) return orderBy_[i].descending ? -c : c;
  }
  return 0;
}

// Equal keys fall back to the row index, which makes the order strict and keeps equal rows in read
// order.
bool SelectRunner::RowBefore(uint32_t a, uint32_t b) const {
  const int c = CompareRows(a, b);
  return c != 0 ? c < 0 : a < b;
}

// Returns the first RowLimit rows in RowBefore order, using partial_sort when fewer than all are
// kept, e.g. TOP 10 of 1,000,000 rows. Without ORDER BY, rows stay in read order.
std::vector<uint32_t> SelectRunner::OrderedRows() const {
  std::vector<uint32_t> order(slots_.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  const size_t keep = std::min(order.size(), RowLimit());
  auto sortBy = [&](auto& items, auto before) {
    if (keep < items.size()) {
      std::partial_sort(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(keep), items.end(), before);
    } else {
      std::sort(items.begin(), items.end(), before);
    }
  };
  if (std::optional<std::vector<TextSortItem>> texts = TextSortItems()) {
    // The same order as RowBefore's, without comparing values of any type.
    const bool descending = orderBy_[0].descending;
    // Null comes first, then the numbers made of leading bytes. Only when both numbers match and a
    // text is longer than kTextSortNumberBytes are the whole texts compared. Ties go by row, as in
    // RowBefore.
    sortBy(*texts, [descending](const TextSortItem& a, const TextSortItem& b) {
      int c = 0;
      if (a.null != b.null) {
        c = a.null ? -1 : 1;
      } else if (a.head != b.head) {
        c = a.head < b.head ? -1 : 1;
      } else if (a.next != b.next) {
        c = a.next < b.next ? -1 : 1;
      } else if (a.text.size() > kTextSortNumberBytes || b.text.size() > kTextSortNumberBytes) {
        c = a.text.compare(b.text);
      }
      if (descending) c = -c;
      return c != 0 ? c < 0 : a.row < b.row;
    });
    // Only the kept items are copied back into order.
    for (size_t i = 0; i < keep; ++i) order[i] = (*texts)[i].row;
  } else if (!orderBy_.empty()) {
    sortBy(order, [this](uint32_t a, uint32_t b) { return RowBefore(a, b); });
  }
  order.resize(keep);
  return order;
}

// Builds one item per row when there is a single ORDER BY key, language 0, and every key is text
// or null. Any other key value gives nullopt and the general sort.
std::optional<std::vector<SelectRunner::TextSortItem>> SelectRunner::TextSortItems() const {
  // Texts of a language without collation compare as bytes (CompareSqlValues).
  if (orderBy_.size() != 1 || context_.Evaluator().Rules().Locale().languageId != 0) return std::nullopt;
  std::vector<TextSortItem> items(keys_.size());
  for (uint32_t row = 0; row < keys_.size(); ++row) {
    const FieldValue& key = keys_[row];
    if (const auto* text = std::get_if<std::string>(&key)) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(text->data());
      // Up to the first 8 bytes form head; the rest feeds next.
      const size_t headBytes = std::min<size_t>(text->size(), 8);
      items[row] = {*text, LeadingBytesBE(bytes, headBytes), LeadingBytesBE(bytes + headBytes, text->size() - headBytes),
                    false, row};
    } else if (IsNull(key)) {
      items[row] = {{}, 0, 0, true, row};
    } else {
      return std::nullopt;
    }
  }
  return items;
}

// Keeps the best `limit` rows by RowBefore. The kept indices are sorted back to read order, so
// keys_, slots_, images_ and blobRefs_ stay aligned and ties keep their order. It needs limit
// below the row count, which the caller's 2 * limit + 64 threshold ensures.
void SelectRunner::KeepFirst(size_t limit) {
  std::vector<uint32_t> rows(slots_.size());
  for (uint32_t i = 0; i < rows.size(); ++i) rows[i] = i;
  std::nth_element(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(limit), rows.end(),
                   [this](uint32_t a, uint32_t b) { return RowBefore(a, b); });
  rows.resize(limit);
  std::sort(rows.begin(), rows.end());
  const size_t width = orderBy_.size();
  std::vector<FieldValue> keys;
  keys.reserve(rows.size() * width);
  for (uint32_t row : rows) {
    for (size_t i = 0; i < width; ++i) keys.push_back(std::move(keys_[row * width + i]));
  }
  keys_ = std::move(keys);
  std::vector<uint32_t> slots;
  slots.reserve(rows.size());
  for (uint32_t row : rows) slots.push_back(slots_[row]);
  slots_ = std::move(slots);
  if (!readBack_) images_.Keep(rows);
  const size_t blobs = blobColumns_.size();
  std::vector<BlobRef> refs;
  refs.reserve(rows.size() * blobs);
  for (uint32_t row : rows) {
    refs.insert(refs.end(), blobRefs_.begin() + row * blobs, blobRefs_.begin() + (row + 1) * blobs);
  }
  blobRefs_ = std::move(refs);
}

// A column copies stored BLOB bytes only when it is a plain field and both source and result are
// BLOBs of the same type.
bool SelectRunner::CopiesBlobAsStored(size_t c) {
  const ResultColumn& column = columns_[c];
  if (!column.direct) return false;
  const FieldDefinition& from = context_.Sources()[0].table->Fields()[column.fieldIndex];
  return from.IsBlob() && column.definition.IsBlob() && from.type == column.definition.type;
}

// Splits columns into stored BLOBs, columns converted through their values (expressions,
// auto-increment, BLOB, or a change of type or size), and raw byte runs. Runs adjacent in both
// records merge: fields of 4 bytes at source 10 and 15 and target 0 and 5 become one 10-byte run
// from 10 to 0.
SelectRunner::RowCopy SelectRunner::PlanRowCopy(const std::vector<FieldDefinition>& target) {
  RowCopy copy;
  const auto& fields = context_.Sources()[0].table->Fields();
  for (size_t c = 0; c < columns_.size(); ++c) {
    const ResultColumn& column = columns_[c];
    const FieldDefinition* from = column.direct ? &fields[column.fieldIndex] : nullptr;
    const bool same = from != nullptr && !from->IsAutoInc() && !from->IsBlob() && from->type == target[c].type &&
                      from->physicalSize == target[c].physicalSize;
    if (CopiesBlobAsStored(c)) {
      copy.blobs.push_back(c);
      continue;
    }
    if (!same) {
      copy.converted.push_back(c);
      continue;
    }
    // A field slot is its null flag and its bytes.
    const ByteRun run{from->offset, target[c].offset, uint32_t{from->physicalSize} + 1};
    ByteRun* last = copy.runs.empty() ? nullptr : &copy.runs.back();
    if (last != nullptr && last->from + last->length == run.from && last->to + last->length == run.to) {
      last->length += run.length;
    } else {
      copy.runs.push_back(run);
    }
  }
  return copy;
}

// Returns the stored BLOB values tagged with place i * width + k, in place order; references with
// no first block are left out.
std::vector<SelectRunner::ReadBlob> SelectRunner::ReadBackBlobs(const std::vector<uint32_t>& order) {
  const size_t width = blobColumns_.size();
  if (width == 0) return {};
  // Read in result order, each value would wait on its own part of the
  // BLOB file; in the order of their first blocks they come in long runs.
  struct Stored {
    BlobRef ref;
    uint32_t place;
  };
  std::vector<Stored> stored;
  for (uint32_t i = 0; i < order.size(); ++i) {
    for (size_t k = 0; k < width; ++k) {
      const BlobRef& ref = blobRefs_[order[i] * width + k];
      if (ref.firstBlock != 0) stored.push_back({ref, static_cast<uint32_t>(i * width + k)});
    }
  }
  // `stored` is in place order already: only the reading goes by block.
  std::vector<uint32_t> byBlock(stored.size());
  std::iota(byBlock.begin(), byBlock.end(), 0u);
  // Reads go in first-block order, but each value lands at its own index, keeping the result in
  // place order for StreamInto's single pass.
  std::sort(byBlock.begin(), byBlock.end(),
            [&](uint32_t a, uint32_t b) { return stored[a].ref.firstBlock < stored[b].ref.firstBlock; });
  BlobFile& blobs = *context_.Sources()[0].table->Blobs();
  std::vector<ReadBlob> values(stored.size());
  for (uint32_t i : byBlock) {
    values[i] = {stored[i].place, blobs.ReadValue(stored[i].ref.firstBlock, stored[i].ref.signature)};
  }
  return values;
}

// Gives an empty handler when no save progress is asked for; otherwise a handler that reports and
// always goes on.
SqlProgressHandler SelectRunner::SaveHandler() const {
  if (!limits_.saveProgress) return {};
  return [report = limits_.saveProgress](int percent) {
    report(percent);
    return true;
  };
}

}  // namespace vesk
