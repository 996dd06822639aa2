/*
 * Implements the evaluator. Evaluate dispatches on node kind: boolean operators go to Test and its
 * helpers, and arithmetic goes to Arithmetic. Each helper recurses into Evaluate or Text for its
 * operands. Text views the record slot or constant directly and uses a scratch string only for
 * memos and computed values, so text comparisons avoid copies. Null is the empty variant, with
 * empty text also counted as null. Every comparison helper applies the same null rule before
 * ordering values through Order or the text rules. Errors go through the error context, whose
 * calls never return.
 */
#include "engine/core/ExpressionEvaluator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/ExpressionTyping.h"
#include "engine/files/RecordCodec.h"

namespace vesk {
namespace {

constexpr double kMsPerDay = 86400000.0;

// Other types are null only as the empty variant; zero and false are values.
bool IsEmptyOrNull(const FieldValue& value) {
  if (IsNull(value)) return true;
  const auto* text = std::get_if<std::string>(&value);
  return text != nullptr && text->empty();
}

template <typename T>
int ThreeWay(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Unsigned byte order, a prefix before its extensions.
int CompareBytes(const Bytes& a, const Bytes& b) {
  const size_t common = std::min(a.size(), b.size());
  // memcmp is skipped when a side is empty, since it needs valid pointers even for zero bytes.
  // {1,2} against {1,2,3} ties on the common part, and the shorter sorts first.
  if (const int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common); order != 0) return order < 0 ? -1 : 1;
  return ThreeWay(a.size(), b.size());
}

// Any code not listed is taken as >=, so callers pass only comparison codes.
bool OrderHolds(uint16_t op, int order) {
  switch (op) {
    case kOpEqual: return order == 0;
    case kOpNotEqual: return order != 0;
    case kOpLess: return order < 0;
    case kOpGreater: return order > 0;
    case kOpLessEqual: return order <= 0;
    default: return order >= 0;
  }
}

}  // namespace

// Strings, dates and other non-numbers give 0. A BCD converts from its decimal text, so
// unparseable text also gives 0.
double NumberAsDouble(const FieldValue& value) {
  if (const auto* i = std::get_if<int64_t>(&value)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&value)) return *d;
  if (const auto* b = std::get_if<Bcd>(&value)) return std::strtod(b->text.c_str(), nullptr);
  if (const auto* f = std::get_if<bool>(&value)) return *f ? 1 : 0;
  return 0;
}

int64_t NumberAsInt64(const FieldValue& value) {
  if (const auto* i = std::get_if<int64_t>(&value)) return *i;
  double d = NumberAsDouble(value);
  // NaN and values beyond about ±9.2e18 give 0 instead of overflowing the rounding. 2.5 rounds to
  // 3 and -2.5 to -3.
  if (!(d > -9.2e18 && d < 9.2e18)) return 0;
  return std::llround(d);
}

// Infinity and NaN, from overflow or 0/0, become null, as does an integer result outside the int64
// range. A BCD is rebuilt from the formatted double.
FieldValue NumberOfType(double value, uint8_t type) {
  if (!std::isfinite(value)) return std::monostate{};
  if (IsIntegerType(type)) {
    if (!(value > -9.2e18 && value < 9.2e18)) return std::monostate{};
    return static_cast<int64_t>(std::llround(value));
  }
  if (type == kTypeBcd) return Bcd{FormatValue(value)};
  return value;
}

ExpressionEvaluator::ExpressionEvaluator(std::vector<std::span<const FieldDefinition>> sources, TableLocale locale,
                                         ExpressionErrorContext errors, const ExpressionEnvironment* environment)
    : sources_(std::move(sources)),
      rules_(locale, errors.table),
      errors_(std::move(errors)),
      environment_(environment),
      textParameters_(environment != nullptr ? environment->TextParameters() : DefaultTextIndexParameters()) {}

// Field numbers are 1-based, so 0 and anything past the source's field count raise an
// invalid-column error.
const FieldDefinition& ExpressionEvaluator::FieldOf(const ExprNode& column) const {
  if (column.source >= sources_.size() || column.field == 0 || column.field > sources_[column.source].size()) {
    errors_.RaiseIn("Invalid column name '" + column.name + "'");
  }
  return sources_[column.source][column.field - 1];
}

