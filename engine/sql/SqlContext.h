#pragma once
// What the execution of one statement works with: the tables it names, open
// with a cursor each, the parameter values, the aggregate values of the
// group being finished, and the binding of expression texts to those tables.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/DataCursor.h"
#include "engine/core/DataDirectory.h"
#include "engine/core/ExpressionCompiler.h"
#include "engine/core/ExpressionEvaluator.h"
#include "engine/core/ExpressionParser.h"
#include "engine/sql/SqlStatement.h"

namespace vesk {

// Told how far a statement has got, in percent; returning false stops it.
using SqlProgressHandler = std::function<bool(int percent)>;

// Sizes, limits and listeners the executor takes from its caller.
struct SqlLimits {
  int64_t maxRowCount = -1;  // -1: all rows
  // Reading and changing rows (a stop ends the statement early, keeping
  // what it finished: the rows found so far, the parts already committed).
  SqlProgressHandler progress;
  // Filling a result table (canned result, INTO); its answer is not asked.
  std::function<void(int percent)> saveProgress;
  int progressSteps = 20;  // reports per operation
};

// Turns counts of work done into the percentages a handler is told: each
// time the work crosses another 100 / steps percent, and once at 100.
class SqlProgress {
 public:
  SqlProgress(SqlProgressHandler handler, int steps, uint64_t total);
  // `done` units of the total are finished; false once the handler asked to stop.
  bool Advance(uint64_t done);
  // The closing 100 percent (once; not after a stop).
  void Finish();
  bool Stopped() const { return stopped_; }

 private:
  SqlProgressHandler handler_;
  uint64_t total_;
  int step_;
  int next_;  // the next percentage worth a report
  bool stopped_ = false;
  bool finished_ = false;
};

// The directory of a table as the statement names it: `database` for a bare
// name, the session's "Memory" directory, or a path.
std::shared_ptr<TDataDirectory> DirectoryOf(const std::shared_ptr<TDataDirectory>& database, const SqlTableName& table);

// Opens `table` of its directory (shared, writable unless `readOnly`).
std::shared_ptr<TDataTable> OpenSqlTable(const std::shared_ptr<TDataDirectory>& database, const SqlTableName& table,
                                         bool readOnly);

class SqlContext : public ExpressionEnvironment {
 public:
  struct Source {
    SqlTableName name;
    std::shared_ptr<TDataTable> table;
    std::unique_ptr<TDataCursor> cursor;  // physical order
  };

  SqlContext(std::shared_ptr<TDataDirectory> database, std::vector<FieldValue> parameters);

  // Opens a source; its position is the `source` of the columns bound to it.
  uint16_t AddSource(const SqlTableName& name, bool readOnly);
  std::vector<Source>& Sources() { return sources_; }
  TDataDirectory& Database() { return *database_; }
  const std::shared_ptr<TDataDirectory>& DatabasePointer() const { return database_; }

  // Parses, types and compiles an expression against the sources: WHERE
  // rules (no partial compare, case kept). Errors are 11949 ending in `words`.
  [[nodiscard]] ExprPtr Bind(const SqlExpression& expression, const std::string& words, bool aggregates) const;
  // Finds a column of the sources; nullopt when there is none.
  std::optional<ColumnBinding> Resolve(const std::string& table, const std::string& name) const;
  // The evaluator over the sources (created after the last AddSource).
  const ExpressionEvaluator& Evaluator() const;

  // Aggregate values of the group being finished, by node.
  std::map<const ExprNode*, FieldValue>& Aggregates() { return aggregates_; }

  // ExpressionEnvironment
  bool MemoText(const ExprNode& column, const uint8_t* record, std::string& text) const override;
  std::optional<FieldValue> Parameter(const ExprNode& node) const override;
  std::optional<FieldValue> Aggregate(const ExprNode& node) const override;
  std::optional<int64_t> LastAutoInc(const std::string& table) const override;

 private:
  std::shared_ptr<TDataDirectory> database_;
  std::vector<FieldValue> parameters_;
  std::vector<Source> sources_;
  mutable std::unique_ptr<ExpressionEvaluator> evaluator_;
  std::map<const ExprNode*, FieldValue> aggregates_;
};

// Raises 11949 "Invalid column name '<name>' specified in <clause>".
[[noreturn]] void ThrowInvalidColumn(const std::string& name, const std::string& clause);

}  // namespace vesk
