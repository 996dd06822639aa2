#include "engine/sql/SqlSelectRunner.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "engine/core/IndexedFilter.h"
#include "engine/core/TextUtil.h"
#include "engine/files/RecordCodec.h"
#include "engine/sql/SqlCompactRows.h"
#include "engine/sql/SqlParser.h"
#include "engine/sql/SqlResultTable.h"

namespace vesk {

int CompareSqlValues(const FieldValue& a, const FieldValue& b, const TextRules& rules, bool ignoreCase) {
  if (IsNull(a) || IsNull(b)) return IsNull(a) == IsNull(b) ? 0 : (IsNull(a) ? -1 : 1);
  auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  const auto* textA = std::get_if<std::string>(&a);
  const auto* textB = std::get_if<std::string>(&b);
  if (textA != nullptr && textB != nullptr) return rules.Compare(*textA, *textB, ignoreCase);
  auto numeric = [](const FieldValue& v) {
    return std::holds_alternative<int64_t>(v) || std::holds_alternative<double>(v) || std::holds_alternative<Bcd>(v);
  };
  if (numeric(a) && numeric(b)) {
    if (std::holds_alternative<int64_t>(a) && std::holds_alternative<int64_t>(b)) {
      return sign(std::get<int64_t>(a), std::get<int64_t>(b));
    }
    return sign(NumberAsDouble(a), NumberAsDouble(b));
  }
  if (a.index() != b.index()) return sign(a.index(), b.index());
  if (const auto* x = std::get_if<bool>(&a)) return sign(*x, std::get<bool>(b));
  if (const auto* x = std::get_if<Date>(&a)) return sign(x->day, std::get<Date>(b).day);
  if (const auto* x = std::get_if<Time>(&a)) return sign(x->ms, std::get<Time>(b).ms);
  if (const auto* x = std::get_if<Timestamp>(&a)) return sign(x->ms, std::get<Timestamp>(b).ms);
  if (const auto* x = std::get_if<Bytes>(&a)) return sign(*x, std::get<Bytes>(b));
  return 0;
}

namespace {

constexpr uint8_t kComputedStringSize = 250;  // the largest string field
// Up to this TOP a result along an index reads only its own rows, one index
// look-up each; beyond it reading the table in slot order is cheaper.
constexpr size_t kMostRowsAlongIndex = 2000;

struct ResultColumn {
  std::string name;
  ExprPtr expression;   // computed column
  uint16_t source = 0;  // direct column
  size_t fieldIndex = 0;
  bool direct = false;
  FieldDefinition definition;
};

struct OrderKey {
  int column = -1;  // a result column, or
  ExprPtr expression;
  bool descending = false;
};

struct Accumulator {
  int64_t count = 0;
  double sum = 0;
  FieldValue least;
  FieldValue greatest;
};

struct Group {
  std::vector<std::vector<uint8_t>> records;  // the group's first row
  std::vector<Accumulator> accumulators;      // one per aggregate node
};

void CollectAggregates(const ExprNode& node, std::vector<const ExprNode*>& found) {
  if (node.kind == ExprKind::kAggregate) {
    found.push_back(&node);
    return;
  }
  if (node.left) CollectAggregates(*node.left, found);
  if (node.right) CollectAggregates(*node.right, found);
  for (const ExprPtr& arg : node.args) CollectAggregates(*arg, found);
}

bool IsPlainName(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '.' || c >= 0x80;
  });
}

// A WHERE-like clause's column errors name the clause the way ORDER BY and
// GROUP BY report them.
ExprPtr BindItem(const SqlContext& context, const SqlExpression& expression, const std::string& clause,
                 bool aggregates) {
  if (IsPlainName(expression.text)) {
    const auto dot = expression.text.find('.');
    const std::string table = dot == std::string::npos ? std::string() : expression.text.substr(0, dot);
    const std::string name = dot == std::string::npos ? expression.text : expression.text.substr(dot + 1);
    if (!context.Resolve(table, name)) {
      ThrowSqlError("Invalid column name '" + name + "'" +
                    (table.empty() ? std::string() : " or table correlation name '" + table + "'") + " specified in " +
                    clause);
    }
  }
  return context.Bind(expression, clause, aggregates);
}

class SelectRunner {
 public:
  SelectRunner(const std::shared_ptr<TDataDirectory>& database, const SqlSelect& select,
               const std::vector<FieldValue>& parameters, const SqlLimits& limits)
      : select_(select), context_(database, parameters), limits_(limits) {}

  // Opens the sources and binds every clause.
  void Prepare() {
    OpenSources();
    BindColumns();
    BindClauses();
    records_.resize(context_.Sources().size());
    for (size_t i = 0; i < records_.size(); ++i) {
      records_[i].assign(context_.Sources()[i].cursor->RecordSize(), 0);
    }
    pointers_.resize(records_.size());
    RefreshPointers();
  }

  SqlResultSet Run() {
    Prepare();
    SetUpProbes();
    {
      TDataTable& first = *context_.Sources()[order_[0]].table;
      SqlProgress progress(limits_.progress, limits_.progressSteps, first.Data().SlotCount());
      progress_ = &progress;
      Enumerate(0);
      progress.Finish();
      progress_ = nullptr;
    }
    if (grouped_) FinishGroups();
    SqlResultSet result;
    for (const ResultColumn& column : columns_) result.fields.push_back(column.definition);
    if (select_.distinct) RemoveDuplicates();
    SortRows();
    if (grouped_) ApplyRunningSums();
    size_t limit = rows_.size();
    if (select_.top) limit = std::min<size_t>(limit, static_cast<size_t>(*select_.top));
    result.rows.reserve(limit);
    for (size_t i = 0; i < limit; ++i) result.rows.push_back(std::move(rows_[i].values));
    return result;
  }