// A string column yields a view into the slot and is null when empty. A memo is read into scratch
// through the environment, and an error is raised when there is none. Any other node is evaluated
// and moved into scratch, so `out` outlives the temporary.
bool ExpressionEvaluator::Text(const ExprNode& node, RecordSet records, std::string& scratch,
                               std::string_view& out) const {
  if (node.IsColumn() && node.source < records.size()) {
    const FieldDefinition& field = FieldOf(node);
    const uint8_t* slot = records[node.source];
    if (field.type == kTypeString) {
      out = StoredText(field, slot);
      return !out.empty();
    }
    if (field.type == kTypeBlob) {
      if (environment_ == nullptr || !environment_->MemoText(node, slot, scratch)) {
        errors_.RaiseIn("The memo column " + field.name + " cannot be read");
      }
      out = scratch;
      return !out.empty();
    }
  }
  if (node.IsConstant()) {
    const auto* text = std::get_if<std::string>(&node.value);
    if (node.isNull || text == nullptr) return false;
    out = *text;  // a prepared prefix may be empty and still not null
    return true;
  }
  FieldValue value = Evaluate(node, records);
  auto* text = std::get_if<std::string>(&value);
  if (text == nullptr || text->empty()) return false;
  scratch = std::move(*text);
  out = scratch;
  return true;
}

bool ExpressionEvaluator::IsNullOperand(const ExprNode& node, RecordSet records) const {
  if (node.IsColumn() && node.source < records.size()) {
    const FieldDefinition& field = FieldOf(node);
    const uint8_t* slot = records[node.source];
    if (FieldIsNull(field, slot)) return true;
    // A non-null string column is still reported null when its byte at offset + 1 is zero. This
    // keeps the empty-text rule without decoding the text.
    return field.type == kTypeString && slot[field.offset + 1] == 0;
  }
  return IsEmptyOrNull(Evaluate(node, records));
}

FieldValue ExpressionEvaluator::Evaluate(const ExprNode& node, RecordSet records) const {
  switch (node.kind) {
    case ExprKind::kConstant: return node.value;
    case ExprKind::kColumn: {
      if (node.source >= records.size()) errors_.RaiseIn("The column " + node.name + " has no record");
      // Memo columns have no inline value, so their text comes through Text and the environment,
      // and a null memo becomes null.
      if (node.type == kTypeBlob) {
        std::string scratch;
        std::string_view text;
        if (!Text(node, records, scratch, text)) return std::monostate{};
        return std::string(text);
      }
      FieldValue value = GetFieldValue(FieldOf(node), records[node.source]);
      // An integer read from a column typed float is widened, so callers above see a double.
      if (node.type == kTypeFloat && std::holds_alternative<int64_t>(value)) return NumberAsDouble(value);
      return value;
    }
    case ExprKind::kUnary: return Unary(node, records);
    case ExprKind::kBinary:
      if (node.code >= kOpAdd && node.code <= kOpDivide) return Arithmetic(node, records);
      return Test(node, records);
    case ExprKind::kFunction: return Function(node, records);
    case ExprKind::kParameter:
    case ExprKind::kAggregate: {
      std::optional<FieldValue> value;
      if (environment_ != nullptr) {
        value = node.kind == ExprKind::kParameter ? environment_->Parameter(node) : environment_->Aggregate(node);
      }
      // With no environment, or one that returns nothing, an error is raised naming the parameter.
      if (!value)
        errors_.RaiseIn(node.kind == ExprKind::kParameter ? "No value for parameter '" + node.name + "'"
                                                          : std::string("Aggregate value not available"));
      return *value;
    }
    case ExprKind::kAllColumns: break;
  }
  // Reached only for kAllColumns. RaiseIn never returns, so no return value is needed here.
  errors_.RaiseIn("* (all columns) symbol is not allowed");
}

bool ExpressionEvaluator::IsTrue(const ExprNode& node, RecordSet records) const { return Test(node, records); }

