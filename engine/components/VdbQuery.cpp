/*
 * Parses the query's SQL once into a cached statement and gathers parameter values from bound
 * TParams or from the DataSource's fields. Opening runs InternalOpen, then Prepare, then
 * OpenResult. OpenResult reuses TVdbTable's own open by pointing its database, table and index
 * names at either the source table (live) or a canned result table under a generated name.
 * InternalClose undoes this, giving back the memory budget and deleting the canned table. A parse
 * error met while running or opening drops the statement, so the next attempt parses again.
 */
#include "engine/components/VdbQuery.h"

#include <unistd.h>

#include <atomic>

#include "engine/components/MemoryResultBudget.h"
#include "engine/core/FilterLexer.h"
#include "engine/core/TextUtil.h"
#include "engine/sql/SqlExecutor.h"
#include "engine/sql/SqlLive.h"
#include "engine/sql/SqlParser.h"
#include "engine/sql/SqlResultTable.h"
#include "engine/sql/SqlSelectRunner.h"

namespace vesk {

void TParam::SetValue(const FieldValue& value) {
  value_ = value;
  // Only text is trimmed, and only trailing spaces and tabs: "ab  " binds "ab", and "   " binds
  // null.
  if (const auto* text = std::get_if<std::string>(&value)) {
    std::string trimmed = *text;
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.pop_back();
    value_ = trimmed.empty() ? FieldValue{} : FieldValue{std::move(trimmed)};
  }
  // Bound stays true for a null value too, so ParameterValues uses that null instead of asking the
  // DataSource.
  bound_ = true;
}

void TParam::Clear() {
  value_ = std::monostate{};
  // Unbinding sends the parameter back to the DataSource lookup in ParameterValues.
  bound_ = false;
}

namespace {

// The parameters a text names, in order: :name once per name, ? each time.
std::vector<std::string> ParameterNames(const std::string& text) {
  std::vector<std::string> names;
  std::vector<Token> tokens;
  try {
    tokens = TokenizeExpression(text, ExpressionErrorContext{});
  } catch (const EVdbEngineError&) {
    return names;  // Prepare reports the fault
  }
  for (size_t i = 0; i < tokens.size(); ++i) {
    // Each ? adds an empty name, so "a = ? and b = ?" yields two entries, while :x, :X and :x
    // again yield one.
    if (tokens[i].IsSymbol("?")) {
      names.emplace_back();
    } else if (tokens[i].IsSymbol(":") && i + 1 < tokens.size() &&
               (tokens[i + 1].kind == TokenKind::kIdentifier || tokens[i + 1].kind == TokenKind::kBracketName)) {
      const std::string& name = tokens[i + 1].text;
      if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return EqualsNoCase(n, name); })) {
        names.push_back(name);
      }
    }
  }
  return names;
}

// Unique among the processes that share a private directory.
std::string NextResultName() {
  static std::atomic<uint64_t> counter{0};
  // The process id keeps names apart between processes and the atomic counter keeps them apart
  // between queries of one process.
  return "SqlResult" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

}  // namespace

TVdbQuery::TVdbQuery(TVdbSession& session) : TVdbTable(session), session_(session) {}

TVdbQuery::~TVdbQuery() { Close(); }

void TVdbQuery::SetSQL(const std::string& text) {
  // Closing first deletes any canned result built from the old text before the statement is
  // discarded.
  Close();
  UnPrepare();
  sql_ = text;
  std::vector<TParam> params;
  // With ParamCheck off the parameter list is left empty.
  if (paramCheck_) {
    for (const std::string& name : ParameterNames(text)) {
      auto old = std::find_if(params_.begin(), params_.end(),
                              [&](const TParam& p) { return !name.empty() && EqualsNoCase(p.Name(), name); });
      params.push_back(old != params_.end() ? *old : TParam(name));
    }
  }
  params_ = std::move(params);
}