  // One table, no grouping, no DISTINCT: the rows need not become values.
  bool Streams() const { return order_.size() == 1 && !grouped_ && !select_.distinct; }

  // The streamed form of Run followed by WriteResultTable: the table's
  // slots are read once (only those the WHERE's index answer leaves), each
  // passing row kept as a compact image with its sort keys; the positions
  // are sorted (only the first TOP / MaxRowCount of them, and no more rows
  // than twice that are kept while reading), and the rows go straight into
  // the result table, direct columns copied byte for byte.
  int64_t StreamInto(const std::string& name, const ResultPlacement& place) {
    const std::vector<uint32_t> order = CollectRows();
    std::vector<FieldDefinition> fields;
    for (const ResultColumn& column : columns_) fields.push_back(column.definition);
    auto directory = place(order.size() * EstimatedRecordBytes(fields));
    ResultTableWriter writer(*directory, name, fields);
    const std::vector<int> copies = ByteCopies(writer.Fields());
    SqlProgress saving(SaveHandler(), limits_.progressSteps, order.size());
    std::vector<uint8_t>& record = records_[0];
    const auto& sourceFields = context_.Sources()[0].table->Fields();
    for (size_t i = 0; i < order.size(); ++i) {
      images_.Expand(order[i], record.data(), record.size());
      std::vector<uint8_t>& row = writer.NewRow();
      for (size_t c = 0; c < columns_.size(); ++c) {
        if (copies[c] >= 0) {
          const FieldDefinition& from = sourceFields[columns_[c].fieldIndex];
          std::memcpy(row.data() + writer.Fields()[c].offset, record.data() + from.offset,
                      size_t{from.physicalSize} + 1);
        } else {
          writer.Put(c, ColumnValue(columns_[c], pointers_));
        }
      }
      writer.AppendRow();
      saving.Advance(i + 1);
    }
    writer.Finish();
    saving.Finish();
    return static_cast<int64_t>(order.size());
  }

 private:
  // How many rows the result keeps: TOP and MaxRowCount; npos for all.
  size_t RowLimit() const {
    size_t limit = TRecordsBitmap::npos;
    if (select_.top) limit = static_cast<size_t>(std::max<int64_t>(*select_.top, 0));
    if (limits_.maxRowCount >= 0) limit = std::min(limit, static_cast<size_t>(limits_.maxRowCount));
    return limit;
  }

  // An index whose key is exactly the ORDER BY columns (with the case rule
  // of a live result), walked forwards when its directions are the ORDER
  // BY's, backwards when they are all the opposite ones.
  struct IndexWalk {
    int slot = -1;
    bool backward = false;
  };
  std::optional<IndexWalk> OrderIndex() {
    if (orderBy_.empty()) return std::nullopt;
    TDataTable& table = *context_.Sources()[0].table;
    std::vector<uint16_t> fields;
    bool anyString = false;
    for (const OrderKey& key : orderBy_) {
      if (key.column < 0 || !columns_[key.column].direct) return std::nullopt;
      const FieldDefinition& field = table.Fields()[columns_[key.column].fieldIndex];
      if (field.IsBlob()) return std::nullopt;
      fields.push_back(static_cast<uint16_t>(columns_[key.column].fieldIndex + 1));
      anyString = anyString || field.type == kTypeString;
    }
    for (int slot : table.KeyedSlots()) {
      const IndexDefinition& index = table.Indexes().Definition(slot);
      if (index.fieldNumbers != fields || (anyString && index.caseInsensitive != select_.orderNoCase)) continue;
      bool same = true;
      bool opposite = true;
      for (size_t i = 0; i < fields.size(); ++i) {
        const bool descending = i < index.fieldDescending.size() ? index.fieldDescending[i] : index.descending;
        same = same && descending == orderBy_[i].descending;
        opposite = opposite && descending != orderBy_[i].descending;
      }
      if (same || opposite) return IndexWalk{slot, !same};
    }
    return std::nullopt;
  }

  // Reads the passing rows and returns them in result order. With an index
  // in ORDER BY order the rows come in its order instead of being sorted;
  // under TOP (and no condition left to evaluate) only the first rows along
  // the index are read at all.
  std::vector<uint32_t> CollectRows() {
    TDataTable& table = *context_.Sources()[0].table;
    auto guard = table.ReadLock();
    const uint32_t count = table.Data().SlotCount();
    std::optional<IndexAnswer> answer;
    if (where_) answer = AnswerFromIndexes(*where_, table, size_t{count} + 1);
    const bool decided = !where_ || (answer && answer->exact);
    const size_t limit = RowLimit();
    const std::optional<IndexWalk> walk = OrderIndex();
    if (walk && decided && limit <= kMostRowsAlongIndex) {
      ReadRowsAlong(*walk, answer ? &answer->records : nullptr, limit);
      std::vector<uint32_t> order(images_.Count());
      for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
      if (SettleIndexOrder(order)) {
        order.resize(std::min(order.size(), limit));
        return order;
      }
      images_ = CompactRows();
      keys_.clear();
      slots_.clear();
    }
    const bool walkAll = walk && limit == TRecordsBitmap::npos;
    ReadRows(answer, count, decided);
    if (walkAll) {
      std::vector<uint32_t> order = AlongIndex(*walk, count);
      if (order.size() == images_.Count() && SettleIndexOrder(order)) return order;
    }
    return OrderedRows();
  }

