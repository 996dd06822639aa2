/*
 * Runs SQL SELECT statements and can save their results as a new table. SelectRunner first opens
 * the FROM and JOIN sources and binds result columns and clauses (Prepare), then may reorder inner
 * joins and choose index probes (SetUpProbes). It then reads the sources by recursive nested loops
 * (Enumerate) into per-source record buffers, with pointers_ giving the current record of each
 * source. Emit turns each full combination into a row or folds it into a group, and Run then
 * applies groups, DISTINCT, ORDER BY, running sums and TOP in that order. RunSelect chains UNION
 * parts, and the writing functions store a result set through ResultTableWriter.
 */
#include "engine/sql/SqlSelectRunner.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "engine/core/ExpressionLines.h"
#include "engine/core/TextUtil.h"
#include "engine/files/Ascii.h"
#include "engine/files/DataFileScan.h"
#include "engine/files/RecordCodec.h"
#include "engine/sql/SelectRunner.h"
#include "engine/sql/SqlParser.h"
#include "engine/sql/SqlResultTable.h"

namespace vesk {

// Orders two values for sorting, DISTINCT and MIN/MAX. A null sorts before any value and two nulls
// are equal. Two texts compare under `rules`, and mixed numeric kinds compare as doubles, so int64
// 3 against double 2.5 gives 1. Other pairs of different kinds order by their position in the
// FieldValue variant.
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
    // Two int64 values compare exactly, because a double cannot hold every int64 beyond 2^53.
    if (std::holds_alternative<int64_t>(a) && std::holds_alternative<int64_t>(b)) {
      return sign(std::get<int64_t>(a), std::get<int64_t>(b));
    }
    return sign(NumberAsDouble(a), NumberAsDouble(b));
  }
  // Two non-null values of different non-numeric kinds, such as bool against Date, never compare
  // equal: their variant index decides.
  if (a.index() != b.index()) return sign(a.index(), b.index());
  if (const auto* x = std::get_if<bool>(&a)) return sign(*x, std::get<bool>(b));
  if (const auto* x = std::get_if<Date>(&a)) return sign(x->day, std::get<Date>(b).day);
  if (const auto* x = std::get_if<Time>(&a)) return sign(x->ms, std::get<Time>(b).ms);
  if (const auto* x = std::get_if<Timestamp>(&a)) return sign(x->ms, std::get<Timestamp>(b).ms);
  if (const auto* x = std::get_if<Bytes>(&a)) return sign(*x, std::get<Bytes>(b));
  // Any remaining kind with no case above counts as equal.
  return 0;
}

// Compares row vectors element by element, case-sensitively, and stops at the first difference.
// Equal rows give false, so std::set and std::map treat them as one key. `b` must have at least as
// many values as `a`.
bool RowValuesLess::operator()(const std::vector<FieldValue>& a, const std::vector<FieldValue>& b) const {
  for (size_t i = 0; i < a.size(); ++i) {
    if (int c = CompareSqlValues(a[i], b[i], *rules, false); c != 0) return c < 0;
  }
  return false;
}

// One shared instance, built on the first call, with a default TableLocale.
const TextRules& PlainTextRules() {
  static const TextRules rules(TableLocale{}, std::string());
  return rules;
}

namespace {

// Keeps the first of each set of rows whose values (`valuesOf` a row) are
// equal under `rules`, the rows kept in their order.
template <typename Row, typename ValuesOf>
void KeepDistinctRows(std::vector<Row>& rows, const TextRules& rules, ValuesOf valuesOf) {
  // The set holds pointers into `rows` and compares the rows they point to. An insert fails when
  // an equal row was seen before, so only the first of each set is marked kept.
  const RowValuesLess less{&rules};
  const auto before = [&](const Row* a, const Row* b) { return less(valuesOf(*a), valuesOf(*b)); };
  std::set<const Row*, decltype(before)> seen(before);
  std::vector<bool> kept(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) kept[i] = seen.insert(&rows[i]).second;
  // The set is emptied before the rows are moved, so it holds no pointers to moved-from rows.
  seen.clear();
  // Compacts in place and keeps order. For example, kept = [true, false, true] moves rows[2] into
  // rows[1] and resizes to 2.
  size_t count = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!kept[i]) continue;
    if (count != i) rows[count] = std::move(rows[i]);
    ++count;
  }
  rows.resize(count);
}

// Computed text columns and null-typed expressions get this size.
constexpr uint8_t kComputedStringSize = 250;  // the largest string field