// AND and OR short-circuit, so the right side is not evaluated, and cannot raise, once the left
// decides. Other nodes are evaluated, and only a true bool counts; null and any non-bool value are
// false.
bool ExpressionEvaluator::Test(const ExprNode& node, RecordSet records) const {
  if (node.kind == ExprKind::kBinary) {
    switch (node.code) {
      case kOpAnd: return Test(*node.left, records) && Test(*node.right, records);
      case kOpOr: return Test(*node.left, records) || Test(*node.right, records);
      case kOpLike: return Like(node, records);
      case kOpNotLike: return !Like(node, records);
      case kOpBetween: return Between(node, records);
      case kOpNotBetween: return !Between(node, records);
      case kOpIn: return In(node, records);
      case kOpNotIn: return !In(node, records);
      default:
        if (node.IsComparison()) return Compare(node, records);
        break;
    }
  } else if (node.kind == ExprKind::kUnary) {
    switch (node.code) {
      case kOpNot: return !Test(*node.left, records);
      case kOpIsNull: return IsNullOperand(*node.left, records);
      case kOpIsNotNull: return !IsNullOperand(*node.left, records);
      default: break;
    }
  }
  FieldValue value = Evaluate(node, records);
  const auto* flag = std::get_if<bool>(&value);
  return flag != nullptr && *flag;
}

bool ExpressionEvaluator::Compare(const ExprNode& node, RecordSet records) const {
  // A string on either side takes the text path, where the prefix and case options set by the
  // compiler take effect.
  if (node.left->type == kTypeString || node.right->type == kTypeString) return CompareTexts(node, records);
  FieldValue a = Evaluate(*node.left, records);
  FieldValue b = Evaluate(*node.right, records);
  bool nullA = IsEmptyOrNull(a), nullB = IsEmptyOrNull(b);
  if (nullA || nullB) {
    if (node.code == kOpEqual) return nullA && nullB;
    if (node.code == kOpNotEqual) return nullA != nullB;
    return false;
  }
  return OrderHolds(node.code, Order(a, b));
}

bool ExpressionEvaluator::CompareTexts(const ExprNode& node, RecordSet records) const {
  std::string scratchA, scratchB;
  std::string_view a, b;
  bool hasA = Text(*node.left, records, scratchA, a);
  bool hasB = Text(*node.right, records, scratchB, b);
  if (!hasA || !hasB) {
    if (node.code == kOpEqual) return !hasA && !hasB;
    if (node.code == kOpNotEqual) return hasA != hasB;
    return false;
  }
  bool equality = node.code == kOpEqual || node.code == kOpNotEqual;
  // With prefix 'AB' of length 2, 'ABCD' is cut to 'AB' and compares equal. Only the left is cut,
  // since Prepare put the column there.
  if (equality && node.prefixCompare) a = Utf8Head(a, node.prefixLength);
  return OrderHolds(node.code, rules_.Compare(a, b, equality && node.caseInsensitive));
}

// Both values not null.
int ExpressionEvaluator::Order(const FieldValue& a, const FieldValue& b) const {
  // Tries same-kind pairs in turn. Mixed int64, double and BCD values compare as doubles. A Date
  // against a Timestamp compares in milliseconds, with day 2 being 172800000 ms. Any other pair
  // raises a type-mismatch error.
  if (const auto* s = std::get_if<std::string>(&a); s != nullptr && std::holds_alternative<std::string>(b)) {
    return rules_.Compare(*s, std::get<std::string>(b), false);
  }
  if (const auto* i = std::get_if<int64_t>(&a); i != nullptr && std::holds_alternative<int64_t>(b)) {
    return ThreeWay(*i, std::get<int64_t>(b));
  }
  auto isNumber = [](const FieldValue& v) {
    return std::holds_alternative<int64_t>(v) || std::holds_alternative<double>(v) || std::holds_alternative<Bcd>(v);
  };
  if (isNumber(a) && isNumber(b)) return ThreeWay(NumberAsDouble(a), NumberAsDouble(b));
  auto moment = [](const FieldValue& v, double& ms) {
    if (const auto* d = std::get_if<Date>(&v)) return ms = d->day * kMsPerDay, true;
    if (const auto* t = std::get_if<Timestamp>(&v)) return ms = t->ms, true;
    return false;
  };
  double x = 0, y = 0;
  if (moment(a, x) && moment(b, y)) return ThreeWay(x, y);
  if (const auto* t = std::get_if<Time>(&a); t != nullptr && std::holds_alternative<Time>(b)) {
    return ThreeWay(t->ms, std::get<Time>(b).ms);
  }
  if (const auto* f = std::get_if<bool>(&a); f != nullptr && std::holds_alternative<bool>(b)) {
    return ThreeWay(*f, std::get<bool>(b));
  }
  if (const auto* x = std::get_if<Bytes>(&a); x != nullptr && std::holds_alternative<Bytes>(b)) {
    return CompareBytes(*x, std::get<Bytes>(b));
  }
  errors_.RaiseIn("Type mismatch between " + FormatValue(a) + " and " + FormatValue(b) + " for the comparison");
}

