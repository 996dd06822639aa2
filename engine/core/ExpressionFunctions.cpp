// The functions of the expression language (part of ExpressionEvaluator).

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

#include "engine/core/ExpressionEvaluator.h"
#include "engine/core/ExpressionTyping.h"
#include "engine/files/Utf8.h"

namespace vesk {
namespace {

// Timestamps hold day number times this plus milliseconds of the day; CURRENT_TIMESTAMP builds
// that form and ExtractValue and Cast split it.
constexpr int64_t kMsPerDay = 86400000;

// Day 1 (1 January 0001) was a Monday; 1 = Sunday ... 7 = Saturday.
int DayOfWeek(int32_t day) { return static_cast<int>(((day % 7) + 7) % 7) + 1; }

// Reads the day number and milliseconds of day from a Date, Time or Timestamp; any other kind
// leaves both 0. A Time keeps day 0, so its date parts come from day 0. Example: a timestamp of 3
// days plus 3723000 ms gives day 3 and ms 3723000, so hour 1, minute 2 and second 3.
FieldValue ExtractValue(const FieldValue& value, uint8_t part) {
  int32_t day = 0, ms = 0;
  if (const auto* d = std::get_if<Date>(&value)) {
    day = d->day;
  } else if (const auto* t = std::get_if<Time>(&value)) {
    ms = t->ms;
  } else if (const auto* s = std::get_if<Timestamp>(&value)) {
    // The stored milliseconds are a double, so they are rounded to the nearest whole millisecond
    // before being split.
    auto total = static_cast<int64_t>(std::llround(s->ms));
    day = static_cast<int32_t>(total / kMsPerDay);
    ms = static_cast<int32_t>(total % kMsPerDay);
  }
  int year = 0, month = 0, dayOfMonth = 0;
  CivilDate(day, year, month, dayOfMonth);
  // The count starts at 1 on 1 January of the same year, so 1 February gives 32.
  int dayOfYear = day - DayNumber(year, 1, 1) + 1;
  switch (part) {
    case kPartYear: return int64_t{year};
    case kPartMonth: return int64_t{month};
    // Day of year 8 gives (8 - 1) / 7 + 1 = 2.
    case kPartWeek: return int64_t{(dayOfYear - 1) / 7 + 1};
    case kPartDay: return int64_t{dayOfMonth};
    case kPartDayOfWeek: return int64_t{DayOfWeek(day)};
    case kPartDayOfYear: return int64_t{dayOfYear};
    case kPartHour: return int64_t{ms / 3600000};
    case kPartMinute: return int64_t{ms / 60000 % 60};
    // Seconds, and also any part code not listed above.
    default: return int64_t{ms / 1000 % 60};
  }
}

// Non-overlapping occurrences of `needle` in `text`.
int64_t CountOccurrences(std::string_view text, std::string_view needle) {
  // An empty needle counts 0, because the loop condition checks it first. The search resumes after
  // each match, so "aa" occurs 2 times in "aaaa".
  int64_t count = 0;
  for (size_t at = text.find(needle); !needle.empty() && at != std::string_view::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

double RoundTo(double value, int64_t places) {
  // Negative places round to tens, hundreds and so on: 1234.5 with -2 gives round(12.345) / 0.01 =
  // 1200.
  double scale = std::pow(10.0, static_cast<double>(places));
  return std::round(value * scale) / scale;
}

}  // namespace

// Conditional functions evaluate only the argument they pick. ABS, ROUND and EXTRACT share one
// numeric path, and every other code goes to TextFunction.
FieldValue ExpressionEvaluator::Function(const ExprNode& node, RecordSet records) const {
  const auto& args = node.args;
  switch (node.code) {
    case kFnCurrentDate: return Today();
    case kFnCurrentTime: return TimeOfDayNow();
    case kFnCurrentTimestamp: {
      LocalDateTime now = LocalNow();
      return Timestamp{double(now.date.day) * kMsPerDay + now.time.ms};
    }
    // Only the chosen branch, args[1] or args[2], is evaluated.
    case kFnIf: return Evaluate(*args[Test(*args[0], records) ? 1 : 2], records);
    case kFnIfNull: return Evaluate(*args[IsNullOperand(*args[0], records) ? 1 : 2], records);
    // Returns the first non-null argument; when all of them are null, it returns null.
    case kFnCoalesce:
      for (const ExprPtr& arg : args) {
        FieldValue value = Evaluate(*arg, records);
        if (!IsNull(value)) return value;
      }
      return std::monostate{};
    case kFnCast: return Cast(node, records);
    case kFnTextSearch:
    case kFnTextOccurs: return TextSearch(node, records);
    case kFnLastAutoInc:
    case kFnIdentCurrent: {
      const std::string& table = std::get<std::string>(args[0]->value);
      // The error is raised when there is no environment or it has no value for the table.
      std::optional<int64_t> id = environment_ != nullptr ? environment_->LastAutoInc(table) : std::nullopt;
      if (!id) errors_.RaiseIn("The last auto-increment value of the table " + table + " is not available");
      return *id;
    }
    default: break;
  }
  if (node.code == kFnAbs || node.code == kFnRound || node.code == kFnExtract) {
    FieldValue value = Evaluate(*args[0], records);
    // A null argument gives a null result for all three functions.
    if (IsNull(value)) return value;
    if (node.code == kFnExtract) return ExtractValue(value, node.option);
    // Integers stay exact for ABS and for ROUND without places; ROUND with places goes through
    // double.
    if (const auto* i = std::get_if<int64_t>(&value)) {
      if (node.code == kFnAbs) return *i < 0 ? -*i : *i;
      if (args.size() < 2) return value;
    }
    int64_t places = 0;
    if (node.code == kFnRound && args.size() > 1) {
      FieldValue p = Evaluate(*args[1], records);
      if (IsNull(p)) return std::monostate{};
      // Places are clamped to -18..18, so ROUND(x, 40) rounds to 18 places. A null places argument
      // makes the result null.
      places = std::clamp<int64_t>(NumberAsInt64(p), -18, 18);
    }
    double number = NumberAsDouble(value);
    // The double result is converted back to the node's result type.
    return NumberOfType(node.code == kFnAbs ? std::fabs(number) : RoundTo(number, places), node.type);
  }
  return TextFunction(node, records);
}

// All arguments are evaluated first: string-typed ones into views backed by scratch buffers,
// others as values. Any null argument makes the result null. Only the first three arguments are
// read.
FieldValue ExpressionEvaluator::TextFunction(const ExprNode& node, RecordSet records) const {
  // Text functions take at most three arguments (REPLACE, SUBSTRING).
  constexpr size_t kMaxArgs = 3;
  const auto& args = node.args;
  std::array<std::string, kMaxArgs> scratch;
  std::array<std::string_view, kMaxArgs> texts;
  std::array<FieldValue, kMaxArgs> numbers;
  for (size_t i = 0; i < args.size() && i < kMaxArgs; ++i) {
    if (args[i]->type == kTypeString) {
      if (!Text(*args[i], records, scratch[i], texts[i])) return std::monostate{};
    } else {
      numbers[i] = Evaluate(*args[i], records);
      if (IsNull(numbers[i])) return std::monostate{};
    }
  }
  switch (node.code) {
    case kFnUpper: return rules_.Upper(texts[0]);
    case kFnLower: return rules_.Lower(texts[0]);
    case kFnLength: return static_cast<int64_t>(Utf8Length(texts[0]));
    case kFnSubstring: {
      // The start is clamped to at least 1 and made 0-based, then turned into a byte offset.
      // SUBSTRING('héllo', 2, 3) starts at character index 1 and keeps 3 characters, giving 'éll'.
      // A negative length counts as 0.
      int64_t start = std::max<int64_t>(NumberAsInt64(numbers[1]), 1) - 1;
      size_t from = Utf8Offset(texts[0], static_cast<size_t>(start));
      std::string_view rest = texts[0].substr(from);
      if (args.size() > 2) rest = Utf8Head(rest, static_cast<size_t>(std::max<int64_t>(NumberAsInt64(numbers[2]), 0)));
      return std::string(rest);
    }
    case kFnTrim: {
      // The parser puts the single-character constant in args[0] and the text in args[1].
      // TRIM(BOTH 'x' FROM 'xxaxx') strips both ends and gives 'a'.
      std::string_view text = texts[1];
      std::string_view c = texts[0];
      if (node.option != kTrimTrailing) {
        while (text.substr(0, c.size()) == c) text.remove_prefix(c.size());
      }
      if (node.option != kTrimLeading) {
        while (text.size() >= c.size() && text.substr(text.size() - c.size()) == c) text.remove_suffix(c.size());
      }
      return std::string(text);
    }
    case kFnPos: {
      size_t at = texts[1].find(texts[0]);
      // The byte offset of the match becomes a character position starting at 1; the result is 0
      // when there is no match.
      return at == std::string_view::npos ? int64_t{0} : static_cast<int64_t>(Utf8Length(texts[1].substr(0, at)) + 1);
    }
    case kFnOccurs: return CountOccurrences(texts[1], texts[0]);
    case kFnReplace: {
      std::string out;
      // Arguments are searched, replacement, text. REPLACE('a' WITH 'bb' IN 'aca') gives 'bbcbb'.
      // The search resumes after each replaced match.
      std::string_view text = texts[2], searched = texts[0];
      for (size_t at = text.find(searched); at != std::string_view::npos; at = text.find(searched)) {
        out.append(text.substr(0, at)).append(texts[1]);
        text.remove_prefix(at + searched.size());
      }
      return out.append(text);
    }
    // Any function code not handled above or in Function reaches this error.
    default: errors_.RaiseIn("Invalid function " + FunctionName(node.code));
  }
}

// A null value stays null. STRING formats the value and, when a size is given, keeps that many
// characters. Numbers and booleans convert directly to numeric types and to boolean (nonzero is
// true). A Date becomes a Timestamp at midnight, and a Timestamp splits into a Date or a Time.
// Every other pair is formatted as text and parsed as the target type. The error is raised when
// that parse fails or yields null.
FieldValue ExpressionEvaluator::Cast(const ExprNode& node, RecordSet records) const {
  FieldValue value = Evaluate(*node.args[0], records);
  if (IsNull(value)) return value;
  uint8_t target = node.option;
  if (target == kTypeString) {
    std::string text = FormatValue(value);
    if (node.size > 0) text = std::string(Utf8Prefix(text, node.size));
    return text;
  }
  bool isNumber = std::holds_alternative<int64_t>(value) || std::holds_alternative<double>(value) ||
                  std::holds_alternative<Bcd>(value) || std::holds_alternative<bool>(value);
  if (IsNumericType(target) && isNumber) return NumberOfType(NumberAsDouble(value), target);
  if (target == kTypeBoolean && isNumber) return NumberAsDouble(value) != 0;
  if (target == kTypeTimestamp) {
    if (const auto* d = std::get_if<Date>(&value)) return Timestamp{double(d->day) * kMsPerDay};
  }
  if (const auto* s = std::get_if<Timestamp>(&value)) {
    auto total = static_cast<int64_t>(std::llround(s->ms));
    if (target == kTypeDate) return Date{static_cast<int32_t>(total / kMsPerDay)};
    if (target == kTypeTime) return Time{static_cast<int32_t>(total % kMsPerDay)};
  }
  // Anything else goes through its text.
  FieldDefinition field;
  field.type = target;
  field.decimals = 4;
  FieldValue converted;
  std::string text = FormatValue(value);
  if (!ParseConstant(field, text, converted) || IsNull(converted)) {
    errors_.RaiseIn("'" + text + "' cannot be converted to " + TypeName(target) + " by CAST");
  }
  return converted;
}

FieldValue ExpressionEvaluator::TextSearch(const ExprNode& node, RecordSet records) const {
  std::string scratchWords, scratchText;
  std::string_view words, text;
  bool search = node.code == kFnTextSearch;
  // A null word list or text gives false for TEXTSEARCH and 0 for TEXTOCCURS.
  if (!Text(*node.args[0], records, scratchWords, words)) return search ? FieldValue{false} : FieldValue{int64_t{0}};
  if (!Text(*node.args[1], records, scratchText, text)) return search ? FieldValue{false} : FieldValue{int64_t{0}};
  // Both sides are split with the same text-index parameters and locale, so their words compare
  // equal in form.
  std::vector<std::string> wanted = TextIndexWords(words, textParameters_, rules_.Locale());
  std::vector<std::string> present = TextIndexWords(text, textParameters_, rules_.Locale());
  std::unordered_set<std::string> presentSet(present.begin(), present.end());
  int64_t found = 0;
  for (const std::string& word : wanted) found += presentSet.count(word) ? 1 : 0;
  // An empty word list makes TEXTSEARCH false, never true.
  if (search) return !wanted.empty() && found == static_cast<int64_t>(wanted.size());
  return found;
}

}  // namespace vesk
