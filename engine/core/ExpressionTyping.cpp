/*
 * Gives types to a parsed expression tree and rejects type mixes the language does not allow.
 * VerifyExpression runs a Checker whose Verify dispatches on the node kind, types the children
 * first, stores each result in the node's type and returns it. Along the way, a string constant
 * compared with a date, time, timestamp, boolean or number is parsed in place into a constant of
 * that type. NULL-typed nodes, parameters and * among them, pass every type check. The first error
 * raises through the error context and ends the walk.
 */
#include "engine/core/ExpressionTyping.h"

#include <cctype>

#include "engine/core/TextUtil.h"
#include "engine/files/RecordCodec.h"

namespace vesk {
namespace {

// Ranks the numeric types from narrowest to widest, with 0 for a non-numeric type; arithmetic and
// common types take the higher rank, and ranks 1 to 4 are the integer types.
int NumericRank(uint8_t type) {
  switch (type) {
    case kTypeSmallInt: return 1;
    case kTypeWord: return 2;
    case kTypeInteger: return 3;
    case kTypeLargeInt: return 4;
    case kTypeBcd: return 5;
    case kTypeFloat: return 6;
    default: return 0;
  }
}

bool IsTemporal(uint8_t type) { return type == kTypeDate || type == kTypeTime || type == kTypeTimestamp; }

bool IsMemoColumn(const ExprNode& node) {
  // Only a column node counts, so a memo-typed result of any other expression is not accepted
  // where this is tested.
  return node.IsColumn() && IsMemoType(node.type, node.subtype);
}

// Whether values of the two types can be compared.
bool Comparable(uint8_t a, uint8_t b) {
  // NULL compares with anything, numbers compare across numeric types, and a date compares with a
  // timestamp; any other pair must share one type, and blobs never compare.
  if (a == kTypeNull || b == kTypeNull) return true;
  if (IsNumericType(a) && IsNumericType(b)) return true;
  if ((a == kTypeDate && b == kTypeTimestamp) || (a == kTypeTimestamp && b == kTypeDate)) return true;
  return a == b && a != kTypeBlob;
}

// hh:mm[:ss[.zzz]] with an optional AM or PM.
bool ParseTimeConstant(const std::string& text, FieldValue& out) {
  FieldDefinition field;
  field.type = kTypeTime;
  std::string body = Trim(text);
  int shift = -1;  // -1 none, 0 AM, 12 PM
  // The suffix is taken only when something comes before it, so a bare "AM" is parsed as it
  // stands.
  if (body.size() > 2) {
    std::string suffix = body.substr(body.size() - 2);
    if (EqualsNoCase(suffix, "AM") || EqualsNoCase(suffix, "PM")) {
      shift = EqualsNoCase(suffix, "PM") ? 12 : 0;
      body = Trim(body.substr(0, body.size() - 2));
    }
  }
  if (!ParseConstant(field, body, out) || IsNull(out)) return false;
  if (shift >= 0) {
    int ms = std::get<Time>(out).ms;
    int hour = ms / 3600000;
    // A 12-hour clock needs hour 1 to 12, and hour 12 maps to 0 before the shift: "12:10 AM"
    // becomes 00:10, "12:10 PM" stays 12:10, and "3:30 PM" gains 12 hours to 15:30.
    if (hour < 1 || hour > 12) return false;
    ms += ((hour % 12) + shift - hour) * 3600000;
    out = Time{ms};
  }
  return true;
}

// Names the kind in the error for a constant that fails to convert; every type not listed reads
// "number".
const char* ConstantKind(uint8_t type) {
  switch (type) {
    case kTypeDate: return "date";
    case kTypeTime: return "time";
    case kTypeTimestamp: return "date and time";
    case kTypeBoolean: return "boolean";
    default: return "number";
  }
}

class Checker {
 public:
  explicit Checker(const ExpressionErrorContext& errors) : errors_(errors) {}

  // Constants and columns keep the type the parser gave them; parameters and * are typed NULL, so
  // every Require accepts them.
  uint8_t Verify(ExprNode& node) {
    switch (node.kind) {
      case ExprKind::kConstant:
      case ExprKind::kColumn: break;
      case ExprKind::kParameter:
      case ExprKind::kAllColumns: node.type = kTypeNull; break;
      case ExprKind::kUnary: node.type = Unary(node); break;
      case ExprKind::kBinary: node.type = Binary(node); break;
      case ExprKind::kFunction: node.type = Function(node); break;
      case ExprKind::kAggregate: node.type = Aggregate(node); break;
    }
    return node.type;
  }

