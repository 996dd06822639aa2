/*
 * Decides whether a SELECT can be served by a cursor on its own table and builds the plan for it.
 * PlanLiveSelect checks the statement's shape, maps each ORDER BY item to a field and requires an
 * index keyed exactly on that order, returning nullopt at the first failure so the result is
 * computed instead. The WHERE becomes either a compiled filter or a predicate closure holding the
 * plan's own context, which ApplyLiveWhere attaches to a cursor later.
 */
#include "engine/sql/SqlLive.h"

#include "engine/core/TextUtil.h"
#include "engine/sql/SqlParser.h"

namespace vesk {

namespace {

// The field (0-based) an ORDER BY item names on a live candidate; nullopt
// for an expression, which only a computed result can sort by.
std::optional<size_t> OrderField(const std::vector<FieldDefinition>& fields, const SqlSelect& select,
                                 const SqlOrderItem& item) {
  // Positive column numbers are 1-based, so ORDER BY 2 names field 1; otherwise the item's text is
  // used.
  if (item.columnNumber > 0) {
    if (static_cast<size_t>(item.columnNumber) > fields.size()) {
      ThrowSqlError("Invalid column number " + std::to_string(item.columnNumber) + " specified in ORDER BY clause");
    }
    return static_cast<size_t>(item.columnNumber - 1);
  }
  std::string name = item.expression.text;
  std::string table;
  // Only the text before the first dot is a qualifier, and it must name the FROM table by alias or
  // table name.
  if (auto dot = name.find('.'); dot != std::string::npos) {
    table = name.substr(0, dot);
    name.erase(0, dot + 1);
    if (!EqualsNoCase(table, select.from.alias) && !EqualsNoCase(table, select.from.name)) {
      ThrowSqlError("Invalid column name '" + name + "' or table correlation name '" + table +
                    "' specified in ORDER BY clause");
    }
  }
  // A name with any character other than letters, digits, underscore or bytes from 0x80 up counts
  // as an expression, which makes the whole plan fail.
  if (!std::all_of(name.begin(), name.end(),
                   [](unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; })) {
    return std::nullopt;
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    if (EqualsNoCase(fields[i].name, name)) return i;
  }
  ThrowInvalidColumn(name, "ORDER BY clause");
}

bool FitsLive(const SqlSelect& select) {
  // Exactly one select item, a *, either unqualified or qualified by the FROM alias or table name.
  const bool allColumns =
      select.columns.size() == 1 && select.columns[0].allColumns &&
      (select.columns[0].table.empty() || EqualsNoCase(select.columns[0].table, select.from.alias) ||
       EqualsNoCase(select.columns[0].table, select.from.name));
  return allColumns && select.joins.empty() && !select.into && !select.distinct && select.groupBy.empty() &&
         select.having.empty() && !select.top && select.unionParts.empty();
}

// The index whose key is exactly the ORDER BY, or nullopt.
std::optional<std::string> MatchingIndex(TDataTable& table, const std::vector<size_t>& order, const SqlSelect& select) {
  const auto& fields = table.Fields();
  // The index's case flag is compared only when some ordered field is a string.
  const bool anyString =
      std::any_of(order.begin(), order.end(), [&](size_t f) { return fields[f].type == kTypeString; });
  // Indexes are tried in the order KeyedSlots gives them and the first match wins.
  for (int slot : table.KeyedSlots()) {
    const IndexDefinition& index = table.Indexes().Definition(slot);
    if (index.fieldNumbers.size() != order.size()) continue;
    bool matches = !anyString || index.caseInsensitive == select.orderNoCase;
    for (size_t i = 0; matches && i < order.size(); ++i) {
      // A per-field direction, when the index lists one for that position, overrides the
      // index-wide flag; key field numbers are 1-based, so ordering by 0-based field 1 descending
      // needs key field number 2 with a descending direction.
      const bool descending = i < index.fieldDescending.size() ? index.fieldDescending[i] : index.descending;
      matches = index.fieldNumbers[i] == order[i] + 1 && descending == select.orderBy[i].descending;
    }
    if (matches) return index.name;
  }
  return std::nullopt;
}

}  // namespace

std::optional<SqlLivePlan> PlanLiveSelect(const std::shared_ptr<TDataDirectory>& database, const SqlSelect& select,
                                          const std::vector<FieldValue>& parameters) {
  if (!FitsLive(select)) return std::nullopt;
  auto context = std::make_shared<SqlContext>(database, parameters);
  // The context is shared so that a predicate built below can keep it, with its open table and
  // evaluator, alive after this call.
  context->AddSource(select.from, true);
  TDataTable& table = *context->Sources()[0].table;
  std::vector<size_t> order;
  for (const SqlOrderItem& item : select.orderBy) {
    std::optional<size_t> field = OrderField(table.Fields(), select, item);
    if (!field) return std::nullopt;
    order.push_back(*field);
  }
  SqlLivePlan plan;
  plan.table = select.from;
  if (!order.empty()) {
    std::optional<std::string> index = MatchingIndex(table, order, select);
    if (!index) return std::nullopt;
    plan.indexName = *index;
  }
  if (select.where.empty()) return plan;
  // A compiled filter knows the table by its name only; parameters and
  // aliases go through the statement's own binding.
  if (select.where.parameterCount == 0 && EqualsNoCase(select.from.alias, select.from.name)) {
    ExpressionErrorContext errors;
    errors.code = VDB_SQLPARSE;
    errors.words = "WHERE or JOIN clause";
    plan.filter = std::make_shared<const CompiledFilter>(
        CompiledFilter::Compile(select.where.text, table.Fields(), table.Locale(), FilterOptions{false, true}, errors));
    return plan;
  }
  // Bound against the context's single source; the lambda captures shared pointers to both context
  // and tree, and each call evaluates one record as source 0.
  std::shared_ptr<const ExprNode> where = context->Bind(select.where, "WHERE or JOIN clause", false);
  plan.predicate = [context, where](const uint8_t* record) {
    const uint8_t* records[] = {record};
    return context->Evaluator().IsTrue(*where, records);
  };
  return plan;
}

void ApplyLiveWhere(TDataCursor& cursor, const SqlLivePlan& plan) {
  // An expression filter can be answered by the table's indexes; a WHERE with
  // parameters or aliases is checked record by record.
  if (plan.filter) {
    cursor.AddFilter(plan.filter);
  } else if (plan.predicate) {
    cursor.AddFilter(plan.predicate);
  }
}

}  // namespace vesk
