/*
 * Holds the state one statement runs against and turns expression text into compiled trees over
 * it. AddSource opens each named table with a physical-order cursor and appends it, so its
 * position becomes the source number of every column Resolve binds there. Bind parses text with
 * Resolve as the column lookup, turns parameters into constants, verifies the tree and compiles it
 * against the evaluator, which is built from the sources' field lists on first use and discarded
 * by every AddSource. SqlProgress turns counts of finished work into percentage reports.
 */
#include "engine/sql/SqlContext.h"

#include <algorithm>

#include "engine/core/DataSession.h"
#include "engine/core/ExpressionTyping.h"
#include "engine/core/TextUtil.h"
#include "engine/sql/SqlParser.h"

namespace vesk {

void ThrowInvalidColumn(const std::string& name, const std::string& clause) {
  ThrowSqlError("Invalid column name '" + name + "' specified in " + clause);
}

// An empty directory means the statement's database; any other is opened by that name through the
// database's session.
std::shared_ptr<TDataDirectory> DirectoryOf(const std::shared_ptr<TDataDirectory>& database,
                                            const SqlTableName& table) {
  if (table.directory.empty()) return database;
  return database->Session().OpenDirectory(table.directory);
}

std::shared_ptr<TDataTable> OpenSqlTable(const std::shared_ptr<TDataDirectory>& database, const SqlTableName& table,
                                         bool readOnly) {
  return DirectoryOf(database, table)->OpenTable(table.name, false, readOnly);
}

// step_ is 100 / steps, never below 1: 20 steps give 5; 0 steps give 100, so only Finish reports;
// 300 steps give 1.
SqlProgress::SqlProgress(SqlProgressHandler handler, int steps, uint64_t total)
    : handler_(std::move(handler)), total_(total), step_(std::max(1, 100 / std::max(1, steps))), next_(step_) {}

bool SqlProgress::Advance(uint64_t done) {
  // With no handler, a zero total or after a stop nothing is reported, and the result only says
  // whether the statement was stopped.
  if (!handler_ || stopped_ || total_ == 0) return !stopped_;
  // Integer percent, capped at 100. With step 5, done 12 of 100 reports 10 and moves next_ to 15;
  // a jump from there to 37 sends one report, 35, and moves next_ to 40.
  const int percent = static_cast<int>(std::min<uint64_t>(100, done * 100 / total_));
  if (percent < next_ || percent >= 100) return true;  // 100 is Finish's
  next_ = (percent / step_ + 1) * step_;
  stopped_ = !handler_(percent / step_ * step_);
  return !stopped_;
}

void SqlProgress::Finish() {
  if (!handler_ || stopped_ || finished_) return;
  finished_ = true;
  stopped_ = !handler_(100);
}

SqlContext::SqlContext(std::shared_ptr<TDataDirectory> database, std::vector<FieldValue> parameters)
    : database_(std::move(database)), parameters_(std::move(parameters)) {}

uint16_t SqlContext::AddSource(const SqlTableName& name, bool readOnly) {
  Source source;
  source.name = name;
  source.table = OpenSqlTable(database_, name, readOnly);
  source.cursor = std::make_unique<TDataCursor>(source.table, readOnly);
  source.cursor->SetIndexSlot(kPhysicalOrder);
  sources_.push_back(std::move(source));
  // The evaluator's field lists cover the sources, so one built before this source would not know
  // its fields.
  evaluator_.reset();
  return static_cast<uint16_t>(sources_.size() - 1);
}

std::optional<ColumnBinding> SqlContext::Resolve(const std::string& table, const std::string& name) const {
  // Sources are searched in the order added and the first match wins, so an unqualified name
  // present in two sources binds to the earlier one; a qualifier must equal a source's alias or
  // table name, ignoring case.
  for (size_t i = 0; i < sources_.size(); ++i) {
    const Source& source = sources_[i];
    if (!table.empty() && !EqualsNoCase(table, source.name.alias) && !EqualsNoCase(table, source.name.name)) continue;
    for (const FieldDefinition& field : source.table->Fields()) {
      if (EqualsNoCase(field.name, name)) return ColumnBinding{static_cast<uint16_t>(i), &field};
    }
  }
  return std::nullopt;
}

const ExpressionEvaluator& SqlContext::Evaluator() const {
  if (!evaluator_) {
    std::vector<std::span<const FieldDefinition>> fields;
    for (const Source& source : sources_) fields.emplace_back(source.table->Fields());
    ExpressionErrorContext errors;
    errors.code = VDB_SQLPARSE;
    errors.words = "SQL statement";
    const TableLocale locale = sources_.empty() ? TableLocale{} : sources_.front().table->Locale();
    evaluator_ = std::make_unique<ExpressionEvaluator>(std::move(fields), locale, errors, this);
  }
  return *evaluator_;
}

namespace {

uint8_t TypeOfValue(const FieldValue& value) {
  struct Visitor {
    uint8_t operator()(std::monostate) const { return kTypeNull; }
    uint8_t operator()(const std::string&) const { return kTypeString; }
    uint8_t operator()(int64_t) const { return kTypeLargeInt; }
    uint8_t operator()(double) const { return kTypeFloat; }
    uint8_t operator()(bool) const { return kTypeBoolean; }
    uint8_t operator()(Date) const { return kTypeDate; }
    uint8_t operator()(Time) const { return kTypeTime; }
    uint8_t operator()(Timestamp) const { return kTypeTimestamp; }
    uint8_t operator()(const Bcd&) const { return kTypeBcd; }
    uint8_t operator()(const Bytes&) const { return kTypeBytes; }
  };
  return std::visit(Visitor{}, value);
}

// Parameters become constants before typing, so that a text value compared
// with a date or boolean column is converted like any written constant.
void BindParameters(ExprPtr& node, uint16_t first, const std::vector<FieldValue>& values) {
  if (!node) return;
  if (node->kind == ExprKind::kParameter) {
    // The node's number counts from the statement's first parameter; a position past the supplied
    // values binds as null.
    const size_t position = size_t{first} + node->parameter;
    const FieldValue& value = position < values.size() ? values[position] : FieldValue{};
    node = IsNull(value) ? MakeNullConstant() : MakeConstant(value, TypeOfValue(value));
    return;
  }
  BindParameters(node->left, first, values);
  BindParameters(node->right, first, values);
  for (ExprPtr& arg : node->args) BindParameters(arg, first, values);
}

}  // namespace

ExprPtr SqlContext::Bind(const SqlExpression& expression, const std::string& words, bool aggregates) const {
  ExpressionErrorContext errors;
  errors.code = VDB_SQLPARSE;
  errors.words = words;
  // Columns are resolved while parsing, so every source the text names must already be added.
  ExprPtr root = ParseExpressionText(
      expression.text, [this](const std::string& table, const std::string& name) { return Resolve(table, name); },
      ExpressionSyntax{aggregates, true, false}, errors);
  BindParameters(root, expression.firstParameter, parameters_);
  VerifyExpression(*root, errors);
  CompileExpression(root, FilterOptions{false, true}, Evaluator());
  return root;
}

bool SqlContext::MemoText(const ExprNode& column, const uint8_t* record, std::string& text) const {
  // A source number beyond the sources or a null record yields false; column.field is 1-based,
  // hence the - 1.
  if (column.source >= sources_.size() || record == nullptr) return false;
  TDataTable& table = *sources_[column.source].table;
  const std::vector<uint8_t> value = table.ReadBlob(table.Fields().at(column.field - 1u), record);
  text.assign(value.begin(), value.end());
  return true;
}

std::optional<FieldValue> SqlContext::Parameter(const ExprNode& node) const {
  // Indexes the whole parameter list by the node's own number, with no statement offset; nullopt
  // past its end.
  if (node.parameter < parameters_.size()) return parameters_[node.parameter];
  return std::nullopt;
}

std::optional<FieldValue> SqlContext::Aggregate(const ExprNode& node) const {
  // Looked up by node address in the map filled through Aggregates(); a node with no entry gives
  // nullopt.
  auto found = aggregates_.find(&node);
  if (found == aggregates_.end()) return std::nullopt;
  return found->second;
}

std::optional<int64_t> SqlContext::LastAutoInc(const std::string& table) const {
  SqlTableName name;
  // Only the bare name is kept, so the table is opened read-only in the statement's database
  // directory and its header's lastRecordId returned.
  name.name = BareTableName(table);
  return OpenSqlTable(database_, name, true)->Data().Header().lastRecordId;
}

}  // namespace vesk