  void ReadRows(const std::optional<IndexAnswer>& answer, uint32_t count, bool decided) {
    TDataTable& table = *context_.Sources()[0].table;
    const ExpressionEvaluator& evaluator = context_.Evaluator();
    const size_t limit = RowLimit();
    auto next = [&](uint32_t from) -> uint32_t {
      if (!answer) return from <= count ? from : 0;
      const size_t bit = answer->records.NextSet(from);
      return bit == TRecordsBitmap::npos ? 0 : static_cast<uint32_t>(bit);
    };
    SqlProgress progress(limits_.progress, limits_.progressSteps, count);
    std::vector<uint8_t>& record = records_[0];
    for (uint32_t slot = next(1); slot != 0; slot = next(slot + 1)) {
      if (orderBy_.empty() && images_.Count() >= limit) break;
      if (!progress.Advance(slot)) break;
      table.ReadRecord(slot, record);
      if (SlotIsDeleted(record.data())) continue;
      if (!decided && !evaluator.IsTrue(*where_, pointers_)) continue;
      AddRow(slot);
      if (limit != TRecordsBitmap::npos && !orderBy_.empty() && images_.Count() >= 2 * limit + 64) KeepFirst(limit);
    }
    progress.Finish();
  }

  // Reads the first `limit` rows along the index that are in `passing` (all
  // when null), and the rows after them with the same key.
  void ReadRowsAlong(const IndexWalk& walk, const TRecordsBitmap* passing, size_t limit) {
    TDataTable& table = *context_.Sources()[0].table;
    IndexTree& tree = table.Indexes().Tree(walk.slot);
    const uint32_t entries = tree.Count();
    // Non-unique keys end with the record ID; the rest tells equal keys.
    const size_t keyBytes = tree.Keys().KeySize() - (table.Indexes().Definition(walk.slot).unique ? 0 : 4);
    SqlProgress progress(limits_.progress, limits_.progressSteps, limit);
    std::vector<uint8_t> key;
    std::vector<uint8_t> last;
    std::vector<uint32_t> slots;
    for (uint32_t i = 0; i < entries; ++i) {
      uint32_t number = 0;
      tree.EntryAt(walk.backward ? entries - i : i + 1, key, number);
      if (passing != nullptr && !passing->Test(number)) continue;
      key.resize(keyBytes);
      if (slots.size() >= limit && key != last) break;
      slots.push_back(number);
      last = key;
    }
    std::vector<uint8_t>& record = records_[0];
    for (size_t i = 0; i < slots.size(); ++i) {
      if (!progress.Advance(i + 1)) break;
      table.ReadRecord(slots[i], record);
      if (!SlotIsDeleted(record.data())) AddRow(slots[i]);
    }
    progress.Finish();
  }

  // The rows read (all of the table's passing rows) in the index's order.
  std::vector<uint32_t> AlongIndex(const IndexWalk& walk, uint32_t count) {
    constexpr uint32_t kNone = UINT32_MAX;
    std::vector<uint32_t> rowOfSlot(size_t{count} + 1, kNone);
    for (uint32_t row = 0; row < slots_.size(); ++row) rowOfSlot[slots_[row]] = row;
    IndexTree& tree = context_.Sources()[0].table->Indexes().Tree(walk.slot);
    std::vector<uint32_t> order;
    order.reserve(images_.Count());
    tree.ForEachEntry(1, tree.Count(), [&](const uint8_t*, uint32_t number) {
      if (number <= count && rowOfSlot[number] != kNone) order.push_back(rowOfSlot[number]);
    });
    if (walk.backward) std::reverse(order.begin(), order.end());
    return order;
  }

  // Puts the rows of equal keys in slot order, as the sort keeps them, and
  // checks that the sequence is in ORDER BY order: an index may order a few
  // values otherwise than the comparison does (false then).
  bool SettleIndexOrder(std::vector<uint32_t>& order) const {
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

  // Keeps the current record (from `slot`) with its sort keys.
  void AddRow(uint32_t slot) {
    images_.Add(records_[0].data(), records_[0].size());
    slots_.push_back(slot);
    AddSortKeys();
  }

  // The ORDER BY values of the current row, texts upper-cased once under
  // NOCASE (comparing them as they are then gives the case-blind order).
  void AddSortKeys() {
    const TextRules& rules = context_.Evaluator().Rules();
    for (const OrderKey& key : orderBy_) {
      FieldValue value = key.column >= 0 ? ColumnValue(columns_[key.column], pointers_)
                                         : context_.Evaluator().Evaluate(*key.expression, pointers_);
      if (auto* text = std::get_if<std::string>(&value); text != nullptr && select_.orderNoCase) {
        *text = rules.Upper(*text);
      }
      keys_.push_back(std::move(value));
    }
  }

  // Three-way order of two rows by their sort keys.
  int CompareRows(uint32_t a, uint32_t b) const {
    const TextRules& rules = context_.Evaluator().Rules();
    const size_t width = orderBy_.size();
    for (size_t i = 0; i < width; ++i) {
      const int c = CompareSqlValues(keys_[a * width + i], keys_[b * width + i], rules, false);
      if (c != 0) return orderBy_[i].descending ? -c : c;
    }
    return 0;
  }
  // Ties keep the order the rows were read in, as a stable sort would.
  bool RowBefore(uint32_t a, uint32_t b) const {
    const int c = CompareRows(a, b);
    return c != 0 ? c < 0 : a < b;
  }

  // The rows in result order, at most RowLimit of them.
  std::vector<uint32_t> OrderedRows() const {
    std::vector<uint32_t> order(images_.Count());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    const size_t keep = std::min(order.size(), RowLimit());
    auto before = [this](uint32_t a, uint32_t b) { return RowBefore(a, b); };
    if (!orderBy_.empty()) {
      if (keep < order.size()) {
        std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(keep), order.end(), before);
      } else {
        std::sort(order.begin(), order.end(), before);
      }
    }
    order.resize(keep);
    return order;
  }

