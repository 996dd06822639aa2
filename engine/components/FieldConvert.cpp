/*
 * Converts values between FieldValue alternatives and field types: text is parsed and formatted in
 * fixed year-month-day and hour-minute-second layouts, integers are range-checked per type, and
 * date-times map to and from the TDateTime number. A Date is a day number (day 1 is the first day
 * of year 1), a Time is milliseconds since midnight, and a Timestamp is a double count of
 * milliseconds from day zero. ToNativeValue serves writes and searches; the ValueTo functions
 * serve reads and turn null into zero, false or empty text. Failures throw EDatabaseError naming
 * the field.
 */
#include "engine/components/FieldConvert.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include "engine/components/DatabaseError.h"

namespace vesk {
namespace {

namespace chr = std::chrono;

constexpr int64_t kMsPerDayInt = 86'400'000;

// Only spaces are trimmed; tabs and other whitespace stay and make parsing fail.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

[[noreturn]] void ThrowNotValid(const std::string& text, const char* what, const std::string& fieldName) {
  throw EDatabaseError("'" + text + "' is not a valid " + what + " for field '" + fieldName + "'");
}

[[noreturn]] void ThrowNoConversion(const std::string& fieldName, const char* target) {
  throw EDatabaseError("Cannot convert the value of field '" + fieldName + "' to " + target);
}

// Day number 1 is 1 January 0001.
const chr::sys_days kDayZero = chr::sys_days{chr::year{1} / 1 / 1} - chr::days{1};

chr::year_month_day CivilOf(Date date) { return chr::year_month_day{kDayZero + chr::days{date.day}}; }

// The whole text must be a number: from_chars takes a leading '-' but no '+' or space, so "12a",
// "+1" and "" all fail.
bool ParseNumber(std::string_view text, int& out) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}

// "yyyy-mm-dd"
bool ParseDate(std::string_view text, Date& out) {
  // The search for the first separator starts at index 1 so a leading '-' is not taken for it;
  // such years are rejected below anyway.
  const size_t first = text.find('-', 1);
  const size_t second = first == std::string_view::npos ? first : text.find('-', first + 1);
  int y = 0, m = 0, d = 0;
  if (second == std::string_view::npos || !ParseNumber(text.substr(0, first), y) ||
      !ParseNumber(text.substr(first + 1, second - first - 1), m) || !ParseNumber(text.substr(second + 1), d)) {
    return false;
  }
  const chr::year_month_day civil{chr::year{y}, chr::month{static_cast<unsigned>(m)}, chr::day{static_cast<unsigned>(d)}};
  // civil.ok() rejects days past the month's end, such as day 30 in February; y < 1 keeps every
  // day number at 1 or above.
  if (y < 1 || m < 1 || d < 1 || !civil.ok()) return false;
  out = Date{static_cast<int32_t>((chr::sys_days{civil} - kDayZero).count())};
  return true;
}

// "hh:mm[:ss[.zzz]]"
bool ParseTime(std::string_view text, Time& out) {
  int parts[3] = {0, 0, 0};
  int ms = 0;
  const size_t dot = text.find('.');
  // A fraction of one to three digits is scaled to milliseconds: ".5" gives 500 and ".05" gives
  // 50.
  if (dot != std::string_view::npos) {
    const std::string_view fraction = text.substr(dot + 1);
    if (fraction.empty() || fraction.size() > 3 || !ParseNumber(fraction, ms)) return false;
    for (size_t i = fraction.size(); i < 3; ++i) ms *= 10;
    text = text.substr(0, dot);
  }
  size_t count = 0;
  // At most three colon-separated parts are read; text left after the third part fails.
  while (count < 3) {
    const size_t colon = text.find(':');
    if (!ParseNumber(text.substr(0, colon), parts[count++])) return false;
    if (colon == std::string_view::npos) break;
    text = text.substr(colon + 1);
    if (count == 3) return false;
  }
  // Hours and minutes are required, and a fraction needs seconds, so "10:30.5" fails.
  if (count < 2 || (dot != std::string_view::npos && count < 3)) return false;
  if (parts[0] < 0 || parts[0] > 23 || parts[1] < 0 || parts[1] > 59 || parts[2] < 0 || parts[2] > 59) return false;
  // "01:02:03.4" gives ((1*60+2)*60+3)*1000+400 = 3723400 ms.
  out = Time{((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000 + ms};
  return true;
}

// "yyyy-mm-dd[ hh:mm[:ss[.zzz]]]"
bool ParseTimestamp(std::string_view text, Timestamp& out) {
  // The date ends at the first space; anything after it must be a time, and surrounding spaces are
  // trimmed first.
  const size_t space = text.find(' ');
  Date date;
  Time time;
  if (!ParseDate(text.substr(0, space), date)) return false;
  if (space != std::string_view::npos && !ParseTime(Trimmed(text.substr(space + 1)), time)) return false;
  out = Timestamp{static_cast<double>(date.day) * kMsPerDay + time.ms};
  return true;
}

std::string FormatDate(Date date) {
  const chr::year_month_day civil = CivilOf(date);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(civil.year()),
                static_cast<unsigned>(civil.month()), static_cast<unsigned>(civil.day()));
  return text;
}

std::string FormatTime(Time time) {
  char text[32];
  // Milliseconds are printed only when nonzero; the hours come from seconds/3600 and are not
  // wrapped at 24.
  const int ms = time.ms % 1000;
  const int seconds = time.ms / 1000;
  if (ms == 0) {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", seconds / 3600, seconds / 60 % 60, seconds % 60, ms);
  }
  return text;
}

// floor sends a negative timestamp to the earlier day, so TimePart's remainder stays at or above
// zero.
Date DatePart(Timestamp stamp) { return Date{static_cast<int32_t>(std::floor(stamp.ms / kMsPerDay))}; }
Time TimePart(Timestamp stamp) {
  return Time{static_cast<int32_t>(stamp.ms - std::floor(stamp.ms / kMsPerDay) * kMsPerDay)};
}

std::string FormatDouble(double value) {
  char text[32];
  // to_chars writes the shortest text that reads back to the same double, such as "0.1"; a buffer
  // failure yields empty text.
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc{} ? std::string(text, end) : std::string();
}

bool ParseDouble(std::string_view text, double& out) {
  text = Trimmed(text);
  // A leading '+' is removed after trimming because from_chars rejects it; "+ 5" still fails on
  // the inner space.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}

bool ParseInteger(std::string_view text, int64_t& out) {
  text = Trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

int64_t RoundToInteger(double value, const std::string& fieldName) {
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (!std::isfinite(value) || std::fabs(value) >= 9223372036854775808.0) ThrowNoConversion(fieldName, "an integer");
  return std::llround(value);
}

struct IntegerRange {
  int64_t low;
  int64_t high;
};

// Only the 16- and 32-bit types are narrowed; ftLargeint and any other type get the full int64_t
// range.
IntegerRange RangeOf(TFieldType type) {
  switch (type) {
    case ftSmallint: return {std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()};
    case ftWord: return {0, std::numeric_limits<uint16_t>::max()};
    case ftInteger:
    case ftAutoInc: return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    default: return {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
  }
}

// Empty text becomes null, so writing "" to a string field clears it.
FieldValue ToText(const FieldValue& value) {
  std::string text = ValueToText(value);
  if (text.empty()) return std::monostate{};
  return text;
}

FieldValue ToInteger(TFieldType type, const FieldValue& value, const std::string& fieldName) {
  const int64_t number = ValueToInteger(value, fieldName);
  const IntegerRange range = RangeOf(type);
  // Storing 70000 in an ftSmallint field throws and names the range -32768 to 32767.
  if (number < range.low || number > range.high) {
    throw EDatabaseError(std::to_string(number) + " is not a valid value for field '" + fieldName +
                         "'. The allowed range is " + std::to_string(range.low) + " to " + std::to_string(range.high));
  }
  return number;
}

// Text is checked with ParseDouble but kept as trimmed digits without a '+', so "+1.50" is stored
// as "1.50" with no loss through a double.
FieldValue ToBcd(const FieldValue& value, const std::string& fieldName) {
  if (const auto* bcd = std::get_if<Bcd>(&value)) return *bcd;
  if (const auto* text = std::get_if<std::string>(&value)) {
    double unused = 0;
    if (!ParseDouble(*text, unused)) ThrowNotValid(*text, "BCD value", fieldName);
    std::string_view digits = Trimmed(*text);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    return Bcd{std::string(digits)};
  }
  if (const auto* integer = std::get_if<int64_t>(&value)) return Bcd{std::to_string(*integer)};
  if (const auto* real = std::get_if<double>(&value)) return Bcd{FormatDouble(*real)};
  ThrowNoConversion(fieldName, "a BCD value");
}

// Text is read as a timestamp, so a time part is accepted and dropped; a double is read as a
// TDateTime number.
FieldValue ToDate(const FieldValue& value, const std::string& fieldName) {
  if (const auto* date = std::get_if<Date>(&value)) return *date;
  if (const auto* stamp = std::get_if<Timestamp>(&value)) return DatePart(*stamp);
  if (const auto* text = std::get_if<std::string>(&value)) {
    Timestamp stamp;
    if (!ParseTimestamp(Trimmed(*text), stamp)) ThrowNotValid(*text, "date", fieldName);
    return DatePart(stamp);
  }
  if (const auto* real = std::get_if<double>(&value)) return DateOf(*real);
  ThrowNoConversion(fieldName, "a date");
}

// A bare time is tried first, then the time part of a full timestamp.
FieldValue ToTime(const FieldValue& value, const std::string& fieldName) {
  if (const auto* time = std::get_if<Time>(&value)) return *time;
  if (const auto* stamp = std::get_if<Timestamp>(&value)) return TimePart(*stamp);
  if (const auto* text = std::get_if<std::string>(&value)) {
    Time time;
    Timestamp stamp;
    if (ParseTime(Trimmed(*text), time)) return time;
    if (ParseTimestamp(Trimmed(*text), stamp)) return TimePart(stamp);
    ThrowNotValid(*text, "time", fieldName);
  }
  if (const auto* real = std::get_if<double>(&value)) return TimeOf(*real);
  ThrowNoConversion(fieldName, "a time");
}

FieldValue ToTimestamp(const FieldValue& value, const std::string& fieldName) {
  if (const auto* stamp = std::get_if<Timestamp>(&value)) return *stamp;
  // A Date becomes midnight of that day; a Time is placed on kDateTimeEpochDay, the day that
  // TDateTime counts as zero.
  if (const auto* date = std::get_if<Date>(&value)) return Timestamp{date->day * kMsPerDay};
  if (const auto* time = std::get_if<Time>(&value)) return Timestamp{kDateTimeEpochDay * kMsPerDay + time->ms};
  if (const auto* text = std::get_if<std::string>(&value)) {
    Timestamp stamp;
    if (!ParseTimestamp(Trimmed(*text), stamp)) ThrowNotValid(*text, "date and time", fieldName);
    return stamp;
  }
  if (const auto* real = std::get_if<double>(&value)) return TimestampOf(*real);
  ThrowNoConversion(fieldName, "a date and time");
}

FieldValue ToBytes(const FieldValue& value, const std::string& fieldName) {
  if (const auto* bytes = std::get_if<Bytes>(&value)) return *bytes;
  // The text's bytes are copied as they are, with no encoding.
  if (const auto* text = std::get_if<std::string>(&value)) return Bytes(text->begin(), text->end());
  ThrowNoConversion(fieldName, "bytes");
}

}  // namespace

// Blob types split by the memo flag and then the graphic subtype; integers split on
// auto-increment; float splits on the money subtype. UInt32 and LargeInt both map to ftLargeint,
// and Extended maps to ftFloat.
TFieldType FieldTypeOf(const FieldDefinition& definition) {
  switch (definition.type) {
    case kTypeString: return ftString;
    case kTypeDate: return ftDate;
    case kTypeBlob:
      if (definition.IsMemo()) return ftMemo;
      return definition.subtype == kSubtypeGraphic ? ftGraphic : ftBlob;
    case kTypeBoolean: return ftBoolean;
    case kTypeSmallInt: return ftSmallint;
    case kTypeInteger: return definition.IsAutoInc() ? ftAutoInc : ftInteger;
    case kTypeFloat: return definition.subtype == kSubtypeMoney ? ftCurrency : ftFloat;
    case kTypeBcd: return ftBCD;
    case kTypeBytes: return ftBytes;
    case kTypeTime: return ftTime;
    case kTypeTimestamp: return ftDateTime;
    case kTypeWord: return ftWord;
    case kTypeUInt32:
    case kTypeLargeInt: return ftLargeint;
    case kTypeExtended: return ftFloat;
    case kTypeVarBytes: return ftVarBytes;
    default: return ftUnknown;
  }
}

// Only string and byte types report a size, matching TFieldDef's size rule.
int DeclaredSizeOf(const FieldDefinition& definition) {
  const bool sized =
      definition.type == kTypeString || definition.type == kTypeBytes || definition.type == kTypeVarBytes;
  return sized ? definition.size : 0;
}

// A TDateTime counts days from kDateTimeEpochDay, with the time of day as the fraction.
TDateTime ToDateTime(Date date) { return static_cast<double>(date.day - kDateTimeEpochDay); }
TDateTime ToDateTime(Time time) { return time.ms / kMsPerDay; }
TDateTime ToDateTime(Timestamp stamp) { return stamp.ms / kMsPerDay - kDateTimeEpochDay; }

// Rounding to whole milliseconds keeps repeated conversions between TDateTime and Timestamp from
// drifting.
Timestamp TimestampOf(TDateTime value) { return Timestamp{std::round((value + kDateTimeEpochDay) * kMsPerDay)}; }
Date DateOf(TDateTime value) { return DatePart(TimestampOf(value)); }
Time TimeOf(TDateTime value) { return TimePart(TimestampOf(value)); }

FieldValue ToNativeValue(TFieldType type, const FieldValue& value, const std::string& fieldName) {
  // Null passes through for every type, so clearing a field never meets a conversion error.
  if (IsNull(value)) return value;
  switch (type) {
    case ftString:
    case ftMemo: return ToText(value);
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: return ToInteger(type, value, fieldName);
    case ftFloat:
    // Float and currency fields both hold a double.
    case ftCurrency: return ValueToFloat(value, fieldName);
    case ftBCD: return ToBcd(value, fieldName);
    case ftBoolean: return ValueToBoolean(value, fieldName);
    case ftDate: return ToDate(value, fieldName);
    case ftTime: return ToTime(value, fieldName);
    case ftDateTime: return ToTimestamp(value, fieldName);
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic: return ToBytes(value, fieldName);
    case ftUnknown: break;
  }
  // An ftUnknown field stores the value unchanged.
  return value;
}

// Null gives empty text and booleans give "True" or "False". A Timestamp is written as the date, a
// space and the time, the layout ParseTimestamp reads back.
std::string ValueToText(const FieldValue& value) {
  struct Visitor {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(const std::string& text) const { return text; }
    std::string operator()(int64_t number) const { return std::to_string(number); }
    std::string operator()(double number) const { return FormatDouble(number); }
    std::string operator()(bool flag) const { return flag ? "True" : "False"; }
    std::string operator()(Date date) const { return FormatDate(date); }
    std::string operator()(Time time) const { return FormatTime(time); }
    std::string operator()(Timestamp stamp) const {
      return FormatDate(DatePart(stamp)) + " " + FormatTime(TimePart(stamp));
    }
    std::string operator()(const Bcd& bcd) const { return bcd.text; }
    std::string operator()(const Bytes& bytes) const { return std::string(bytes.begin(), bytes.end()); }
  };
  return std::visit(Visitor{}, value);
}

int64_t ValueToInteger(const FieldValue& value, const std::string& fieldName) {
  // A null value reads as 0.
  if (IsNull(value)) return 0;
  if (const auto* integer = std::get_if<int64_t>(&value)) return *integer;
  if (const auto* real = std::get_if<double>(&value)) return RoundToInteger(*real, fieldName);
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? 1 : 0;
  if (const auto* text = std::get_if<std::string>(&value)) {
    int64_t number = 0;
    if (!ParseInteger(*text, number)) ThrowNotValid(*text, "integer value", fieldName);
    return number;
  }
  // BCD text goes through a double before rounding, so digits beyond double precision are lost.
  if (const auto* bcd = std::get_if<Bcd>(&value)) return RoundToInteger(ValueToFloat(*bcd, fieldName), fieldName);
  ThrowNoConversion(fieldName, "an integer");
}

double ValueToFloat(const FieldValue& value, const std::string& fieldName) {
  if (IsNull(value)) return 0.0;
  if (const auto* integer = std::get_if<int64_t>(&value)) return static_cast<double>(*integer);
  if (const auto* real = std::get_if<double>(&value)) return *real;
  if (const auto* text = std::get_if<std::string>(&value)) {
    double number = 0;
    if (!ParseDouble(*text, number)) ThrowNotValid(*text, "floating point value", fieldName);
    return number;
  }
  if (const auto* bcd = std::get_if<Bcd>(&value)) {
    double number = 0;
    if (!ParseDouble(bcd->text, number)) ThrowNotValid(bcd->text, "floating point value", fieldName);
    return number;
  }
  // Date, Time and Timestamp values become their TDateTime number.
  if (std::holds_alternative<Date>(value) || std::holds_alternative<Time>(value) ||
      std::holds_alternative<Timestamp>(value)) {
    return ValueToDateTime(value, fieldName);
  }
  ThrowNoConversion(fieldName, "a floating point value");
}

bool ValueToBoolean(const FieldValue& value, const std::string& fieldName) {
  if (IsNull(value)) return false;
  if (const auto* flag = std::get_if<bool>(&value)) return *flag;
  if (const auto* integer = std::get_if<int64_t>(&value)) return *integer != 0;
  if (const auto* text = std::get_if<std::string>(&value)) {
    const std::string_view word = Trimmed(*text);
    // Words match without regard to case after trimming, so " Yes " is true. Any other text
    // throws, and values that are neither text, integer nor boolean, doubles among them, cannot
    // convert.
    for (const char* yes : {"true", "t", "yes", "y", "1"}) {
      if (EqualsIgnoringCase(word, yes)) return true;
    }
    for (const char* no : {"false", "f", "no", "n", "0"}) {
      if (EqualsIgnoringCase(word, no)) return false;
    }
    ThrowNotValid(*text, "boolean value", fieldName);
  }
  ThrowNoConversion(fieldName, "a boolean");
}

TDateTime ValueToDateTime(const FieldValue& value, const std::string& fieldName) {
  if (IsNull(value)) return 0.0;
  if (const auto* date = std::get_if<Date>(&value)) return ToDateTime(*date);
  if (const auto* time = std::get_if<Time>(&value)) return ToDateTime(*time);
  if (const auto* stamp = std::get_if<Timestamp>(&value)) return ToDateTime(*stamp);
  if (const auto* real = std::get_if<double>(&value)) return *real;
  if (const auto* integer = std::get_if<int64_t>(&value)) return static_cast<double>(*integer);
  // Text is tried as a timestamp and then as a bare time, which gives only a fraction of a day.
  if (const auto* text = std::get_if<std::string>(&value)) {
    Timestamp stamp;
    Time time;
    if (ParseTimestamp(Trimmed(*text), stamp)) return ToDateTime(stamp);
    if (ParseTime(Trimmed(*text), time)) return ToDateTime(time);
    ThrowNotValid(*text, "date and time", fieldName);
  }
  ThrowNoConversion(fieldName, "a date and time");
}

}  // namespace vesk