bool ExpressionEvaluator::Equal(const FieldValue& a, const FieldValue& b) const {
  bool nullA = IsEmptyOrNull(a), nullB = IsEmptyOrNull(b);
  if (nullA || nullB) return nullA && nullB;
  return Order(a, b) == 0;
}

bool ExpressionEvaluator::Like(const ExprNode& node, RecordSet records) const {
  std::string scratchValue, scratchPattern;
  std::string_view value, pattern;
  if (!Text(*node.left, records, scratchValue, value) || !Text(*node.right, records, scratchPattern, pattern)) {
    return false;
  }
  return rules_.Like(value, pattern);
}

bool ExpressionEvaluator::Between(const ExprNode& node, RecordSet records) const {
  if (node.left->type == kTypeString && node.args[0]->type == kTypeString && node.args[1]->type == kTypeString) {
    // Compared in place, as Order would compare the copies.
    std::string scratch, lowScratch, highScratch;
    std::string_view value, low, high;
    // Unlike Text's own rule, empty constant bounds count as null here too, so BETWEEN '' AND 'z'
    // is false.
    if (!Text(*node.left, records, scratch, value) || value.empty() ||
        !Text(*node.args[0], records, lowScratch, low) || low.empty() ||
        !Text(*node.args[1], records, highScratch, high) || high.empty()) {
      return false;
    }
    // Bounds are inclusive and not reordered: 5 BETWEEN 1 AND 10 is true, while 5 BETWEEN 10 AND 1
    // is false.
    return rules_.Compare(value, low, false) >= 0 && rules_.Compare(value, high, false) <= 0;
  }
  FieldValue value = Evaluate(*node.left, records);
  FieldValue low = Evaluate(*node.args[0], records);
  FieldValue high = Evaluate(*node.args[1], records);
  if (IsEmptyOrNull(value) || IsEmptyOrNull(low) || IsEmptyOrNull(high)) return false;
  return Order(value, low) >= 0 && Order(value, high) <= 0;
}

bool ExpressionEvaluator::In(const ExprNode& node, RecordSet records) const {
  const bool texts = node.left->type == kTypeString &&
                     std::all_of(node.args.begin(), node.args.end(), [](const ExprPtr& item) {
                       return item->type == kTypeString;
                     });
  if (texts) {
    // Compared in place, as Equal would compare the copies.
    std::string scratch, itemScratch;
    std::string_view value, item;
    // An empty text is null, a constant's too.
    const bool has = Text(*node.left, records, scratch, value) && !value.empty();
    for (const ExprPtr& entry : node.args) {
      const bool hasItem = Text(*entry, records, itemScratch, item) && !item.empty();
      // Null matches only null. A null value is found when the list holds a null or empty item,
      // and a non-null value skips those items.
      if (has != hasItem) continue;
      if (!has || rules_.Compare(value, item, false) == 0) return true;
    }
    return false;
  }
  FieldValue value = Evaluate(*node.left, records);
  for (const ExprPtr& item : node.args) {
    if (Equal(value, Evaluate(*item, records))) return true;
  }
  return false;
}

FieldValue ExpressionEvaluator::Unary(const ExprNode& node, RecordSet records) const {
  switch (node.code) {
    case kOpNot:
    case kOpIsNull:
    // These are boolean, so their value is Test's result as a bool.
    case kOpIsNotNull: return Test(node, records);
    case kOpPlus: return Evaluate(*node.left, records);
    default: {
      FieldValue value = Evaluate(*node.left, records);
      if (IsNull(value)) return value;
      if (const auto* i = std::get_if<int64_t>(&value)) {
        // Negating INT64_MIN would overflow, so it gives null. Other numbers are negated as
        // doubles and converted back to the node's type.
        return *i == std::numeric_limits<int64_t>::min() ? FieldValue{} : FieldValue{-*i};
      }
      return NumberOfType(-NumberAsDouble(value), node.type);
    }
  }
}

