#pragma once
// The syntax tree of one SQL statement. Expressions are kept as their source
// text: they are parsed once for syntax when the statement is read, and again
// against the real columns once the statement's tables are open.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/files/FieldTypes.h"

namespace vesk {

enum class SqlStatementType {
  stUnknown,
  stSelect,
  stInsert,
  stUpdate,
  stDelete,
  stCreateTable,
  stCreateIndex,
  stAlterTable,
  stDropIndex,
  stDropTable,
  stStartTransaction,
  stRollbackTransaction,
  stCommitTransaction,
};

// An expression as written. `firstParameter` is the statement-wide position
// of its first parameter: the expression's own parameters follow in order.
struct SqlExpression {
  std::string text;
  uint16_t firstParameter = 0;
  uint16_t parameterCount = 0;
  bool hasAggregate = false;  // COUNT, SUM, ... occur in it
  bool empty() const { return text.empty(); }
};

// A table as named in the statement: `name` without directory or ".DAT",
// `directory` empty (the query's database), a path, or "Memory".
struct SqlTableName {
  std::string name;
  std::string directory;
  std::string alias;  // the correlation name: the alias, else the name
};

struct SqlResultColumn {
  bool allColumns = false;  // * or table.*
  std::string table;        // of table.*
  SqlExpression expression;
  std::string alias;  // [AS] name, empty when none
};

enum class SqlJoinKind { kComma, kInner, kLeft, kRight };

struct SqlJoin {
  SqlJoinKind kind = SqlJoinKind::kComma;
  SqlTableName table;
  SqlExpression condition;  // empty for a comma join
};

// ORDER BY and GROUP BY items: a result column by number (1-based) or an expression.
struct SqlOrderItem {
  int columnNumber = 0;  // 0 when `expression` names it
  SqlExpression expression;
  bool descending = false;
};

struct SqlSelect {
  bool distinct = false;
  std::vector<SqlResultColumn> columns;
  std::optional<SqlTableName> into;
  SqlTableName from;
  std::vector<SqlJoin> joins;  // the further tables, in order
  SqlExpression where;
  std::vector<SqlOrderItem> groupBy;
  SqlExpression having;
  std::vector<SqlOrderItem> orderBy;
  bool orderNoCase = false;
  std::optional<int64_t> top;
  bool noJoinOptimize = false;
  bool unionAll = false;              // of the next part
  std::vector<SqlSelect> unionParts;  // the SELECTs after UNION [ALL], each with its own unionAll
};

struct SqlAssignment {
  std::string column;
  SqlExpression value;
};

struct SqlUpdate {
  SqlTableName table;
  std::vector<SqlAssignment> assignments;
  std::vector<SqlJoin> from;  // FROM tables after the updated one
  SqlExpression where;
  bool noAutoInc = false;
  std::optional<int64_t> commitInterval;
  bool flush = false;
};

struct SqlInsert {
  SqlTableName table;
  std::vector<std::string> columns;  // empty: every column in order
  std::vector<SqlExpression> values;
  std::optional<SqlSelect> select;
};

struct SqlDelete {
  SqlTableName table;
  SqlExpression where;
};

// A column of CREATE TABLE or ALTER TABLE ADD: `type`/`subtype` from the
// schema type names (string(40), integer, memo, bcd(2), ...).
struct SqlColumnDefinition {
  FieldDefinition field;
};

struct SqlIndexDefinition {
  std::string name;
  bool unique = false;
  bool caseInsensitive = false;
  bool primary = false;
  std::vector<std::string> columns;
  std::vector<bool> descending;
};

struct SqlCreateTable {
  SqlTableName table;
  std::vector<SqlColumnDefinition> columns;
  std::optional<SqlIndexDefinition> primaryKey;
};

struct SqlAlterTable {
  SqlTableName table;
  std::vector<SqlColumnDefinition> added;
  std::vector<std::string> dropped;
};

struct SqlStatement {
  SqlStatementType type = SqlStatementType::stUnknown;
  std::vector<std::string> parameters;  // :name (empty for ?) in order of appearance
  SqlSelect select;                     // stSelect
  SqlInsert insert;                     // stInsert
  SqlUpdate update;                     // stUpdate
  SqlDelete remove;                     // stDelete
  SqlCreateTable createTable;           // stCreateTable
  SqlIndexDefinition index;             // stCreateIndex, stDropIndex (name)
  SqlTableName table;                   // stCreateIndex, stDropIndex, stDropTable
  SqlAlterTable alter;                  // stAlterTable
  bool flush = false;                   // COMMIT ... FLUSH
};

}  // namespace vesk