 private:
  [[noreturn]] void Mismatch(uint8_t a, uint8_t b, const std::string& what) const {
    errors_.RaiseIn("Type mismatch between " + TypeName(a) + " and " + TypeName(b) + " for the " + what);
  }

  // The argument must be of a type accepted by `accepts` (NULL always is).
  template <typename Accepts>
  uint8_t Require(ExprNode& arg, Accepts accepts, uint8_t expected, const std::string& what) {
    // The argument is verified here, so callers pass untyped nodes; `expected` only names the
    // wanted type in the error message.
    uint8_t type = Verify(arg);
    if (type != kTypeNull && !accepts(type)) Mismatch(type, expected, what);
    return type;
  }
  uint8_t RequireString(ExprNode& arg, const std::string& what) {
    return Require(
        arg, [](uint8_t t) { return t == kTypeString; }, kTypeString, what);
  }
  uint8_t RequireInteger(ExprNode& arg, const std::string& what) {
    return Require(arg, IsIntegerType, kTypeInteger, what);
  }
  uint8_t RequireBoolean(ExprNode& arg, const std::string& what) {
    return Require(
        arg, [](uint8_t t) { return t == kTypeBoolean; }, kTypeBoolean, what);
  }

  // Turns a string constant into a constant of `type` when compared with it.
  void ConvertConstant(ExprNode& constant, uint8_t type) const {
    // Only string constants convert, and only toward a temporal, boolean or numeric type; a string
    // constant compared with a string keeps its text.
    if (!constant.IsConstant() || constant.type != kTypeString) return;
    if (!IsTemporal(type) && type != kTypeBoolean && !IsNumericType(type)) return;
    constant.type = type;
    // A NULL constant takes the new type without any parsing.
    if (constant.isNull) return;
    const std::string text = std::get<std::string>(constant.value);
    FieldDefinition field;
    field.type = type;
    FieldValue value;
    bool ok = type == kTypeTime ? ParseTimeConstant(text, value) : ParseConstant(field, Trim(text), value);
    // When the text is not an integer, it is retried as a float and the constant becomes float:
    // '2.5' against an integer column yields float 2.5, which Comparable still accepts.
    if (!ok && IsIntegerType(type)) {
      field.type = kTypeFloat;  // a fraction compared with an integer column
      ok = ParseConstant(field, Trim(text), value);
      constant.type = kTypeFloat;
    }
    if (type == kTypeTimestamp && !ok) {
      // A date and a time, the time possibly with AM or PM.
      size_t blank = text.find(' ');
      FieldValue date, time;
      field.type = kTypeDate;
      if (blank != std::string::npos && ParseConstant(field, text.substr(0, blank), date) && !IsNull(date) &&
          ParseTimeConstant(text.substr(blank + 1), time)) {
        // Day count times 86400000 ms plus the time's ms: day 2 at 01:00 gives 2*86400000 +
        // 3600000 = 176400000.
        value = Timestamp{double(std::get<Date>(date).day) * 86400000.0 + std::get<Time>(time).ms};
        ok = true;
      }
    }
    if (!ok || IsNull(value)) errors_.Raise("'" + text + "' is not a valid " + ConstantKind(type));
    constant.value = std::move(value);
  }

  // Types both sides, converting a string constant on either side.
  void CheckComparable(ExprNode& a, ExprNode& b, const std::string& what) {
    // Both sides are typed before either converts, so each string constant sees the other side's
    // type; b is then checked against a's converted type.
    Verify(a);
    Verify(b);
    ConvertConstant(a, b.type);
    ConvertConstant(b, a.type);
    if (!Comparable(a.type, b.type)) Mismatch(a.type, b.type, what);
  }