FieldValue ExpressionEvaluator::Arithmetic(const ExprNode& node, RecordSet records) const {
  FieldValue a = Evaluate(*node.left, records);
  FieldValue b = Evaluate(*node.right, records);
  if (IsEmptyOrNull(a) || IsEmptyOrNull(b)) return std::monostate{};
  if (node.type == kTypeString) return std::get<std::string>(a) + std::get<std::string>(b);
  int sign = node.code == kOpSubtract ? -1 : 1;
  // Dates move by days, times and timestamps by milliseconds.
  if (node.type == kTypeDate) {
    // Adds or subtracts days: Date 100 + 3 gives 103. With the number on the left, it is added to
    // the date on the right.
    if (const auto* d = std::get_if<Date>(&a)) return Date{static_cast<int32_t>(d->day + sign * NumberAsInt64(b))};
    return Date{static_cast<int32_t>(std::get<Date>(b).day + NumberAsInt64(a))};
  }
  if (node.type == kTypeTime) {
    const auto* t = std::get_if<Time>(&a);
    int64_t ms = t != nullptr ? t->ms + sign * NumberAsInt64(b) : std::get<Time>(b).ms + NumberAsInt64(a);
    // The double modulo keeps a time within one day. 82800000 + 7200000 ms wraps to 3600000, and
    // -1000 becomes 86399000.
    return Time{static_cast<int32_t>(((ms % 86400000) + 86400000) % 86400000)};
  }
  if (node.type == kTypeTimestamp) {
    if (const auto* t = std::get_if<Timestamp>(&a)) return Timestamp{t->ms + sign * NumberAsDouble(b)};
    return Timestamp{std::get<Timestamp>(b).ms + NumberAsDouble(a)};
  }
  // Order is called only for its check: it raises a type-mismatch error for pairs it cannot
  // compare, such as a Time and a number.
  if (std::holds_alternative<Date>(a) || std::holds_alternative<Time>(a) || std::holds_alternative<Timestamp>(a)) {
    Order(a, b);  // the same kind: a difference in days or milliseconds
    if (const auto* d = std::get_if<Date>(&a)) return int64_t{d->day} - std::get<Date>(b).day;
    if (const auto* t = std::get_if<Time>(&a)) return int64_t{t->ms} - std::get<Time>(b).ms;
    // Timestamp differences are rounded to whole milliseconds.
    return static_cast<int64_t>(std::llround(std::get<Timestamp>(a).ms - std::get<Timestamp>(b).ms));
  }
  if (IsIntegerType(node.type)) {
    int64_t x = NumberAsInt64(a), y = NumberAsInt64(b), result = 0;
    switch (node.code) {
      case kOpAdd:
        // Overflow gives null instead of wrapping, so INT64_MAX + 1 is null.
        if (__builtin_add_overflow(x, y, &result)) return std::monostate{};
        return result;
      case kOpSubtract:
        if (__builtin_sub_overflow(x, y, &result)) return std::monostate{};
        return result;
      case kOpMultiply:
        if (__builtin_mul_overflow(x, y, &result)) return std::monostate{};
        return result;
      default:
        // Division truncates toward zero (-7 / 2 is -3). Division by zero and INT64_MIN / -1,
        // which would overflow, give null.
        if (y == 0 || (x == std::numeric_limits<int64_t>::min() && y == -1)) return std::monostate{};
        return x / y;
    }
  }
  double x = NumberAsDouble(a), y = NumberAsDouble(b);
  switch (node.code) {
    case kOpAdd: return NumberOfType(x + y, node.type);
    case kOpSubtract: return NumberOfType(x - y, node.type);
    case kOpMultiply: return NumberOfType(x * y, node.type);
    // Results pass through NumberOfType, so an overflow to infinity also becomes null.
    default: return y == 0 ? FieldValue{} : NumberOfType(x / y, node.type);
  }
}

}  // namespace vesk