  // Drops every row but the first `limit` in result order.
  void KeepFirst(size_t limit) {
    std::vector<uint32_t> rows(images_.Count());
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
    images_.Keep(rows);
  }

  // For each result column, whether its bytes can be copied from the source
  // record (>= 0) or its value must be converted (-1).
  std::vector<int> ByteCopies(const std::vector<FieldDefinition>& target) {
    std::vector<int> copies;
    const auto& fields = context_.Sources()[0].table->Fields();
    for (size_t c = 0; c < columns_.size(); ++c) {
      const ResultColumn& column = columns_[c];
      const FieldDefinition* from = column.direct ? &fields[column.fieldIndex] : nullptr;
      const bool same = from != nullptr && !from->IsAutoInc() && !from->IsBlob() && from->type == target[c].type &&
                        from->physicalSize == target[c].physicalSize;
      copies.push_back(same ? static_cast<int>(c) : -1);
    }
    return copies;
  }

  SqlProgressHandler SaveHandler() const {
    if (!limits_.saveProgress) return {};
    return [report = limits_.saveProgress](int percent) {
      report(percent);
      return true;
    };
  }

 public:
 private:
  struct Row {
    std::vector<FieldValue> values;
    std::vector<FieldValue> keys;
    size_t group = 0;  // of a grouped result
  };

  void OpenSources() {
    context_.AddSource(select_.from, true);
    order_.push_back(0);
    for (size_t i = 0; i < select_.joins.size(); ++i) {
      const SqlJoin& join = select_.joins[i];
      context_.AddSource(join.table, true);
      order_.push_back(static_cast<uint16_t>(i + 1));
      if (join.kind == SqlJoinKind::kRight && i != 0) {
        ThrowSqlError("RIGHT OUTER joins are supported only between the first two tables");
      }
    }
    if (!select_.joins.empty() && select_.joins[0].kind == SqlJoinKind::kRight) std::swap(order_[0], order_[1]);
  }

  void BindColumns() {
    auto& sources = context_.Sources();
    auto addDirect = [&](uint16_t source, size_t index, const std::string& alias) {
      ResultColumn column;
      column.direct = true;
      column.source = source;
      column.fieldIndex = index;
      column.definition = sources[source].table->Fields()[index];
      column.name = alias.empty() ? column.definition.name : alias;
      columns_.push_back(std::move(column));
    };
    for (const SqlResultColumn& item : select_.columns) {
      if (item.allColumns) {
        bool found = false;
        for (size_t s = 0; s < sources.size(); ++s) {
          if (!item.table.empty() && !EqualsNoCase(item.table, sources[s].name.alias) &&
              !EqualsNoCase(item.table, sources[s].name.name)) {
            continue;
          }
          found = true;
          for (size_t f = 0; f < sources[s].table->Fields().size(); ++f) addDirect(static_cast<uint16_t>(s), f, {});
        }
        if (!found) ThrowSqlError("Invalid table correlation name '" + item.table + "' specified in SELECT clause");
        continue;
      }
      ExprPtr node = context_.Bind(item.expression, "SELECT clause", true);
      if (node->kind == ExprKind::kColumn && !item.expression.hasAggregate) {
        addDirect(node->source, node->field - 1u, item.alias);
        continue;
      }
      ResultColumn column;
      column.name = !item.alias.empty()                  ? item.alias
                    : node->kind == ExprKind::kAggregate ? AggregateName(node->code)
                                                         : std::string("EXPR");
      column.definition.type = node->type == kTypeNull ? static_cast<uint8_t>(kTypeString) : node->type;
      if (column.definition.type == kTypeString) column.definition.size = kComputedStringSize;
      if (column.definition.type == kTypeBcd) column.definition.decimals = 4;
      column.expression = std::move(node);
      columns_.push_back(std::move(column));
    }
    // Result tables take plain copies: no auto-increment, checks or defaults.
    std::set<std::string> names;
    for (size_t i = 0; i < columns_.size(); ++i) {
      FieldDefinition& definition = columns_[i].definition;
      if (definition.IsAutoInc()) definition.subtype = kSubtypeNone;
      definition.required = false;
      definition.minValue.clear();
      definition.maxValue.clear();
      definition.defaultValue.clear();
      definition.description.clear();
      definition.charCase = kCaseUnchanged;
      definition.number = static_cast<uint16_t>(i + 1);
      std::string name = columns_[i].name;
      for (int n = 1; names.count(Upper(name)) != 0; ++n) name = columns_[i].name + "_" + std::to_string(n);
      names.insert(Upper(name));
      definition.name = name;
    }
  }