  uint8_t Unary(ExprNode& node) {
    std::string what = OperatorName(node.code) + " operator";
    switch (node.code) {
      case kOpIsNull:
      // IS [NOT] NULL accepts an operand of any type.
      case kOpIsNotNull: Verify(*node.left); return kTypeBoolean;
      case kOpNot: RequireBoolean(*node.left, what); return kTypeBoolean;
      // Any other unary code needs a number and keeps its type; a NULL operand stays NULL.
      default: return Require(*node.left, IsNumericType, kTypeFloat, what);
    }
  }

  uint8_t Binary(ExprNode& node) {
    std::string what = OperatorName(node.code) + " operator";
    switch (node.code) {
      case kOpAnd:
      case kOpOr:
        RequireBoolean(*node.left, what);
        RequireBoolean(*node.right, what);
        return kTypeBoolean;
      case kOpLike:
      case kOpNotLike:
        // The left side may be a memo column instead of a string; the pattern must be a string.
        if (!IsMemoColumn(*node.left)) RequireString(*node.left, what);
        RequireString(*node.right, what);
        return kTypeBoolean;
      case kOpBetween:
      case kOpNotBetween:
      case kOpIn:
      case kOpNotIn:
        // The left side is checked against each bound or list item in turn, so each item may
        // convert a string constant against it.
        for (ExprPtr& arg : node.args) CheckComparable(*node.left, *arg, what);
        return kTypeBoolean;
      case kOpAdd:
      case kOpSubtract:
      case kOpMultiply:
      case kOpDivide: return Arithmetic(node, what);
      default: CheckComparable(*node.left, *node.right, what); return kTypeBoolean;
    }
  }

  uint8_t Arithmetic(ExprNode& node, const std::string& what) {
    uint8_t a = Verify(*node.left);
    uint8_t b = Verify(*node.right);
    // With one NULL side, the result takes the other side's type when that side is a number, a
    // string under +, or a temporal value under codes up to kOpSubtract; two NULL sides give NULL.
    if (a == kTypeNull || b == kTypeNull) {
      uint8_t other = a == kTypeNull ? b : a;
      if (other == kTypeNull || IsNumericType(other) || (node.code == kOpAdd && other == kTypeString) ||
          (node.code <= kOpSubtract && IsTemporal(other))) {
        return other;
      }
      Mismatch(a, b, what);
    }
    // Two numbers give the higher-ranked type: integer plus word is integer, and smallint times
    // float is float.
    if (IsNumericType(a) && IsNumericType(b)) return NumericRank(a) >= NumericRank(b) ? a : b;
    if (node.code == kOpAdd && a == kTypeString && b == kTypeString) return kTypeString;
    if (node.code == kOpAdd || node.code == kOpSubtract) {
      // Adding an integer to, or subtracting one from, a date, time or timestamp keeps the
      // temporal type.
      if (IsTemporal(a) && IsIntegerType(b)) return a;
      if (node.code == kOpAdd && IsIntegerType(a) && IsTemporal(b)) return b;
      // Subtracting two values of one temporal type gives largeint; a date minus a timestamp is a
      // mismatch.
      if (node.code == kOpSubtract && IsTemporal(a) && a == b) return kTypeLargeInt;
    }
    Mismatch(a, b, what);
  }

  // The type of values that may come from any of `args` (IF, IFNULL, COALESCE).
  uint8_t CommonType(std::vector<ExprPtr>& args, size_t first, const std::string& what) {
    // NULL arguments add nothing, numbers widen to the highest rank, and other types must be
    // equal: branches typed smallint and float give float, and all-NULL branches give NULL.
    uint8_t common = kTypeNull;
    for (size_t i = first; i < args.size(); ++i) {
      uint8_t type = Verify(*args[i]);
      if (type == kTypeNull) continue;
      if (common == kTypeNull) {
        common = type;
      } else if (IsNumericType(common) && IsNumericType(type)) {
        if (NumericRank(type) > NumericRank(common)) common = type;
      } else if (common != type) {
        Mismatch(common, type, what);
      }
    }
    return common;
  }

