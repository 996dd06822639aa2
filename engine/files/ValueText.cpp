/*
 * Converts field values to and from text. ParseConstant reads a text by the field's type: integer
 * types first, checked against IntegerFieldRange, then one case per other type.
 * IsValidConstantText adds the CURRENT_ keywords, but only for defaults, and CurrentKeywordValue
 * turns such a keyword into a value from a single clock reading. FormatValue writes each kind of
 * value back out; dates and times use the helpers shared with parsing, and timestamps use the same
 * single blank between date and time.
 */
#include "engine/files/ValueText.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "engine/files/Calendar.h"
#include "engine/files/Decimal.h"

namespace vesk {
namespace {

const char* const kCurrentDate = "CURRENT_DATE";
const char* const kCurrentTime = "CURRENT_TIME";
const char* const kCurrentTimestamp = "CURRENT_TIMESTAMP";

// ---- dates and times ------------------------------------------------------

// Reads exactly `width` digits (or 1..width when `minWidth` is smaller).
bool ReadNumber(std::string_view text, size_t& i, size_t minWidth, size_t width, int& out) {
  // Reads at most `width` digits and succeeds once `minWidth` were read; a longer digit run is
  // left for the caller, whose separator check then fails.
  size_t start = i;
  out = 0;
  while (i < text.size() && i - start < width && text[i] >= '0' && text[i] <= '9') out = out * 10 + (text[i++] - '0');
  return i - start >= minWidth;
}

bool ParseDateAt(std::string_view text, size_t& i, Date& out) {
  int y = 0, m = 0, d = 0;
  // Each date part needs its exact digit count (4, 2, 2) and dash separators, and IsValidDate
  // rejects a month or day that does not exist before the text becomes a day number.
  if (!ReadNumber(text, i, 4, 4, y) || i >= text.size() || text[i++] != '-') return false;
  if (!ReadNumber(text, i, 2, 2, m) || i >= text.size() || text[i++] != '-') return false;
  if (!ReadNumber(text, i, 2, 2, d) || !IsValidDate(y, m, d)) return false;
  out.day = DayNumber(y, m, d);
  return true;
}

// hh:mm[:ss[.zzz]]
bool ParseTimeAt(std::string_view text, size_t& i, Time& out) {
  int h = 0, m = 0, s = 0, ms = 0;
  if (!ReadNumber(text, i, 2, 2, h) || i >= text.size() || text[i++] != ':') return false;
  if (!ReadNumber(text, i, 2, 2, m)) return false;
  // Seconds are optional, and a fraction is only read after seconds.
  if (i < text.size() && text[i] == ':') {
    ++i;
    if (!ReadNumber(text, i, 2, 2, s)) return false;
    if (i < text.size() && text[i] == '.') {
      size_t start = ++i;
      if (!ReadNumber(text, i, 1, 3, ms)) return false;
      // Scales 1 to 3 fraction digits to milliseconds: ".5" gives 500, ".05" gives 50;
      // "13:05:07.25" gives ((13*60+5)*60+7)*1000+250 = 47107250.
      for (size_t n = i - start; n < 3; ++n) ms *= 10;
    }
  }
  if (h > 23 || m > 59 || s > 59) return false;
  out.ms = ((h * 60 + m) * 60 + s) * 1000 + ms;
  return true;
}

std::string DateText(int32_t day) {
  int y, m, d;
  CivilDate(day, y, m, d);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, d);
  return buffer;
}

std::string TimeText(int32_t ms) {
  char buffer[32];
  // Splits milliseconds of the day: 47107250 gives 13, 785 % 60 = 5 and 47107 % 60 = 7, so
  // "13:05:07".
  int n = std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
  // The fraction is written only when non-zero, always as three digits (".250"), so ParseTimeAt
  // reads it back as the same value.
  if (ms % 1000 != 0) std::snprintf(buffer + n, sizeof buffer - n, ".%03d", ms % 1000);
  return buffer;
}

// ---- numbers and words ------------------------------------------------------

bool ParseIntegerText(std::string_view text, int64_t& out) {
  // std::from_chars takes no '+', so a single leading plus is dropped first.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole text must be consumed; empty text and out-of-range numbers (ec set) fail.
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

bool ParseFloatText(std::string_view text, double& out) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // std::from_chars accepts "inf" and "nan"; isfinite turns these away.
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Characters are compared through std::tolower, byte by byte, so texts of different lengths
    // never match.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

bool IntegerFieldRange(const FieldDefinition& field, int64_t& low, int64_t& high) {
  switch (field.type) {
    case kTypeSmallInt: low = INT16_MIN, high = INT16_MAX; return true;
    case kTypeInteger: low = INT32_MIN, high = INT32_MAX; return true;
    case kTypeWord: low = 0, high = UINT16_MAX; return true;
    // UINT32_MAX fits in int64_t, so one range pair serves all five integer types.
    case kTypeUInt32: low = 0, high = UINT32_MAX; return true;
    case kTypeLargeInt: low = INT64_MIN, high = INT64_MAX; return true;
    default: return false;
  }
}

bool IsCurrentKeyword(const FieldDefinition& field, const std::string& text) {
  switch (field.type) {
    case kTypeDate: return text == kCurrentDate;
    case kTypeTime: return text == kCurrentTime;
    // A timestamp field takes all three keywords; the match is exact and case-sensitive.
    case kTypeTimestamp: return text == kCurrentDate || text == kCurrentTime || text == kCurrentTimestamp;
    default: return false;
  }
}

FieldValue CurrentKeywordValue(const FieldDefinition& field, const std::string& text) {
  // One clock reading serves both parts, so date and time come from the same instant.
  auto [today, now] = LocalNow();
  if (field.type == kTypeDate) return today;
  if (field.type == kTypeTime) return now;
  // Timestamps are milliseconds counted as day * kMillisecondsPerDay + time; CURRENT_DATE gives
  // that day's midnight.
  if (text == kCurrentDate) return Timestamp{double(today.day) * kMillisecondsPerDay};
  if (text == kCurrentTime) return Timestamp{double(kDayOfTimeOnly) * kMillisecondsPerDay + now.ms};
  return Timestamp{double(today.day) * kMillisecondsPerDay + now.ms};
}

bool ParseConstant(const FieldDefinition& field, const std::string& text, FieldValue& out) {
  // Every failing path returns before `out` is set again, so a rejected text leaves it null.
  out = std::monostate{};
  // An empty text is the null constant for every type, BLOB included.
  if (text.empty()) return true;
  int64_t low = 0, high = 0;
  if (IntegerFieldRange(field, low, high)) {
    int64_t v = 0;
    if (!ParseIntegerText(text, v) || v < low || v > high) return false;
    out = v;
    return true;
  }
  size_t i = 0;
  switch (field.type) {
    case kTypeString: out = text; return true;
    case kTypeBoolean:
      if (EqualsNoCase(text, "true")) return out = true, true;
      if (EqualsNoCase(text, "false")) return out = false, true;
      return false;
    case kTypeFloat:
    case kTypeExtended: {
      double v = 0;
      if (!ParseFloatText(text, v)) return false;
      out = v;
      return true;
    }
    case kTypeBcd: {
      Decimal d;
      // The integer digits plus the field's decimal places must fit in kBcdDigits; the value is
      // kept as DecimalText's form of the parsed number.
      if (!ParseDecimal(text, d) || d.integer.size() + field.decimals > kBcdDigits) return false;
      out = Bcd{DecimalText(d)};
      return true;
    }
    case kTypeDate: {
      Date d;
      if (!ParseDateAt(text, i, d) || i != text.size()) return false;
      out = d;
      return true;
    }
    case kTypeTime: {
      Time t;
      if (!ParseTimeAt(text, i, t) || i != text.size()) return false;
      out = t;
      return true;
    }
    case kTypeTimestamp: {
      Date d;
      Time t;
      if (!ParseDateAt(text, i, d)) return false;
      // The time part is optional; anything after the date must be one blank followed by a valid
      // time.
      if (i < text.size() && (text[i++] != ' ' || !ParseTimeAt(text, i, t))) return false;
      if (i != text.size()) return false;
      out = Timestamp{double(d.day) * kMillisecondsPerDay + t.ms};
      return true;
    }
    case kTypeBytes:
    case kTypeVarBytes: {
      if (text.size() % 2 != 0) return false;
      Bytes bytes(text.size() / 2);
      for (size_t b = 0; b < bytes.size(); ++b) {
        // Two hex digits per byte, upper or lower case; an odd length has already been turned
        // away.
        auto [end, ec] = std::from_chars(text.data() + 2 * b, text.data() + 2 * b + 2, bytes[b], 16);
        if (ec != std::errc() || end != text.data() + 2 * b + 2) return false;
      }
      out = std::move(bytes);
      return true;
    }
    default: return false;  // BLOB fields and unknown types take no constants
  }
}

bool IsValidConstantText(const FieldDefinition& field, const std::string& text, bool asDefault) {
  FieldValue ignored;
  // The keyword check applies only when `asDefault` is set; the parsed value is discarded.
  return (asDefault && IsCurrentKeyword(field, text)) || ParseConstant(field, text, ignored);
}

std::string FormatValue(const FieldValue& value) {
  struct Formatter {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return DoubleText(d); }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(Date d) const { return DateText(d.day); }
    std::string operator()(Time t) const { return TimeText(t.ms); }
    std::string operator()(Timestamp t) const {
      int32_t day, ms;
      SplitTimestamp(t.ms, day, ms);
      return DateText(day) + " " + TimeText(ms);
    }
    std::string operator()(const Bcd& b) const { return b.text; }
    std::string operator()(const Bytes& bytes) const {
      static constexpr char kHex[] = "0123456789ABCDEF";
      std::string text;
      for (uint8_t b : bytes) {
        // Upper-case hex, two digits per byte (0x0A gives "0A"), the form ParseConstant reads
        // back.
        text += kHex[b >> 4];
        text += kHex[b & 0x0F];
      }
      return text;
    }
  };
  return std::visit(Formatter{}, value);
}

}  // namespace vesk