  static std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }
  static std::string AggregateName(uint16_t code) {
    switch (code) {
      case kAggCount: return "COUNT";
      case kAggSum: return "SUM";
      case kAggAvg: return "AVG";
      case kAggMin: return "MIN";
      case kAggMax: return "MAX";
      default: return "RUNSUM";
    }
  }

  // A GROUP BY or ORDER BY item: a result column by number or name, else an expression.
  int ResultColumnOf(const SqlOrderItem& item, const std::string& clause) const {
    if (item.columnNumber > 0) {
      if (static_cast<size_t>(item.columnNumber) > columns_.size()) {
        ThrowSqlError("Invalid column number " + std::to_string(item.columnNumber) + " specified in " + clause);
      }
      return item.columnNumber - 1;
    }
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (EqualsNoCase(columns_[i].definition.name, item.expression.text)) return static_cast<int>(i);
    }
    return -1;
  }

  void BindClauses() {
    joinConditions_.resize(context_.Sources().size());
    for (size_t i = 0; i < select_.joins.size(); ++i) {
      if (select_.joins[i].condition.empty()) continue;
      joinConditions_[i + 1] = context_.Bind(select_.joins[i].condition, "WHERE or JOIN clause", false);
    }
    if (!select_.where.empty()) where_ = context_.Bind(select_.where, "WHERE or JOIN clause", false);
    for (const SqlOrderItem& item : select_.groupBy) {
      OrderKey key;
      key.column = ResultColumnOf(item, "GROUP BY clause");
      if (key.column < 0) key.expression = BindItem(context_, item.expression, "GROUP BY clause", false);
      groupBy_.push_back(std::move(key));
    }
    if (!select_.having.empty()) having_ = context_.Bind(select_.having, "HAVING clause", true);
    for (const SqlOrderItem& item : select_.orderBy) {
      OrderKey key;
      key.descending = item.descending;
      key.column = ResultColumnOf(item, "ORDER BY clause");
      if (key.column < 0) key.expression = BindItem(context_, item.expression, "ORDER BY clause", true);
      orderBy_.push_back(std::move(key));
    }
    for (const ResultColumn& column : columns_) {
      if (column.expression) CollectAggregates(*column.expression, aggregates_);
    }
    if (having_) CollectAggregates(*having_, aggregates_);
    for (const OrderKey& key : orderBy_) {
      if (key.expression) CollectAggregates(*key.expression, aggregates_);
    }
    grouped_ = !groupBy_.empty() || !aggregates_.empty();
  }

  void RefreshPointers() {
    for (size_t i = 0; i < records_.size(); ++i) pointers_[i] = records_[i].data();
  }

  struct Probe {
    int slot = -1;
    const ExprNode* outerSide = nullptr;  // the key's value, from an earlier table
  };

  // A joined table is read through an index when a condition part holds
  // `column = earlier column` and an ascending index starts with the
  // column; the range of equal keys is then a superset of the matches (a
  // case-insensitive index finds more), and the conditions still decide.
  // The parts looked at are the table's ON condition, and with inner joins
  // only every ON and WHERE part, whose tables are then also put in an
  // order that lets the indexes be used.
  void SetUpProbes() {
    levelConditions_.assign(order_.size(), {});
    probes_.assign(order_.size(), Probe{});
    const bool innerOnly = std::all_of(select_.joins.begin(), select_.joins.end(), [](const SqlJoin& join) {
      return join.kind == SqlJoinKind::kInner || join.kind == SqlJoinKind::kComma;
    });
    std::vector<const ExprNode*> parts;  // where probes may come from, with inner joins
    if (innerOnly && !select_.noJoinOptimize && order_.size() > 1) {
      for (const ExprPtr& condition : joinConditions_) {
        if (condition) CollectConjuncts(*condition, parts);
      }
      const size_t onParts = parts.size();
      if (where_) CollectConjuncts(*where_, parts);
      OrderJoins(parts);
      for (size_t i = 0; i < onParts; ++i) levelConditions_[LevelOf(*parts[i])].push_back(parts[i]);
    } else {
      for (size_t level = 0; level < order_.size(); ++level) {
        if (joinConditions_[level]) levelConditions_[level].push_back(joinConditions_[level].get());
      }
    }
    if (select_.noJoinOptimize) return;
    for (size_t level = 1; level < order_.size(); ++level) {
      std::vector<const ExprNode*> own;
      for (const ExprNode* condition : levelConditions_[level]) CollectConjuncts(*condition, own);
      if (std::optional<Probe> probe = ProbeFor(order_[level], innerOnly ? parts : own, level)) {
        probes_[level] = *probe;
        context_.Sources()[order_[level]].cursor->SetIndexSlot(probe->slot);
      }
    }
  }

  // Inner joins give the same rows in any order: after the first table, each
  // next one is the first remaining (as written) that an index reaches from
  // the tables before it, or else the first remaining.
  void OrderJoins(const std::vector<const ExprNode*>& parts) {
    std::vector<uint16_t> remaining(order_.begin() + 1, order_.end());
    std::sort(remaining.begin(), remaining.end());
    order_.resize(1);
    while (!remaining.empty()) {
      auto next = std::find_if(remaining.begin(), remaining.end(),
                               [&](uint16_t source) { return ProbeFor(source, parts, order_.size()).has_value(); });
      if (next == remaining.end()) next = remaining.begin();
      order_.push_back(*next);
      remaining.erase(next);
    }
  }

  // The index read of `source` at `level` that one of `parts` allows.
  std::optional<Probe> ProbeFor(uint16_t source, const std::vector<const ExprNode*>& parts, size_t level) {
    for (const ExprNode* node : parts) {
      if (node->kind != ExprKind::kBinary || node->code != kOpEqual || !node->left->IsColumn() ||
          !node->right->IsColumn() || node->left->type != node->right->type) {
        continue;
      }
      for (const auto& [mine, other] :
           {std::pair{node->left.get(), node->right.get()}, std::pair{node->right.get(), node->left.get()}}) {
        if (mine->source != source || !ReadBefore(other->source, level)) continue;
        if (int slot = IndexStartingWith(*context_.Sources()[source].table, mine->field); slot >= 0) {
          return Probe{slot, other};
        }
      }
    }
    return std::nullopt;
  }

  // The first loop level at which every table a condition part names is read.
  size_t LevelOf(const ExprNode& node) const {
    size_t level = 0;
    if (node.IsColumn()) {
      level = static_cast<size_t>(std::find(order_.begin(), order_.end(), node.source) - order_.begin());
    }
    for (const ExprNode* child : {node.left.get(), node.right.get()}) {
      if (child != nullptr) level = std::max(level, LevelOf(*child));
    }
    for (const ExprPtr& arg : node.args) level = std::max(level, LevelOf(*arg));
    return level;
  }

  static void CollectConjuncts(const ExprNode& node, std::vector<const ExprNode*>& out) {
    if (node.kind == ExprKind::kBinary && node.code == kOpAnd) {
      CollectConjuncts(*node.left, out);
      CollectConjuncts(*node.right, out);
      return;
    }
    out.push_back(&node);
  }
  bool ReadBefore(uint16_t source, size_t level) const {
    return std::find(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(level), source) !=
           order_.begin() + static_cast<std::ptrdiff_t>(level);
  }
  static int IndexStartingWith(TDataTable& table, uint16_t field) {
    for (int slot : table.KeyedSlots()) {
      const IndexDefinition& index = table.Indexes().Definition(slot);
      const bool ascending = !index.descending && std::none_of(index.fieldDescending.begin(),
                                                               index.fieldDescending.end(), [](bool d) { return d; });
      if (ascending && !index.fieldNumbers.empty() && index.fieldNumbers[0] == field) return slot;
    }
    return -1;
  }

  // Nested loops over the sources in join order.
  void Enumerate(size_t level) {
    const ExpressionEvaluator& evaluator = context_.Evaluator();
    if (level == order_.size()) {
      if (where_ && !evaluator.IsTrue(*where_, pointers_)) return;
      Emit();
      return;
    }
    if (progress_ != nullptr && progress_->Stopped()) return;
    const uint16_t source = order_[level];
    TDataCursor& cursor = *context_.Sources()[source].cursor;
    const std::vector<const ExprNode*>& conditions = levelConditions_[level];
    if (const Probe& probe = probes_[level]; probe.outerSide != nullptr) {
      FieldValue key = evaluator.Evaluate(*probe.outerSide, pointers_);
      if (IsNull(key)) {
        cursor.CancelRange();
      } else {
        cursor.SetRange({key}, {key});
      }
    }
    // A RIGHT join, its two tables swapped, reads like a LEFT one.
    const bool outer = level > 0 && (select_.joins[level - 1].kind == SqlJoinKind::kLeft ||
                                     select_.joins[level - 1].kind == SqlJoinKind::kRight);
    bool matched = false;
    cursor.SetToBegin();
    while (cursor.MoveNext()) {
      // The first table is read in slot order: its slot number tells how far the query got.
      if (level == 0 && progress_ != nullptr && !progress_->Advance(cursor.CurrentRecordNumber())) return;
      if (!cursor.GetCurrent(records_[source])) continue;
      pointers_[source] = records_[source].data();
      if (std::any_of(conditions.begin(), conditions.end(),
                      [&](const ExprNode* condition) { return !evaluator.IsTrue(*condition, pointers_); })) {
        continue;
      }
      matched = true;
      Enumerate(level + 1);
    }
    if (outer && !matched) {
      records_[source].assign(cursor.RecordSize(), 0);
      pointers_[source] = records_[source].data();
      Enumerate(level + 1);
    }
  }

  FieldValue ColumnValue(const ResultColumn& column, std::span<const uint8_t* const> records) {
    if (!column.direct) return context_.Evaluator().Evaluate(*column.expression, records);
    auto& source = context_.Sources()[column.source];
    const FieldDefinition& field = source.table->Fields()[column.fieldIndex];
    if (!field.IsBlob()) return source.cursor->GetField(records_[column.source], column.fieldIndex);
    std::vector<uint8_t> value = source.table->ReadBlob(field, records[column.source]);
    if (value.empty()) return std::monostate{};
    if (field.subtype == kSubtypeMemo || field.subtype == kSubtypeFormattedMemo) {
      return std::string(value.begin(), value.end());
    }
    return Bytes(std::move(value));
  }

  Row MakeRow(std::span<const uint8_t* const> records) {
    Row row;
    for (const ResultColumn& column : columns_) row.values.push_back(ColumnValue(column, records));
    for (const OrderKey& key : orderBy_) {
      row.keys.push_back(key.column >= 0 ? row.values[key.column]
                                         : context_.Evaluator().Evaluate(*key.expression, records));
    }
    return row;
  }

  void Emit() {
    const std::vector<const uint8_t*>& records = pointers_;
    if (!grouped_) {
      rows_.push_back(MakeRow(records));
      return;
    }
    std::vector<FieldValue> key;
    for (const OrderKey& item : groupBy_) {
      if (item.column >= 0) {
        const ResultColumn& column = columns_[item.column];
        key.push_back(ColumnValue(column, records));
      } else {
        key.push_back(context_.Evaluator().Evaluate(*item.expression, records));
      }
    }
    auto [entry, added] = groupIndex_.try_emplace(std::move(key), groups_.size());
    if (added) {
      Group group;
      group.records = records_;
      group.accumulators.resize(aggregates_.size());
      groups_.push_back(std::move(group));
    }
    Group& group = groups_[entry->second];
    const ExpressionEvaluator& evaluator = context_.Evaluator();
    for (size_t i = 0; i < aggregates_.size(); ++i) {
      const ExprNode& node = *aggregates_[i];
      Accumulator& accumulator = group.accumulators[i];
      if (node.args.empty() || node.args[0]->kind == ExprKind::kAllColumns) {
        ++accumulator.count;
        continue;
      }
      FieldValue value = evaluator.Evaluate(*node.args[0], records);
      if (IsNull(value)) continue;
      ++accumulator.count;
      if (node.code == kAggSum || node.code == kAggAvg || node.code == kAggRunSum) {
        accumulator.sum += NumberAsDouble(value);
      }
      const TextRules& rules = evaluator.Rules();
      if (IsNull(accumulator.least) || CompareSqlValues(value, accumulator.least, rules, false) < 0) {
        accumulator.least = value;
      }
      if (IsNull(accumulator.greatest) || CompareSqlValues(value, accumulator.greatest, rules, false) > 0) {
        accumulator.greatest = value;
      }
    }
  }

  FieldValue AggregateValue(const ExprNode& node, const Accumulator& accumulator) const {
    switch (node.code) {
      case kAggCount: return accumulator.count;
      case kAggMin: return accumulator.least;
      case kAggMax: return accumulator.greatest;
      case kAggAvg:
        if (accumulator.count == 0) return std::monostate{};
        return NumberOfType(accumulator.sum / static_cast<double>(accumulator.count), node.type);
      default:
        if (accumulator.count == 0) return std::monostate{};
        return NumberOfType(accumulator.sum, node.type);
    }
  }

  void FinishGroups() {
    // Aggregates without GROUP BY make one group even over no rows.
    if (groups_.empty() && groupBy_.empty()) {
      Group group;
      group.records = records_;
      for (auto& record : group.records) std::fill(record.begin(), record.end(), 0);
      group.accumulators.resize(aggregates_.size());
      groups_.push_back(std::move(group));
    }
    for (size_t g = 0; g < groups_.size(); ++g) {
      const Group& group = groups_[g];
      auto& values = context_.Aggregates();
      values.clear();
      for (size_t i = 0; i < aggregates_.size(); ++i)
        values[aggregates_[i]] = AggregateValue(*aggregates_[i], group.accumulators[i]);
      records_ = group.records;
      RefreshPointers();
      if (having_ && !context_.Evaluator().IsTrue(*having_, pointers_)) continue;
      rows_.push_back(MakeRow(pointers_));
      rows_.back().group = g;
    }
  }

  // RUNSUM is the sum of its argument over the rows of the result up to and
  // including this one (with GROUP BY: over this group and the groups before
  // it), in the result's order. The groups' own sums are known only once the
  // rows are ordered, so the columns holding a RUNSUM are evaluated again.
  void ApplyRunningSums() {
    std::vector<size_t> running;  // positions in aggregates_ of the RUNSUMs
    for (size_t i = 0; i < aggregates_.size(); ++i) {
      if (aggregates_[i]->code == kAggRunSum) running.push_back(i);
    }
    if (running.empty()) return;
    std::vector<size_t> columns;
    for (size_t c = 0; c < columns_.size(); ++c) {
      if (!columns_[c].expression) continue;
      std::vector<const ExprNode*> inside;
      CollectAggregates(*columns_[c].expression, inside);
      if (std::any_of(inside.begin(), inside.end(), [](const ExprNode* n) { return n->code == kAggRunSum; })) {
        columns.push_back(c);
      }
    }
    std::vector<Accumulator> totals(aggregates_.size());
    for (Row& row : rows_) {
      const Group& group = groups_[row.group];
      auto& values = context_.Aggregates();
      values.clear();
      for (size_t i = 0; i < aggregates_.size(); ++i) {
        values[aggregates_[i]] = AggregateValue(*aggregates_[i], group.accumulators[i]);
      }
      for (size_t i : running) {
        totals[i].count += group.accumulators[i].count;
        totals[i].sum += group.accumulators[i].sum;
        values[aggregates_[i]] = AggregateValue(*aggregates_[i], totals[i]);
      }
      records_ = group.records;
      RefreshPointers();
      for (size_t c : columns) row.values[c] = context_.Evaluator().Evaluate(*columns_[c].expression, pointers_);
    }
  }

  void RemoveDuplicates() {
    const TextRules& rules = context_.Evaluator().Rules();
    auto less = [&](const Row* a, const Row* b) {
      for (size_t i = 0; i < a->values.size(); ++i) {
        if (int c = CompareSqlValues(a->values[i], b->values[i], rules, false); c != 0) return c < 0;
      }
      return false;
    };
    std::set<const Row*, decltype(less)> seen(less);
    std::vector<Row> kept;
    for (Row& row : rows_) {
      if (seen.insert(&row).second) kept.push_back(row);
    }
    rows_ = std::move(kept);
  }

  void SortRows() {
    if (orderBy_.empty()) return;
    const TextRules& rules = context_.Evaluator().Rules();
    std::stable_sort(rows_.begin(), rows_.end(), [&](const Row& a, const Row& b) {
      for (size_t i = 0; i < orderBy_.size(); ++i) {
        int c = CompareSqlValues(a.keys[i], b.keys[i], rules, select_.orderNoCase);
        if (c != 0) return orderBy_[i].descending ? c > 0 : c < 0;
      }
      return false;
    });
  }

  struct KeyLess {
    bool operator()(const std::vector<FieldValue>& a, const std::vector<FieldValue>& b) const {
      static const TextRules rules(TableLocale{}, std::string());
      for (size_t i = 0; i < a.size(); ++i) {
        if (int c = CompareSqlValues(a[i], b[i], rules, false); c != 0) return c < 0;
      }
      return false;
    }
  };

  const SqlSelect& select_;
  SqlContext context_;
  const SqlLimits& limits_;
  SqlProgress* progress_ = nullptr;                            // while the rows are enumerated
  std::vector<uint16_t> order_;                                // sources in loop order
  std::vector<ExprPtr> joinConditions_;                        // ON conditions, by loop level as written
  std::vector<std::vector<const ExprNode*>> levelConditions_;  // checked at each loop level
  std::vector<std::vector<uint8_t>> records_;                  // by source
  std::vector<const uint8_t*> pointers_;                       // records_' data, by source
  std::vector<Probe> probes_;                                  // by loop level
  std::vector<ResultColumn> columns_;
  ExprPtr where_;
  ExprPtr having_;
  std::vector<OrderKey> groupBy_;
  std::vector<OrderKey> orderBy_;
  std::vector<const ExprNode*> aggregates_;
  bool grouped_ = false;
  std::map<std::vector<FieldValue>, size_t, KeyLess> groupIndex_;
  std::vector<Group> groups_;
  std::vector<Row> rows_;
  CompactRows images_;            // streamed rows, in the order read
  std::vector<FieldValue> keys_;  // their sort keys, orderBy_.size() a row
  std::vector<uint32_t> slots_;   // their slots in the table
};

}  // namespace