// Gathers pointers to the aggregate nodes of an expression tree, depth first. The search stops at
// an aggregate, so an aggregate nested in another's arguments is not collected. The pointers stay
// valid only while the tree lives.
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
    // The cast to unsigned char keeps std::isalnum defined for bytes at or above 0x80, which are
    // accepted as name characters.
    return std::isalnum(c) || c == '_' || c == '.' || c >= 0x80;
  });
}

// A WHERE-like clause's column errors name the clause the way ORDER BY and
// GROUP BY report them.
ExprPtr BindItem(const SqlContext& context, const SqlExpression& expression, const std::string& clause,
                 bool aggregates) {
  // A bare or dotted name is checked first so an unknown column is reported with the clause named.
  // The text splits at its first dot: "orders.total" gives table "orders" and name "total", and
  // "total" gives an empty table.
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

}  // namespace

// Must run before SetUpProbes or Enumerate. BindClauses follows BindColumns so that ORDER BY and
// GROUP BY can find result columns by their final names. Each source gets a zero-filled record
// buffer, and pointers_ is aimed at those buffers.
void SelectRunner::Prepare() {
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

SqlResultSet SelectRunner::Run() {
  Prepare();
  SetUpProbes();
  {
    // order_[0] is never moved by OrderJoins, so progress counts the slots of the outermost table.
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
  // DISTINCT runs before sorting and compares result values only, not ORDER BY keys.
  if (select_.distinct) RemoveDuplicates();
  SortRows();
  // Running sums come after sorting so that they accumulate in output order.
  if (grouped_) ApplyRunningSums();
  size_t limit = rows_.size();
  // TOP cuts the sorted rows. With no TOP, every row is returned.
  if (select_.top) limit = std::min<size_t>(limit, static_cast<size_t>(*select_.top));
  result.rows.reserve(limit);
  for (size_t i = 0; i < limit; ++i) result.rows.push_back(std::move(rows_[i].values));
  return result;
}

// Sources are numbered FROM first, then joins in statement order, and order_ starts as that
// identity. A RIGHT join is allowed only as the first join. Its two tables then swap so that the
// right table is read outermost: A RIGHT JOIN B gives order_ [1, 0].
void SelectRunner::OpenSources() {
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

void SelectRunner::BindColumns() {
  auto& sources = context_.Sources();
  // A direct column copies the source field definition and is later read straight from the source
  // record.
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
    // `*` expands every field of each source whose alias or name matches, or of all sources when
    // no table is given.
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
    // A plain column reference becomes direct. node->field is 1-based, hence the minus one. Any
    // other expression becomes a computed column typed from its bound node.
    if (node->kind == ExprKind::kColumn && !item.expression.hasAggregate) {
      addDirect(node->source, node->field - 1u, item.alias);
      continue;
    }
    ResultColumn column;
    column.name = !item.alias.empty()                  ? item.alias
                  : node->kind == ExprKind::kAggregate ? AggregateName(node->code)
                                                       : std::string("EXPR");
    // An expression of null type is typed as text, so it gets kComputedStringSize. BCD results get
    // 4 decimals.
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
    // Repeated names, compared in ASCII upper case, get a numeric suffix. Three columns named EXPR
    // become EXPR, EXPR_1 and EXPR_2.
    for (int n = 1; names.count(AsciiUpper(name)) != 0; ++n) name = columns_[i].name + "_" + std::to_string(n);
    names.insert(AsciiUpper(name));
    definition.name = name;
  }
}

// Any code other than the four named ones is reported as RUNSUM.
std::string SelectRunner::AggregateName(uint16_t code) {
  switch (code) {
    case kAggCount: return "COUNT";
    case kAggSum: return "SUM";
    case kAggAvg: return "AVG";
    case kAggMin: return "MIN";
    case kAggMax: return "MAX";
    default: return "RUNSUM";
  }
}

// A column number is 1-based, and one past the column count is refused. Without a number, the text
// is matched case-insensitively against the final result names. -1 means no result column matched,
// so the caller binds the text as an expression.
int SelectRunner::ResultColumnOf(const SqlOrderItem& item, const std::string& clause) const {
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

void SelectRunner::BindClauses() {
  // joinConditions_ is indexed by source. Join i's ON condition belongs to source i + 1, and the
  // FROM table has none.
  joinConditions_.resize(context_.Sources().size());
  for (size_t i = 0; i < select_.joins.size(); ++i) {
    if (select_.joins[i].condition.empty()) continue;
    joinConditions_[i + 1] = context_.Bind(select_.joins[i].condition, "WHERE or JOIN clause", false);
  }
  if (!select_.where.empty()) where_ = context_.Bind(select_.where, "WHERE or JOIN clause", false);
  for (const SqlOrderItem& item : select_.groupBy) {
    OrderKey key;
    key.column = ResultColumnOf(item, "GROUP BY clause");
    // GROUP BY expressions may not contain aggregates, while ORDER BY expressions may.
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
  // Aggregates are gathered only from result columns, HAVING and ORDER BY expressions, in that
  // order. Their positions index every group's accumulators.
  for (const ResultColumn& column : columns_) {
    if (column.expression) CollectAggregates(*column.expression, aggregates_);
  }
  if (having_) CollectAggregates(*having_, aggregates_);
  for (const OrderKey& key : orderBy_) {
    if (key.expression) CollectAggregates(*key.expression, aggregates_);
  }
  grouped_ = !groupBy_.empty() || !aggregates_.empty();
}

// Must follow any reassignment of records_, such as copying a group's records, because vector
// storage moves.
void SelectRunner::RefreshPointers() {
  for (size_t i = 0; i < records_.size(); ++i) pointers_[i] = records_[i].data();
}

// When every join is inner or comma-style and optimisation is allowed, the AND-parts of all ON
// conditions and then WHERE are gathered and the sources are reordered. Each ON part is placed at
// the deepest level whose source it reads, so it is tested as soon as its columns are present.
// WHERE parts stay in where_ and only help choose probes.
void SelectRunner::SetUpProbes() {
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
    // With outer joins, each join's whole condition stays at the level of the same number.
    for (size_t level = 0; level < order_.size(); ++level) {
      if (joinConditions_[level]) levelConditions_[level].push_back(joinConditions_[level].get());
    }
  }
  if (select_.noJoinOptimize) return;
  for (size_t level = 1; level < order_.size(); ++level) {
    std::vector<const ExprNode*> own;
    for (const ExprNode* condition : levelConditions_[level]) CollectConjuncts(*condition, own);
    // A probe sets the level's cursor to an index whose first key field is joined by equality to a
    // table read earlier, so Enumerate can limit that cursor to one key.
    if (std::optional<Probe> probe = ProbeFor(order_[level], innerOnly ? parts : own, level)) {
      probes_[level] = *probe;
      context_.Sources()[order_[level]].cursor->SetIndexSlot(probe->slot);
    }
  }
}

// Greedy ordering: the first source stays outermost. Each next position takes the lowest-numbered
// remaining source that can be probed from those already placed, or else the lowest remaining. For
// A JOIN B JOIN C with only C.x = A.x, the order becomes A, C, B.
void SelectRunner::OrderJoins(const std::vector<const ExprNode*>& parts) {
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

// Looks for a conjunct `col = col` with both sides of the same type, one side on `source` and the
// other on a source read before `level`. The first such side with an ascending index led by that
// column wins. It returns the index slot and the other side to evaluate as the key.
std::optional<SelectRunner::Probe> SelectRunner::ProbeFor(uint16_t source, const std::vector<const ExprNode*>& parts,
                                                          size_t level) {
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

// The deepest position in order_ of any column the expression reads. An expression without columns
// gives 0.
size_t SelectRunner::LevelOf(const ExprNode& node) const {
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

// Flattens nested ANDs: (a AND b) AND c yields a, b, c, and any other node is added whole.
void SelectRunner::CollectConjuncts(const ExprNode& node, std::vector<const ExprNode*>& out) {
  if (node.kind == ExprKind::kBinary && node.code == kOpAnd) {
    CollectConjuncts(*node.left, out);
    CollectConjuncts(*node.right, out);
    return;
  }
  out.push_back(&node);
}

// True when `source` occupies one of the first `level` positions of order_.
bool SelectRunner::ReadBefore(uint16_t source, size_t level) const {
  return std::find(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(level), source) !=
         order_.begin() + static_cast<std::ptrdiff_t>(level);
}

// Only indexes with no descending part qualify. Field numbers are 1-based, as in bound column
// nodes. The first match in KeyedSlots order is returned, or -1 if none matches.
int SelectRunner::IndexStartingWith(TDataTable& table, uint16_t field) {
  for (int slot : table.KeyedSlots()) {
    const IndexDefinition& index = table.Indexes().Definition(slot);
    const bool ascending = !index.descending && std::none_of(index.fieldDescending.begin(), index.fieldDescending.end(),
                                                             [](bool d) { return d; });
    if (ascending && !index.fieldNumbers.empty() && index.fieldNumbers[0] == field) return slot;
  }
  return -1;
}

// One call per position in order_. Each record read at a level that passes that level's conditions
// recurses one level deeper. Past the last level, WHERE decides whether the combination is
// emitted.
void SelectRunner::Enumerate(size_t level) {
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
  // A lone table with no probe, range or filter is read straight from its data file instead of
  // through the cursor.
  if (order_.size() == 1 && probes_[level].outerSide == nullptr && !cursor.HasRange() && !cursor.Filtered()) {
    ScanSingleTable(source, conditions);
    return;
  }
  if (const Probe& probe = probes_[level]; probe.outerSide != nullptr) {
    FieldValue key = evaluator.Evaluate(*probe.outerSide, pointers_);
    // A null key cancels the cursor's range, leaving the level's conditions and WHERE to decide.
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
  // An outer level without any match zero-fills its record and still runs the deeper levels once,
  // so the outer row is emitted.
  if (outer && !matched) {
    records_[source].assign(cursor.RecordSize(), 0);
    pointers_[source] = records_[source].data();
    Enumerate(level + 1);
  }
}

// Reads every slot from 1 to SlotCount under the table's read lock, skipping deleted slots.
// Conditions are tested against the scan's own bytes. Lines that the tests read are prefetched
// kPrefetchSlots ahead.
void SelectRunner::ScanSingleTable(uint16_t source, const std::vector<const ExprNode*>& conditions) {
  const ExpressionEvaluator& evaluator = context_.Evaluator();
  TDataTable& table = *context_.Sources()[source].table;
  auto guard = table.ReadLock();
  DataFileScan scan(table.Data());
  std::vector<uint8_t>& record = records_[source];
  const uint32_t slots = table.Data().SlotCount();
  auto holds = [&](const ExprNode* condition) { return evaluator.IsTrue(*condition, pointers_); };
  std::vector<const ExprNode*> tests(conditions.begin(), conditions.end());
  tests.push_back(where_.get());
  const std::vector<uint32_t> lines = SlotLinesRead(tests, table.Fields());
  for (uint32_t slot = 1; slot <= slots; ++slot) {
    if (progress_ != nullptr && !progress_->Advance(slot)) break;
    const uint8_t* bytes = scan.Slot(slot);
    scan.Prefetch(slot + DataFileScan::kPrefetchSlots, lines);
    if (SlotIsDeleted(bytes)) continue;
    pointers_[source] = bytes;
    if (!std::all_of(conditions.begin(), conditions.end(), holds) || (where_ && !holds(where_.get()))) continue;
    // What is emitted outlives the scan's chunk (groups keep their first record).
    std::memcpy(record.data(), bytes, record.size());
    pointers_[source] = record.data();
    Emit();
  }
  // Leaves pointers_ on the owned buffer, not on scan memory that no longer exists after the scan.
  pointers_[source] = record.data();
}

// A direct column reads its field, or its BLOB through the table, from that source's record. A
// computed column is evaluated, which during grouping also uses the aggregate values set on the
// context.
FieldValue SelectRunner::ColumnValue(const ResultColumn& column, std::span<const uint8_t* const> records) {
  if (!column.direct) return context_.Evaluator().Evaluate(*column.expression, records);
  auto& source = context_.Sources()[column.source];
  const FieldDefinition& field = source.table->Fields()[column.fieldIndex];
  if (!field.IsBlob()) return GetFieldValue(field, records[column.source]);
  return BlobFieldValue(field, source.table->ReadBlob(field, records[column.source]));
}

SelectRunner::Row SelectRunner::MakeRow(std::span<const uint8_t* const> records) {
  Row row;
  for (const ResultColumn& column : columns_) row.values.push_back(ColumnValue(column, records));
  // ORDER BY keys line up with orderBy_. A key naming a result column reuses that value, and any
  // other key is evaluated.
  for (const OrderKey& key : orderBy_) {
    row.keys.push_back(key.column >= 0 ? row.values[key.column]
                                       : context_.Evaluator().Evaluate(*key.expression, records));
  }
  return row;
}

void SelectRunner::Emit() {
  const std::vector<const uint8_t*>& records = pointers_;
  if (!grouped_) {
    rows_.push_back(MakeRow(records));
    return;
  }
  // The group key is built from the GROUP BY items. groupIndex_ maps each key to its group's
  // position in groups_.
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
    // A new group keeps a copy of the current records. Its non-aggregate columns are later
    // computed from this first row.
    group.records = records_;
    group.accumulators.resize(aggregates_.size());
    groups_.push_back(std::move(group));
  }
  Group& group = groups_[entry->second];
  const ExpressionEvaluator& evaluator = context_.Evaluator();
  for (size_t i = 0; i < aggregates_.size(); ++i) {
    const ExprNode& node = *aggregates_[i];
    Accumulator& accumulator = group.accumulators[i];
    // COUNT(*) or an aggregate with no argument counts every row. Otherwise nulls are skipped.
    // With SUM of 5, null and 3, count is 2, sum 8, least 3 and greatest 5.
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

// COUNT returns the count and MIN/MAX return the extremes, which are null when no value was seen.
// AVG divides sum by count, so sum 8 and count 2 give 4, converted to the node's type. SUM, RUNSUM
// and any other code return the sum, or null for no values.
FieldValue SelectRunner::AggregateValue(const ExprNode& node, const Accumulator& accumulator) const {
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

void SelectRunner::FinishGroups() {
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
    // The evaluator reads aggregate nodes from this map, so it is refilled for each group before
    // HAVING and the columns are evaluated.
    auto& values = context_.Aggregates();
    values.clear();
    for (size_t i = 0; i < aggregates_.size(); ++i)
      values[aggregates_[i]] = AggregateValue(*aggregates_[i], group.accumulators[i]);
    records_ = group.records;
    RefreshPointers();
    if (having_ && !context_.Evaluator().IsTrue(*having_, pointers_)) continue;
    rows_.push_back(MakeRow(pointers_));
    // Records its group so that ApplyRunningSums can find the accumulators after sorting.
    rows_.back().group = g;
  }
}

// Walks the sorted rows, adding each group's count and sum into running totals and re-evaluating
// only the columns that contain a RUNSUM. Group sums 2, 5 and 1 in output order give 2, 7 and 8.
// ORDER BY keys are not recomputed.
void SelectRunner::ApplyRunningSums() {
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

void SelectRunner::RemoveDuplicates() {
  // Compares whole result values with the runner's Rules, case-sensitively.
  KeepDistinctRows(rows_, Rules(), [](const Row& row) -> const std::vector<FieldValue>& { return row.values; });
}

void SelectRunner::SortRows() {
  if (orderBy_.empty()) return;
  const TextRules& rules = context_.Evaluator().Rules();
  // A stable sort keeps the read order among equal keys. Nulls come first ascending and last
  // descending, and orderNoCase makes text comparison ignore case.
  std::stable_sort(rows_.begin(), rows_.end(), [&](const Row& a, const Row& b) {
    for (size_t i = 0; i < orderBy_.size(); ++i) {
      int c = CompareSqlValues(a.keys[i], b.keys[i], rules, select_.orderNoCase);
      if (c != 0) return orderBy_[i].descending ? c > 0 : c < 0;
    }
    return false;
  });
}

// Each UNION part runs on its own. Only column counts are checked against the first part, and each
// part's flag decides how the next part is joined. A join without ALL anywhere removes duplicates
// from the whole combined result, including rows joined by UNION ALL.
SqlResultSet RunSelect(const std::shared_ptr<TDataDirectory>& database, const SqlSelect& select,
                       const std::vector<FieldValue>& parameters, const SqlLimits& limits) {
  SelectRunner first(database, select, parameters, limits);
  SqlResultSet result = first.Run();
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
  // The rows of a UNION compare as those of its first SELECT do under DISTINCT.
  if (distinct) {
    const auto values = [](const std::vector<FieldValue>& row) -> const auto& { return row; };
    KeepDistinctRows(result.rows, first.Rules(), values);
  }
  // A negative maxRowCount means no cap. Rows are cut after removing duplicates.
  if (limits.maxRowCount >= 0 && result.rows.size() > static_cast<size_t>(limits.maxRowCount)) {
    result.rows.resize(static_cast<size_t>(limits.maxRowCount));
  }
  return result;
}

void WriteResultTable(TDataDirectory& directory, const std::string& name, const SqlResultSet& result,
                      const std::function<void(int percent)>& progress) {
  ResultTableWriter writer(directory, name, result.fields);
  writer.Reserve(result.rows.size());
  // An absent callback gives a default handler. A given one is wrapped to always return true, so
  // saving is never stopped.
  SqlProgress saving(progress ? [&progress](int percent) {
    progress(percent);
    return true;
  } : SqlProgressHandler{}, 20, result.rows.size());
  for (size_t i = 0; i < result.rows.size(); ++i) {
    const auto& row = result.rows[i];
    // Every value goes through Put, since result rows hold FieldValues rather than record images.
    writer.NewRow();
    for (size_t c = 0; c < row.size(); ++c) writer.Put(c, row[c]);
    writer.AppendRow();
    saving.Advance(i + 1);
  }
  writer.Finish();
  saving.Finish();
}

// A single SELECT that can stream is written straight into the table. Otherwise the full result is
// built first, and `place` receives its estimated size, such as 1000 rows × 120 bytes = 120000,
// and returns the directory to write into. The row count is returned.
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