  uint8_t Function(ExprNode& node) {
    std::string what = FunctionName(node.code) + " function argument";
    auto& args = node.args;
    switch (node.code) {
      case kFnUpper:
      case kFnLower: RequireString(*args[0], what); return kTypeString;
      case kFnLength: RequireString(*args[0], what); return kTypeInteger;
      case kFnSubstring:
        RequireString(*args[0], what);
        for (size_t i = 1; i < args.size(); ++i) RequireInteger(*args[i], what);
        return kTypeString;
      // Only the second argument is checked as a string.
      case kFnTrim: RequireString(*args[1], what); return kTypeString;
      case kFnExtract: {
        // Parts from kPartHour on are read from a time or a timestamp; earlier parts need a date
        // or a timestamp.
        bool timePart = node.option >= kPartHour;
        Require(
            *args[0], [timePart](uint8_t t) { return t == kTypeTimestamp || t == (timePart ? kTypeTime : kTypeDate); },
            timePart ? kTypeTime : kTypeDate, what);
        return kTypeInteger;
      }
      case kFnPos:
      case kFnOccurs:
        RequireString(*args[0], what);
        RequireString(*args[1], what);
        return kTypeInteger;
      case kFnReplace:
        for (ExprPtr& arg : args) RequireString(*arg, what);
        return kTypeString;
      case kFnCast:
        // Any source type except blob and the byte types may be cast; the result is the target
        // type held in option.
        Require(
            *args[0], [](uint8_t t) { return t != kTypeBlob && t != kTypeBytes && t != kTypeVarBytes; }, node.option,
            what);
        return node.option;
      case kFnAbs: return Require(*args[0], IsNumericType, kTypeFloat, what);
      case kFnRound:
        // The places argument is optional and must be an integer; the result keeps the value's
        // numeric type.
        if (args.size() > 1) RequireInteger(*args[1], what);
        return Require(*args[0], IsNumericType, kTypeFloat, what);
      case kFnIf: RequireBoolean(*args[0], what); return CommonType(args, 1, what);
      // The tested value may be of any type; the result type comes from the remaining arguments.
      case kFnIfNull: Verify(*args[0]); return CommonType(args, 1, what);
      case kFnCoalesce: return CommonType(args, 0, what);
      case kFnTextSearch:
      case kFnTextOccurs: {
        RequireString(*args[0], what);
        const ExprNode& column = *args[1];
        Verify(*args[1]);
        std::string function = FunctionName(node.code);
        // The words must be a string constant, and the searched argument must itself be a string
        // or memo column, not an expression over one.
        if (!args[0]->IsConstant()) errors_.RaiseIn("The words of " + function + " must be a string constant");
        if (!column.IsColumn() || (column.type != kTypeString && !IsMemoColumn(column))) {
          errors_.RaiseIn(function + " must search a string or memo column");
        }
        return node.code == kFnTextSearch ? kTypeBoolean : kTypeInteger;
      }
      case kFnLastAutoInc:
      case kFnIdentCurrent: return kTypeInteger;
      case kFnCurrentDate: return kTypeDate;
      case kFnCurrentTime: return kTypeTime;
      case kFnCurrentTimestamp: return kTypeTimestamp;
      default: errors_.RaiseIn("Invalid function");
    }
  }

  uint8_t Aggregate(ExprNode& node) {
    std::string what = "aggregate function argument";
    // The argument is typed first so the result can follow it; Require below verifies it again,
    // which gives the same type.
    uint8_t type = Verify(*node.args[0]);
    switch (node.code) {
      case kAggCount: return kTypeInteger;
      case kAggAvg: Require(*node.args[0], IsNumericType, kTypeFloat, what); return kTypeFloat;
      case kAggSum:
      case kAggRunSum:
        Require(*node.args[0], IsNumericType, kTypeFloat, what);
        // Integer sums become largeint, float and bcd sums keep their type, and a NULL argument
        // stays NULL.
        return IsIntegerType(type) ? uint8_t{kTypeLargeInt} : type;
      default:
        // Other aggregate codes take their argument's type; only a blob is refused.
        if (type == kTypeBlob) Mismatch(type, kTypeString, what);
        return type;
    }
  }

  const ExpressionErrorContext& errors_;
};

}  // namespace

bool IsNumericType(uint8_t type) { return NumericRank(type) > 0; }
bool IsIntegerType(uint8_t type) { return NumericRank(type) > 0 && NumericRank(type) <= 4; }

// Types the whole tree in place; the root may come out NULL, as for a lone parameter.
void VerifyExpression(ExprNode& node, const ExpressionErrorContext& errors) { Checker(errors).Verify(node); }

}  // namespace vesk