SqlResultSet RunSelect(const std::shared_ptr<TDataDirectory>& database, const SqlSelect& select,
                       const std::vector<FieldValue>& parameters, const SqlLimits& limits) {
  SqlResultSet result = SelectRunner(database, select, parameters, limits).Run();
  bool distinct = false;
  bool all = select.unionAll;
  for (const SqlSelect& part : select.unionParts) {
    SqlResultSet more = SelectRunner(database, part, parameters, limits).Run();
    if (more.fields.size() != result.fields.size()) {
      ThrowSqlError("Every SELECT of a UNION must have the same number of columns");
    }
    if (!all) distinct = true;
    all = part.unionAll;
    for (auto& row : more.rows) result.rows.push_back(std::move(row));
  }
  if (distinct) {
    static const TextRules rules(TableLocale{}, std::string());
    auto less = [](const std::vector<FieldValue>* a, const std::vector<FieldValue>* b) {
      for (size_t i = 0; i < a->size(); ++i) {
        if (int c = CompareSqlValues((*a)[i], (*b)[i], rules, false); c != 0) return c < 0;
      }
      return false;
    };
    std::set<const std::vector<FieldValue>*, decltype(less)> seen(less);
    std::vector<std::vector<FieldValue>> kept;
    for (auto& row : result.rows) {
      if (seen.insert(&row).second) kept.push_back(row);
    }
    result.rows = std::move(kept);
  }
  if (limits.maxRowCount >= 0 && result.rows.size() > static_cast<size_t>(limits.maxRowCount)) {
    result.rows.resize(static_cast<size_t>(limits.maxRowCount));
  }
  return result;
}

