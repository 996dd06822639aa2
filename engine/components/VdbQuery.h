#pragma once
// TVdbQuery: a data set over the result of an SQL statement of its
// database. A SELECT opened with RequestLive gives a live result when the
// statement allows it (see SqlLive.h): the table itself through a cursor in
// the matching index, the WHERE condition as the cursor's filter, posts
// reaching the table and a record leaving the result once it no longer
// passes. Otherwise the result is canned: computed into a temporary table,
// editable, never written back, and dropped when the query closes. The
// table is in the session's "Memory" directory while the results in memory
// fit in their budget (MemoryResultBudget), otherwise in its private
// directory.
//
// Lifecycle: unprepared ──Prepare──▶ prepared ──Open──▶ open; Close keeps
// the preparation; changing SQL, DatabaseName or ParamCheck unprepares.
// Errors 11949 met while opening unprepare the query. The WHERE condition of
// a live result is a cursor filter of its own, beside Filter and OnFilterRecord.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/DataSource.h"
#include "engine/components/VdbTable.h"
#include "engine/sql/SqlContext.h"
#include "engine/sql/SqlStatement.h"

namespace vesk {

// One parameter of the statement and the value it will be given.
class TParam {
 public:
  explicit TParam(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }
  // Text is right-trimmed; an empty text is null.
  void SetValue(const FieldValue& value);
  void SetAsString(const std::string& text) { SetValue(text); }
  void Clear();
  const FieldValue& Value() const { return value_; }
  bool Bound() const { return bound_; }

 private:
  std::string name_;
  FieldValue value_;
  bool bound_ = false;
};

class TVdbQuery : public TVdbTable {
 public:
  explicit TVdbQuery(TVdbSession& session = TVdbSession::Default());
  ~TVdbQuery() override;

  const std::string& SQL() const { return sql_; }
  // Closes and unprepares; the parameter list follows the new text (values
  // of parameters that keep their names are kept).
  void SetSQL(const std::string& text);
  const std::string& DatabaseName() const { return database_; }
  void SetDatabaseName(const std::string& name);
  bool ParamCheck() const { return paramCheck_; }
  void SetParamCheck(bool check);
  // Gives the parameters left without a value the values of its data set's
  // fields of the same names (when that data set is open).
  TDataSource* DataSource = nullptr;
  bool RequestLive = false;
  int64_t MaxRowCount = -1;  // -1: every row

  // How far a statement got reading or changing rows, in percent, every
  // 100 / ProgressSteps percent and at 100; setting `abort` stops it: a
  // SELECT opens with the rows found so far, an UPDATE or DELETE keeps the
  // parts it finished.
  using QueryProgressEvent = std::function<void(TVdbQuery& query, int percent, bool& abort)>;
  QueryProgressEvent OnQueryProgress;
  // How far a computed result (or the table of SELECT ... INTO) is written.
  using SaveProgressEvent = std::function<void(TVdbQuery& query, int percent)>;
  SaveProgressEvent OnSaveProgress;

  std::vector<TParam>& Params() { return params_; }
  // EDatabaseError "Parameter 'X' not found" for an unknown name.
  TParam& ParamByName(const std::string& name);

  // 11949 "No SQL statement available" for a text under 2 characters; the
  // framework's open-data-set error while open.
  void Prepare();
  void UnPrepare();
  bool Prepared() const { return statement_ != nullptr; }
  // Runs any statement; a SELECT without INTO is opened as by Open.
  void ExecSQL();
  int64_t RowsAffected() const { return rowsAffected_; }
  bool ResultIsLive() const { return Active() && live_; }

 protected:
  void InternalOpen() override;
  void InternalClose() override;

 private:
  // Values in the statement's parameter order, unset ones from DataSource;
  // "No value for parameter 'X'" for one still without a value.
  std::vector<FieldValue> ParameterValues() const;
  std::shared_ptr<TDataDirectory> QueryDirectory();
  SqlLimits Limits();
  void OpenResult();

  TVdbSession& session_;
  std::string sql_;
  std::string database_;
  bool paramCheck_ = true;
  std::vector<TParam> params_;
  std::unique_ptr<SqlStatement> statement_;
  bool live_ = false;
  std::string resultTable_;     // the canned result's table
  std::string resultDatabase_;  // and where it is: "Memory" or the private directory
  uint64_t memoryTaken_ = 0;    // of MemoryResultBudget, for a result in memory
  int64_t rowsAffected_ = 0;
};

}  // namespace vesk