void TVdbQuery::SetDatabaseName(const std::string& name) {
  Close();
  UnPrepare();
  database_ = Trim(name);
}

void TVdbQuery::SetParamCheck(bool check) {
  paramCheck_ = check;
  // Rebuilds the parameter list and unprepares, since parsing takes the flag.
  SetSQL(sql_);
}

TParam& TVdbQuery::ParamByName(const std::string& name) {
  for (TParam& param : params_) {
    if (EqualsNoCase(param.Name(), name)) return param;
  }
  throw EDatabaseError("Parameter '" + name + "' not found");
}

void TVdbQuery::Prepare() {
  if (Active()) throw EDatabaseError(kOpenDataSetMessage);
  // The cached statement is reused until UnPrepare or a change of SQL, database or ParamCheck.
  if (statement_) return;
  statement_ = std::make_unique<SqlStatement>(ParseSqlStatement(sql_, paramCheck_));
}

void TVdbQuery::UnPrepare() { statement_.reset(); }

std::vector<FieldValue> TVdbQuery::ParameterValues() const {
  std::vector<FieldValue> values;
  size_t unnamed = 0;
  for (const std::string& name : statement_->parameters) {
    const TParam* param = nullptr;
    std::string shown = name;
    // The nth empty name in the statement maps to the nth unnamed TParam and is shown by its
    // number from 1, e.g. a missing second ? reports "No value for parameter '2'".
    if (name.empty()) {
      shown = std::to_string(unnamed + 1);
      size_t seen = 0;
      for (const TParam& p : params_) {
        if (p.Name().empty() && seen++ == unnamed) param = &p;
      }
      ++unnamed;
    } else {
      for (const TParam& p : params_) {
        // With duplicate names in the list, the last match wins.
        if (EqualsNoCase(p.Name(), name)) param = &p;
      }
    }
    if (param != nullptr && param->Bound()) {
      values.push_back(param->Value());
      continue;
    }
    TDataSet* master = DataSource != nullptr ? DataSource->DataSet() : nullptr;
    // Unnamed parameters cannot come from the DataSource; a master value passes through SetValue,
    // so its text is trimmed like a bound one.
    TField* field = master != nullptr && master->Active() && !name.empty() ? master->FindField(name) : nullptr;
    if (field == nullptr) throw EDatabaseError("No value for parameter '" + shown + "'");
    TParam supplied(name);
    supplied.SetValue(field->AsVariant());
    values.push_back(supplied.Value());
  }
  return values;
}

std::shared_ptr<TDataDirectory> TVdbQuery::QueryDirectory() { return session_.DirectoryFor(database_); }

void TVdbQuery::ExecSQL() {
  Prepare();
  // A plain SELECT goes through Open, and RowsAffected becomes the opened result's record count.
  if (statement_->type == SqlStatementType::stSelect && !statement_->select.into) {
    Open();
    rowsAffected_ = RecordCount();
    return;
  }
  try {
    rowsAffected_ = ExecuteSqlStatement(QueryDirectory(), *statement_, ParameterValues(), Limits());
  } catch (const EVdbEngineError& error) {
    // Dropping the statement on a parse fault makes the next call parse again instead of reusing
    // it.
    if (error.ErrorCode() == VDB_SQLPARSE) UnPrepare();
    throw;
  }
}

SqlLimits TVdbQuery::Limits() {
  SqlLimits limits;
  limits.maxRowCount = MaxRowCount;
  limits.progressSteps = session_.Settings().progressSteps;
  if (OnQueryProgress) {
    // The handler sets abort to stop; the returned function reports true to go on.
    limits.progress = [this](int percent) {
      bool abort = false;
      OnQueryProgress(*this, percent, abort);
      return !abort;
    };
  }
  if (OnSaveProgress) limits.saveProgress = [this](int percent) { OnSaveProgress(*this, percent); };
  return limits;
}

