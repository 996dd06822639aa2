#pragma once
// The expression tree shared by filters and SQL statements. It is public so
// that index optimisation can read it: after compilation a comparison of a
// column with a constant has the column on the left (`left` a kColumn node,
// `right` a kConstant node), IS [NOT] NULL has its column in `left`, and
// UPPER(column) is a kFunction node with the column as its only argument.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/FieldTypes.h"

namespace vesk {

enum class ExprKind : uint8_t {
  kConstant,    // `value` (null when `isNull`)
  kColumn,      // `source` and `field` name the column
  kUnary,       // `code` an ExprOp; operand in `left`
  kBinary,      // `code` an ExprOp; operands in `left` and `right` (see ExprOp for the rest)
  kFunction,    // `code` an ExprFunction; arguments in `args`
  kAggregate,   // `code` an ExprAggregate; argument in `args` (none for COUNT(*))
  kParameter,   // `parameter` its position, `name` its name (empty for ?)
  kAllColumns,  // * in a select list or COUNT(*)
};

// Operator codes; the first ones are the engine's historic numbers.
enum ExprOp : uint16_t {
  kOpIsNull = 1,
  kOpIsNotNull = 2,
  kOpEqual = 3,
  kOpNotEqual = 4,
  kOpGreater = 5,
  kOpLess = 6,
  kOpGreaterEqual = 7,
  kOpLessEqual = 8,
  kOpNot = 9,
  kOpAnd = 10,
  kOpOr = 11,
  kOpNegate = 15,
  kOpPlus = 16,  // unary +
  kOpAdd = 17,   // + and ||: numbers add, strings join
  kOpSubtract = 18,
  kOpMultiply = 19,
  kOpDivide = 20,
  kOpLike = 21,  // left LIKE right
  kOpNotLike = 22,
  kOpBetween = 23,  // left BETWEEN args[0] AND args[1]
  kOpNotBetween = 24,
  kOpIn = 25,  // left IN (args...)
  kOpNotIn = 26,
};

// Functions. Texts count characters (UTF-8), positions start at 1. EXTRACT:
// DAYOFWEEK 1 = Sunday ... 7 = Saturday, WEEK (day of year - 1) / 7 + 1.
// TEXTSEARCH is true when every word of the constant occurs among the
// column's words (split and upper-cased as the text index does); TEXTOCCURS
// counts the constant's distinct words that occur.
enum ExprFunction : uint16_t {
  kFnUpper = 1,
  kFnLower,
  kFnLength,
  kFnSubstring,  // args: text, start[, length]
  kFnTrim,       // args: character, text; `option` a TrimMode
  kFnExtract,    // args: value; `option` an ExtractPart
  kFnPos,        // args: searched, text
  kFnOccurs,     // args: searched, text
  kFnReplace,    // args: searched, replacement, text
  kFnCast,       // args: value; `option` the target type code, `size` a string size (0 = none)
  kFnAbs,
  kFnRound,   // args: value[, places]
  kFnIf,      // args: condition, then, else
  kFnIfNull,  // args: value, then (when null), else
  kFnCoalesce,
  kFnTextSearch,   // args: words, column
  kFnTextOccurs,   // args: words, column
  kFnLastAutoInc,  // args: table name
  kFnIdentCurrent,
  kFnCurrentDate,
  kFnCurrentTime,
  kFnCurrentTimestamp,
};

enum ExprAggregate : uint16_t { kAggCount = 1, kAggSum, kAggAvg, kAggMin, kAggMax, kAggRunSum };

enum TrimMode : uint8_t { kTrimLeading = 1, kTrimTrailing, kTrimBoth };
enum ExtractPart : uint8_t {
  kPartYear = 1,
  kPartMonth,
  kPartWeek,
  kPartDay,
  kPartDayOfWeek,
  kPartDayOfYear,
  kPartHour,
  kPartMinute,
  kPartSecond,
};

// Result type codes are the field type codes (FieldTypeCode); 0 is NULL,
// the type of the NULL constant and of parameters before they are bound.
constexpr uint8_t kTypeNull = 0;

struct ExprNode {
  ExprKind kind = ExprKind::kConstant;
  uint16_t code = 0;         // ExprOp, ExprFunction or ExprAggregate
  uint8_t type = kTypeNull;  // result type, set by the type check
  bool isNull = false;       // kConstant: no value
  FieldValue value;          // kConstant: string, int64_t, double, bool, Date, Time, Timestamp or Bcd
  std::unique_ptr<ExprNode> left;
  std::unique_ptr<ExprNode> right;
  std::vector<std::unique_ptr<ExprNode>> args;

  // kColumn
  uint16_t source = 0;    // the table among the statement's sources (0 for a filter)
  uint16_t field = 0;     // 1-based field number
  uint8_t subtype = 0;    // the field's subtype (memo, money, ...)
  std::string tableName;  // correlation name as written, empty when none
  std::string name;       // column or parameter name as written

  // kParameter
  uint16_t parameter = 0;  // 0-based position among the statement's parameters

  uint8_t option = 0;  // TrimMode, ExtractPart or the CAST target type
  uint16_t size = 0;   // CAST to string(size)

  // Prepared comparisons (= and <> between strings, set by compilation):
  bool prefixCompare = false;    // compare only the left's first `prefixLength` characters
  size_t prefixLength = 0;       // characters of the constant on the right
  bool caseInsensitive = false;  // ignore case

  bool IsComparison() const { return kind == ExprKind::kBinary && code >= kOpEqual && code <= kOpLessEqual; }
  bool IsConstant() const { return kind == ExprKind::kConstant; }
  bool IsColumn() const { return kind == ExprKind::kColumn; }
};

using ExprPtr = std::unique_ptr<ExprNode>;

ExprPtr MakeConstant(FieldValue value, uint8_t type);
ExprPtr MakeNullConstant();

// Names as messages show them: "string", "date", ..., "NULL".
std::string TypeName(uint8_t type);
// "=", "LIKE", "NOT BETWEEN", ...; "UPPER", "SUBSTRING", ...
std::string OperatorName(uint16_t op);
std::string FunctionName(uint16_t function);

}  // namespace vesk