void WriteResultTable(TDataDirectory& directory, const std::string& name, const SqlResultSet& result,
                      const std::function<void(int percent)>& progress) {
  ResultTableWriter writer(directory, name, result.fields);
  SqlProgress saving(progress ? [&progress](int percent) {
    progress(percent);
    return true;
  } : SqlProgressHandler{}, 20, result.rows.size());
  for (size_t i = 0; i < result.rows.size(); ++i) {
    const auto& row = result.rows[i];
    writer.NewRow();
    for (size_t c = 0; c < row.size(); ++c) writer.Put(c, row[c]);
    writer.AppendRow();
    saving.Advance(i + 1);
  }
  writer.Finish();
  saving.Finish();
}

int64_t RunSelectIntoTable(const std::shared_ptr<TDataDirectory>& database, const SqlSelect& select,
                           const std::vector<FieldValue>& parameters, const SqlLimits& limits, const std::string& name,
                           const ResultPlacement& place) {
  if (select.unionParts.empty()) {
    SelectRunner runner(database, select, parameters, limits);
    runner.Prepare();
    if (runner.Streams()) return runner.StreamInto(name, place);
  }
  const SqlResultSet result = RunSelect(database, select, parameters, limits);
  auto directory = place(result.rows.size() * EstimatedRecordBytes(result.fields));
  WriteResultTable(*directory, name, result, limits.saveProgress);
  return static_cast<int64_t>(result.rows.size());
}

}  // namespace vesk