void TVdbQuery::InternalOpen() {
  Prepare();
  if (statement_->type != SqlStatementType::stSelect) {
    throw EDatabaseError("The SQL statement does not return a result set");
  }
  try {
    OpenResult();
  } catch (const EVdbEngineError& error) {
    if (error.ErrorCode() == VDB_SQLPARSE) UnPrepare();
    throw;
  }
}

void TVdbQuery::OpenResult() {
  const SqlSelect& select = statement_->select;
  const std::vector<FieldValue> parameters = ParameterValues();
  auto directory = QueryDirectory();
  if (RequestLive) {
    if (std::optional<SqlLivePlan> plan = PlanLiveSelect(directory, select, parameters)) {
      // The live result opens TVdbTable on the source table itself, in the plan's folder when it
      // names one, else in the query's directory.
      TVdbTable::SetDatabaseName(plan->table.directory.empty() ? directory->Path() : plan->table.directory);
      TVdbTable::SetTableName(plan->table.name);
      TVdbTable::SetIndexName(plan->indexName);
      TVdbTable::InternalOpen();
      ApplyLiveWhere(Cursor(), *plan);
      live_ = true;
      return;
    }
  }
  const SqlLimits limits = Limits();
  const std::string name = NextResultName();
  // Given a byte estimate once the result's size is known. Without a private directory the result
  // goes to Memory and takes no budget. Otherwise it goes to Memory only when the budget grants
  // the bytes, recording them for InternalClose to give back; if not, it goes to the private
  // directory.
  auto place = [this](uint64_t bytes) {
    const std::string& privateDir = session_.Settings().privateDir;
    if (privateDir.empty() || MemoryResultBudget::Instance().Take(bytes)) {
      memoryTaken_ = privateDir.empty() ? 0 : bytes;
      resultDatabase_ = "Memory";
    } else {
      resultDatabase_ = privateDir;
    }
    return session_.Engine().OpenDirectory(resultDatabase_);
  };
  // From the moment it is placed, the result table goes with the query,
  // also when filling it fails.
  resultTable_ = name;
  // Left empty until place runs, so InternalClose skips the delete when nothing was placed but
  // still clears the name.
  resultDatabase_.clear();
  try {
    if (select.into) {
      // The INTO table and the query's own result hold the same rows.
      SqlResultSet result = RunSelect(directory, select, parameters, limits);
      WriteResultTable(*DirectoryOf(directory, *select.into), select.into->name, result, limits.saveProgress);
      // Only the query's own copy is placed by budget; the INTO table goes to the directory its
      // target names.
      WriteResultTable(*place(result.rows.size() * EstimatedRecordBytes(result.fields)), name, result);
    } else {
      RunSelectIntoTable(directory, select, parameters, limits, name, place);
    }
  } catch (...) {
    // Gives back any budget taken and deletes whatever result table was placed.
    InternalClose();
    throw;
  }
  TVdbTable::SetDatabaseName(resultDatabase_);
  TVdbTable::SetTableName(name);
  TVdbTable::SetIndexName("");
  try {
    TVdbTable::InternalOpen();
  } catch (...) {
    InternalClose();
    throw;
  }
  live_ = false;
}

void TVdbQuery::InternalClose() {
  TVdbTable::InternalClose();
  live_ = false;
  // memoryTaken_ is 0 for live results and for results not counted against the budget.
  MemoryResultBudget::Instance().Give(memoryTaken_);
  memoryTaken_ = 0;
  if (resultTable_.empty() || resultDatabase_.empty()) {
    resultTable_.clear();
    return;
  }
  try {
    // The name is cleared afterwards whether or not the delete succeeded.
    session_.Engine().OpenDirectory(resultDatabase_)->DeleteTable(resultTable_);
  } catch (const EVdbEngineError&) {
    // Still open elsewhere: the memory table goes with its last user.
  }
  resultTable_.clear();
}

}  // namespace vesk
