/*
 * Converts field values to and from the text cells of tab-separated lines, with one cell form per
 * field type. `FormatCell` and `ParseCell` pick a `CellFormat` from the field's type and then
 * write or read the value. Dates are yyyy-mm-dd over a day number (0001-01-01 is day 1), times are
 * hh:mm:ss[.zzz] over milliseconds of the day, integers are checked against the type's range,
 * floats use the shortest round-trip text, BCD is kept as decimal text and binary is lowercase
 * hex. An empty cell stands for null in both directions. `EscapeCell`, `UnescapeCell`,
 * `SplitTsvLine` and `JoinTsvLine` keep tabs, line breaks and backslashes inside a cell. Bad input
 * throws std::runtime_error naming the field.
 */
#include "tools/vdb/TsvCells.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace vesk {

namespace {

// 24 × 60 × 60 × 1000 ms.
constexpr int64_t kMsPerDay = 86400000;

// ---- Civil dates: proleptic Gregorian calendar, 1 January 0001 = day 1. ----

struct CivilDate {
  int year = 1;
  int month = 1;
  int day = 1;
};

// 1900 is not a leap year (divisible by 100 but not 400); 2000 is.
constexpr bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

constexpr int DaysInMonth(int year, int month) {
  constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Requires a month from 1 to 12, since the table is indexed with month − 1.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

constexpr int32_t DaysBeforeYear(int year) {
  const int32_t past = year - 1;
  // Counts the days of all years before `year`. Example for 2000: past = 1999, 365 × 1999 + 499 −
  // 19 + 4 = 730119.
  return 365 * past + past / 4 - past / 100 + past / 400;
}

constexpr int32_t DayNumber(const CivilDate& date) {
  // The table is for a common year; `leapDay` adds February 29 for any month after February.
  constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const int leapDay = date.month > 2 && IsLeapYear(date.year) ? 1 : 0;
  return DaysBeforeYear(date.year) + kDaysBeforeMonth[date.month - 1] + leapDay + date.day;
}

// 9999-12-31 is day 3652059, the last day a cell can write.
constexpr int32_t kLastDay = DayNumber({9999, 12, 31});
static_assert(DayNumber({1, 1, 1}) == 1);
static_assert(DayNumber({2000, 3, 1}) == 730180);  // 1999 years of 365 days + 484 leap days + 31 + 29 + 1

// REQUIRES: 1 <= day <= kLastDay.
CivilDate CivilFromDayNumber(int32_t day) {
  CivilDate date;
  // 146097 days in every 400 years: a guess at most one year off, then settle.
  date.year = static_cast<int>((static_cast<int64_t>(day) - 1) * 400 / 146097) + 1;
  while (DaysBeforeYear(date.year + 1) < day) ++date.year;
  while (DaysBeforeYear(date.year) >= day) --date.year;
  // Day of the year, from 1. For day 730180 it is 61; subtracting 31 for January and 29 for
  // February leaves March 1.
  int rest = day - DaysBeforeYear(date.year);
  date.month = 1;
  while (rest > DaysInMonth(date.year, date.month)) rest -= DaysInMonth(date.year, date.month++);
  date.day = rest;
  return date;
}

// ---- Errors ----

[[noreturn]] void FailCell(const FieldDefinition& field, std::string_view text, const std::string& expected) {
  throw std::runtime_error("field '" + field.name + "': '" + std::string(text) + "' is not " + expected);
}

[[noreturn]] void FailValue(const FieldDefinition& field, const std::string& problem) {
  throw std::runtime_error("field '" + field.name + "': " + problem);
}

// ---- How each type is written as text ----

enum class CellKind { kText, kDate, kTime, kTimestamp, kBoolean, kInteger, kFloat, kBcd, kBinary };

struct CellFormat {
  CellKind kind;
  // Both bounds are inclusive.
  int64_t min = 0;  // integers only
  int64_t max = 0;
};

CellFormat FormatOf(const FieldDefinition& field) {
  switch (field.type) {
    case kTypeString: return {CellKind::kText};
    case kTypeDate: return {CellKind::kDate};
    case kTypeTime: return {CellKind::kTime};
    case kTypeTimestamp: return {CellKind::kTimestamp};
    case kTypeBoolean: return {CellKind::kBoolean};
    case kTypeSmallInt:
      return {CellKind::kInteger, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()};
    case kTypeInteger:
      return {CellKind::kInteger, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    case kTypeWord: return {CellKind::kInteger, 0, std::numeric_limits<uint16_t>::max()};
    case kTypeUInt32: return {CellKind::kInteger, 0, std::numeric_limits<uint32_t>::max()};
    case kTypeLargeInt:
      return {CellKind::kInteger, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
    case kTypeFloat:
    case kTypeExtended: return {CellKind::kFloat};
    case kTypeBcd: return {CellKind::kBcd};
    case kTypeBytes:
    case kTypeVarBytes: return {CellKind::kBinary};
    case kTypeBlob:
      // Memo blobs are written as text and other blobs as hex.
      return {field.IsMemo() ? CellKind::kText : CellKind::kBinary};
    // `FailValue` throws, so this case needs no return.
    default: FailValue(field, "type " + std::to_string(field.type) + " has no cell form");
  }
}

// ---- Reading fixed-width parts of dates and times ----

bool ReadNumber(std::string_view text, size_t pos, size_t digits, int& out) {
  // Takes exactly `digits` characters and allows no sign, so "-1" or " 1" fails.
  if (pos + digits > text.size()) return false;
  out = 0;
  for (size_t i = pos; i < pos + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

// yyyy-mm-dd, exactly.
bool ParseDate(std::string_view text, int32_t& day) {
  CivilDate date;
  // The fixed length and dash positions reject forms such as "2024-2-5".
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !ReadNumber(text, 0, 4, date.year) ||
      !ReadNumber(text, 5, 2, date.month) || !ReadNumber(text, 8, 2, date.day)) {
    return false;
  }
  // The day is checked against its month, so 2023-02-29 is rejected but 2024-02-29 is accepted.
  if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > DaysInMonth(date.year, date.month)) {
    return false;
  }
  day = DayNumber(date);
  return true;
}

// hh:mm:ss or hh:mm:ss.zzz, exactly.
bool ParseTime(std::string_view text, int32_t& ms) {
  int hours = 0, minutes = 0, seconds = 0, millis = 0;
  // Only the lengths 8 and 12 are accepted, so a fraction must have exactly three digits.
  if ((text.size() != 8 && text.size() != 12) || text[2] != ':' || text[5] != ':' || !ReadNumber(text, 0, 2, hours) ||
      !ReadNumber(text, 3, 2, minutes) || !ReadNumber(text, 6, 2, seconds)) {
    return false;
  }
  if (text.size() == 12 && (text[8] != '.' || !ReadNumber(text, 9, 3, millis))) return false;
  // Seconds stop at 59, so a leap second such as 23:59:60 is rejected.
  if (hours > 23 || minutes > 59 || seconds > 59) return false;
  // Example: 12:34:56.789 gives ((12 × 60 + 34) × 60 + 56) × 1000 + 789 = 45296789.
  ms = ((hours * 60 + minutes) * 60 + seconds) * 1000 + millis;
  return true;
}

std::string FormatDate(int32_t day, const FieldDefinition& field) {
  // Keeps `CivilFromDayNumber` within its required range.
  if (day < 1 || day > kLastDay) FailValue(field, "day number " + std::to_string(day) + " is outside 0001-9999");
  const CivilDate date = CivilFromDayNumber(day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

std::string FormatTime(int32_t ms, const FieldDefinition& field) {
  if (ms < 0 || ms >= kMsPerDay) FailValue(field, std::to_string(ms) + " ms is not a time of day");
  char text[32];
  const int seconds = ms / 1000;
  // Example: 45296789 ms gives 45296 s, written as 12:34:56.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  std::string result = text;
  // Milliseconds are written only when they are not zero, so a whole second gives "12:34:56",
  // which `ParseTime` reads back exactly.
  if (ms % 1000 != 0) {
    std::snprintf(text, sizeof text, ".%03d", ms % 1000);
    result += text;
  }
  return result;
}

// ---- Numbers ----

bool ParseInteger(std::string_view text, int64_t& value) {
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, value);
  // `from_chars` accepts a leading '-' but no '+' or space. `ptr == end` rejects trailing text,
  // and a value beyond int64 returns an error.
  return error == std::errc() && ptr == end;
}

bool ParseFloat(std::string_view text, double& value) {
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, value);
  // `from_chars` would also read "inf" and "nan"; the `isfinite` check rejects them.
  return error == std::errc() && ptr == end && std::isfinite(value);
}

std::string FormatFloat(double value, const FieldDefinition& field) {
  if (!std::isfinite(value)) FailValue(field, "the value is not a finite number");
  char text[32];
  // 32 characters hold the longest shortest form of any finite double.
  auto [ptr, error] = std::to_chars(text, text + sizeof text, value);  // shortest text that reads back exactly
  return {text, ptr};
}

// [-]digits[.digits]
bool IsDecimalText(std::string_view text) {
  // Example: "-12.50" and "7" pass; "12.", ".5", "+1" and "" fail.
  size_t pos = !text.empty() && text[0] == '-' ? 1 : 0;
  auto digitsFrom = [&](size_t from) {
    size_t end = from;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    return end - from;
  };
  const size_t whole = digitsFrom(pos);
  if (whole == 0) return false;
  pos += whole;
  if (pos == text.size()) return true;
  if (text[pos] != '.') return false;
  const size_t fraction = digitsFrom(pos + 1);
  return fraction > 0 && pos + 1 + fraction == text.size();
}

// ---- Binary as hexadecimal ----

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHex(std::string_view text, Bytes& bytes) {
  // Two hex digits per byte, so an odd length cannot be bytes.
  if (text.size() % 2 != 0) return false;
  bytes.resize(text.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

std::string FormatHex(const Bytes& bytes) {
  // Always writes lowercase; `ParseHex` accepts either case.
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

template <typename T>
const T& Expect(const FieldValue& value, const FieldDefinition& field) {
  // `get_if` gives null when the variant holds another alternative, which is reported instead of
  // being read.
  const T* held = std::get_if<T>(&value);
  if (!held) FailValue(field, "the value is of the wrong kind for the field's type");
  return *held;
}

}  // namespace

// A tab becomes backslash-t, CR and LF become backslash-r and backslash-n, and a backslash is
// doubled. A cell then never holds a raw tab or line break, and `UnescapeCell` can tell an escape
// from a literal backslash.
std::string EscapeCell(std::string_view text) {
  std::string cell;
  cell.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\t': cell += "\\t"; break;
      case '\r': cell += "\\r"; break;
      case '\n': cell += "\\n"; break;
      case '\\': cell += "\\\\"; break;
      default: cell += c;
    }
  }
  return cell;
}

std::string UnescapeCell(std::string_view cell) {
  std::string text;
  text.reserve(cell.size());
  for (size_t i = 0; i < cell.size(); ++i) {
    if (cell[i] != '\\') {
      text += cell[i];
      continue;
    }
    // A cell ending with a single backslash is rejected, since that backslash starts an escape
    // with nothing after it.
    if (++i == cell.size()) throw std::runtime_error("cell ends with a lone backslash");
    switch (cell[i]) {
      case 't': text += '\t'; break;
      case 'r': text += '\r'; break;
      case 'n': text += '\n'; break;
      case '\\': text += '\\'; break;
      default: throw std::runtime_error(std::string("unknown escape '\\") + cell[i] + "' in a cell");
    }
  }
  return text;
}

std::vector<std::string_view> SplitTsvLine(std::string_view line) {
  // Drops the CR of a CRLF line end; escaped cells never hold a raw CR, so no cell content is
  // lost.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::vector<std::string_view> cells;
  size_t start = 0;
  // There is always one more cell than tabs: an empty line gives one empty cell, and "a\t" gives
  // "a" and "".
  for (size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t', start)) {
    cells.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  cells.push_back(line.substr(start));
  return cells;
}

std::string JoinTsvLine(const std::vector<std::string>& cells) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += '\t';
    line += EscapeCell(cells[i]);
  }
  return line;
}

std::string FormatCell(const FieldValue& value, const FieldDefinition& field) {
  const CellFormat format = FormatOf(field);
  // The format is chosen before the null check, so a field of a type with no cell form throws even
  // for a null value.
  if (IsNull(value)) return {};
  switch (format.kind) {
    case CellKind::kText: return Expect<std::string>(value, field);
    case CellKind::kDate: return FormatDate(Expect<Date>(value, field).day, field);
    case CellKind::kTime: return FormatTime(Expect<Time>(value, field).ms, field);
    case CellKind::kTimestamp: {
      const double ms = Expect<Timestamp>(value, field).ms;
      // The accepted range is from 0001-01-01 00:00 up to, but not including, the day after
      // 9999-12-31.
      if (!std::isfinite(ms) || ms < 0 || ms >= static_cast<double>(kLastDay + 1) * kMsPerDay) {
        FailValue(field, "the timestamp is outside 0001-9999");
      }
      // Rounds to the nearest whole millisecond. The quotient is the day number and the remainder
      // the time of day; for example 730180 × 86400000 + 45296789 gives "2000-03-01 12:34:56.789".
      const int64_t whole = std::llround(ms);
      return FormatDate(static_cast<int32_t>(whole / kMsPerDay), field) + ' ' +
             FormatTime(static_cast<int32_t>(whole % kMsPerDay), field);
    }
    case CellKind::kBoolean: return Expect<bool>(value, field) ? "true" : "false";
    case CellKind::kInteger: return std::to_string(Expect<int64_t>(value, field));
    case CellKind::kFloat: return FormatFloat(Expect<double>(value, field), field);
    case CellKind::kBcd: return Expect<Bcd>(value, field).text;
    case CellKind::kBinary: return FormatHex(Expect<Bytes>(value, field));
  }
  return {};
}

FieldValue ParseCell(std::string_view text, const FieldDefinition& field) {
  const CellFormat format = FormatOf(field);
  // An empty cell is read as null before its type is looked at, so an empty text value comes back
  // as null.
  if (text.empty()) return std::monostate{};
  switch (format.kind) {
    case CellKind::kText: return std::string(text);
    case CellKind::kDate: {
      int32_t day = 0;
      if (!ParseDate(text, day)) FailCell(field, text, "a date (yyyy-mm-dd)");
      return Date{day};
    }
    case CellKind::kTime: {
      int32_t ms = 0;
      if (!ParseTime(text, ms)) FailCell(field, text, "a time (hh:mm:ss[.zzz])");
      return Time{ms};
    }
    case CellKind::kTimestamp: {
      int32_t day = 0, ms = 0;
      // The date takes exactly 10 characters, then a single space, then the time.
      if (text.size() < 11 || text[10] != ' ' || !ParseDate(text.substr(0, 10), day) ||
          !ParseTime(text.substr(11), ms)) {
        FailCell(field, text, "a timestamp (yyyy-mm-dd hh:mm:ss[.zzz])");
      }
      // `kMsPerDay` is int64_t, so the product is computed in 64 bits and cannot overflow for day
      // 3652059.
      return Timestamp{static_cast<double>(day * kMsPerDay + ms)};
    }
    case CellKind::kBoolean:
      if (text == "true") return true;
      if (text == "false") return false;
      // `FailCell` never returns, so control does not fall into the integer case.
      FailCell(field, text, "true or false");
    case CellKind::kInteger: {
      int64_t number = 0;
      // The bounds come from `FormatOf`; for example a Word field accepts 0 to 65535, so "70000"
      // fails.
      if (!ParseInteger(text, number) || number < format.min || number > format.max) {
        FailCell(field, text,
                 "a whole number from " + std::to_string(format.min) + " to " + std::to_string(format.max));
      }
      return number;
    }
    case CellKind::kFloat: {
      double number = 0;
      if (!ParseFloat(text, number)) FailCell(field, text, "a number");
      return number;
    }
    case CellKind::kBcd:
      if (!IsDecimalText(text)) FailCell(field, text, "a decimal number");
      // The text is stored as written, so "1.50" keeps its trailing zero.
      return Bcd{std::string(text)};
    case CellKind::kBinary: {
      Bytes bytes;
      if (!ParseHex(text, bytes)) FailCell(field, text, "hexadecimal bytes");
      return bytes;
    }
  }
  return std::monostate{};
}

}  // namespace vesk
