#include "engine/files/RecordCodec.h"

// Field slot in a record (little-endian):
//
//   offset      size            meaning
//   0           1               null flag: 1 value present, 0 null (value bytes then zero)
//   1           physical size   the value:
//     string        size + 1      UTF-8 text, zero-terminated, cut at a character boundary
//     date          4             int32 day number, 1 January 0001 = 1
//     BLOB          8             int32 first block number, int32 signature
//     boolean       2             uint16 0 or 1
//     16-bit int    2             int16;  word: uint16
//     32-bit int    4             int32;  32-bit unsigned: uint32
//     float         8             IEEE double
//     BCD           34            precision, sign (bit 7) and places (bits 0-5), 32 bytes of
//                                 two digits each, most significant first, digits left-aligned
//     bytes         size          raw bytes, zero-padded
//     time          4             int32 milliseconds since midnight
//     timestamp     8             double day number x 86,400,000 + milliseconds
//     extended      10            80-bit float: 64-bit mantissa with explicit integer bit,
//                                 15-bit exponent (bias 16383) and sign in the last two bytes
//     64-bit int    8             int64
//
// An auto-increment field has no slot: its value is the record ID at offset 5.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "engine/files/Coding.h"
#include "engine/files/Collation.h"
#include "engine/files/EngineError.h"
#include "engine/files/Utf8.h"

namespace vesk {
namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr size_t kBcdDigits = 64;     // 32 bytes of two digits each
constexpr uint8_t kBcdSignBit = 0x80;
constexpr uint8_t kBcdPlacesMask = 0x3F;
constexpr uint32_t kRecordIdOffset = 5;
constexpr int32_t kDaysBeforeEpoch = 719163;  // day number of 1970-01-01 with 0001-01-01 = 1
constexpr int32_t kDayOfTimeOnly = 693594;    // 1899-12-30: the date of a time-only date-time
constexpr int kExtendedBias = 16383;

const char* const kCurrentDate = "CURRENT_DATE";
const char* const kCurrentTime = "CURRENT_TIME";
const char* const kCurrentTimestamp = "CURRENT_TIMESTAMP";

// ---- decimal text -------------------------------------------------------

// A decimal number as digits: no leading integer zeros, no trailing fraction
// zeros, zero never negative.
struct Decimal {
  bool negative = false;
  std::string integer;
  std::string fraction;
};

// Accepts [+-]digits[.digits][e[+-]digits] with at least one digit.
bool ParseDecimal(std::string_view text, Decimal& out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::string digits;
  int point = -1;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c == '.' && point < 0) {
      point = static_cast<int>(digits.size());
    } else {
      break;
    }
  }
  if (digits.empty()) return false;
  if (point < 0) point = static_cast<int>(digits.size());
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    int exponent = 0;
    std::string_view rest = text.substr(i + 1);
    if (!rest.empty() && rest[0] == '+') rest.remove_prefix(1);
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), exponent);
    if (ec != std::errc() || end != rest.data() + rest.size() || std::abs(exponent) > 400) return false;
    point += exponent;
    i = text.size();
  }
  if (i != text.size()) return false;
  // Place the point inside the digit string, padding with zeros as needed.
  if (point < 0) {
    digits.insert(0, static_cast<size_t>(-point), '0');
    point = 0;
  }
  if (point > static_cast<int>(digits.size())) digits.append(static_cast<size_t>(point) - digits.size(), '0');
  out.integer = digits.substr(0, static_cast<size_t>(point));
  out.fraction = digits.substr(static_cast<size_t>(point));
  size_t firstNonZero = out.integer.find_first_not_of('0');
  out.integer.erase(0, firstNonZero == std::string::npos ? out.integer.size() : firstNonZero);
  while (!out.fraction.empty() && out.fraction.back() == '0') out.fraction.pop_back();
  out.negative = negative && !(out.integer.empty() && out.fraction.empty());
  return true;
}

std::string DecimalText(const Decimal& d) {
  std::string text = d.negative ? "-" : "";
  text += d.integer.empty() ? "0" : d.integer;
  if (!d.fraction.empty()) text += "." + d.fraction;
  return text;
}

// Rounds half away from zero to `places` fraction digits.
Decimal RoundDecimal(Decimal d, size_t places) {
  if (d.fraction.size() <= places) return d;
  bool up = d.fraction[places] >= '5';
  d.fraction.resize(places);
  if (up) {
    std::string digits = d.integer + d.fraction;
    int i = static_cast<int>(digits.size()) - 1;
    for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      digits.insert(0, "1");
    }
    d.integer = digits.substr(0, digits.size() - places);
    d.fraction = digits.substr(digits.size() - places);
  }
  Decimal canonical;
  ParseDecimal(DecimalText(d), canonical);
  return canonical;
}

int CompareDecimal(const Decimal& a, const Decimal& b) {
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  int magnitude = 0;
  if (a.integer.size() != b.integer.size()) {
    magnitude = a.integer.size() < b.integer.size() ? -1 : 1;
  } else if (int c = a.integer.compare(b.integer); c != 0) {
    magnitude = c < 0 ? -1 : 1;
  } else if (int f = a.fraction.compare(b.fraction); f != 0) {
    magnitude = f < 0 ? -1 : 1;
  }
  return a.negative ? -magnitude : magnitude;
}

std::string DoubleText(double v) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, end);
}

bool DecimalOfDouble(double v, Decimal& out) { return std::isfinite(v) && ParseDecimal(DoubleText(v), out); }

bool DoubleOfDecimal(const Decimal& d, double& out) {
  std::string text = DecimalText(d);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && std::isfinite(out);
}

bool Int64OfDecimal(const Decimal& d, int64_t& out) {
  std::string text = DecimalText(RoundDecimal(d, 0));
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// ---- calendar and clock text --------------------------------------------

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool ValidDate(int y, int m, int d) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Reads exactly `width` digits (or 1..width when `minWidth` is smaller).
bool ReadNumber(std::string_view text, size_t& i, size_t minWidth, size_t width, int& out) {
  size_t start = i;
  out = 0;
  while (i < text.size() && i - start < width && text[i] >= '0' && text[i] <= '9') out = out * 10 + (text[i++] - '0');
  return i - start >= minWidth;
}

bool ParseDateAt(std::string_view text, size_t& i, Date& out) {
  int y = 0, m = 0, d = 0;
  if (!ReadNumber(text, i, 4, 4, y) || i >= text.size() || text[i++] != '-') return false;
  if (!ReadNumber(text, i, 2, 2, m) || i >= text.size() || text[i++] != '-') return false;
  if (!ReadNumber(text, i, 2, 2, d) || !ValidDate(y, m, d)) return false;
  out.day = DayNumber(y, m, d);
  return true;
}

// hh:mm[:ss[.zzz]]
bool ParseTimeAt(std::string_view text, size_t& i, Time& out) {
  int h = 0, m = 0, s = 0, ms = 0;
  if (!ReadNumber(text, i, 2, 2, h) || i >= text.size() || text[i++] != ':') return false;
  if (!ReadNumber(text, i, 2, 2, m)) return false;
  if (i < text.size() && text[i] == ':') {
    ++i;
    if (!ReadNumber(text, i, 2, 2, s)) return false;
    if (i < text.size() && text[i] == '.') {
      size_t start = ++i;
      if (!ReadNumber(text, i, 1, 3, ms)) return false;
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
  int n = std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
  if (ms % 1000 != 0) std::snprintf(buffer + n, sizeof buffer - n, ".%03d", ms % 1000);
  return buffer;
}

void SplitTimestamp(double value, int32_t& day, int32_t& ms) {
  // A damaged value outside the calendar reads as day 0 rather than overflowing.
  auto total = std::isfinite(value) && std::fabs(value) < 8.0e17 ? static_cast<int64_t>(std::llround(value)) : 0;
  int64_t d = total / kMsPerDay;
  int64_t rest = total % kMsPerDay;
  if (rest < 0) {
    rest += kMsPerDay;
    --d;
  }
  day = static_cast<int32_t>(d);
  ms = static_cast<int32_t>(rest);
}

bool ParseIntegerText(std::string_view text, int64_t& out) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

bool ParseFloatText(std::string_view text, double& out) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string_view TrimSpaces(std::string_view text) {
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// ---- conversion to a field's own kind of value --------------------------

bool IntegerRange(const FieldDefinition& field, int64_t& low, int64_t& high) {
  switch (field.type) {
    case kTypeSmallInt: low = INT16_MIN, high = INT16_MAX; return true;
    case kTypeInteger: low = INT32_MIN, high = INT32_MAX; return true;
    case kTypeWord: low = 0, high = UINT16_MAX; return true;
    case kTypeUInt32: low = 0, high = UINT32_MAX; return true;
    case kTypeLargeInt: low = INT64_MIN, high = INT64_MAX; return true;
    default: return false;
  }
}

bool DecimalOfValue(const FieldValue& value, Decimal& out) {
  if (const auto* i = std::get_if<int64_t>(&value)) return ParseDecimal(std::to_string(*i), out);
  if (const auto* d = std::get_if<double>(&value)) return DecimalOfDouble(*d, out);
  if (const auto* b = std::get_if<Bcd>(&value)) return ParseDecimal(b->text, out);
  if (const auto* s = std::get_if<std::string>(&value)) return ParseDecimal(TrimSpaces(*s), out);
  return false;
}

// Converts `value` (not null) to the kind of value the field stores.
bool Coerce(const FieldDefinition& field, const FieldValue& value, FieldValue& out) {
  if (const auto* text = std::get_if<std::string>(&value)) {
    std::string_view trimmed = TrimSpaces(*text);
    if (trimmed.empty() && field.type != kTypeString) {
      out = std::monostate{};  // an empty text clears a field of any type
      return true;
    }
    if (field.type == kTypeString) {
      out = *text;
      return true;
    }
    if (field.type == kTypeBytes || field.type == kTypeVarBytes) {
      out = Bytes(text->begin(), text->end());
      return true;
    }
    // BCD text is rounded to the field's decimals below, like any other number.
    if (field.type != kTypeBcd) return ParseConstant(field, std::string(trimmed), out);
  }
  int64_t low = 0, high = 0;
  if (IntegerRange(field, low, high)) {
    int64_t v = 0;
    if (const auto* i = std::get_if<int64_t>(&value)) {
      v = *i;
    } else if (const auto* b = std::get_if<bool>(&value)) {
      v = *b ? 1 : 0;
    } else if (const auto* d = std::get_if<double>(&value)) {
      if (!(std::isfinite(*d) && *d > -9.2e18 && *d < 9.2e18)) return false;
      v = std::llround(*d);
    } else if (Decimal dec; !DecimalOfValue(value, dec) || !Int64OfDecimal(dec, v)) {
      return false;
    }
    if (v < low || v > high) return false;
    out = v;
    return true;
  }
  switch (field.type) {
    case kTypeString:
      if (std::holds_alternative<Bytes>(value)) return false;
      out = FormatValue(value);
      return true;
    case kTypeBoolean:
      if (const auto* b = std::get_if<bool>(&value)) return out = *b, true;
      if (const auto* i = std::get_if<int64_t>(&value)) return out = (*i != 0), true;
      return false;
    case kTypeFloat:
    case kTypeExtended: {
      if (const auto* d = std::get_if<double>(&value)) return out = *d, true;
      if (const auto* i = std::get_if<int64_t>(&value)) return out = static_cast<double>(*i), true;
      Decimal dec;
      double d = 0;
      if (!DecimalOfValue(value, dec) || !DoubleOfDecimal(dec, d)) return false;
      out = d;
      return true;
    }
    case kTypeBcd: {
      Decimal dec;
      if (!DecimalOfValue(value, dec)) return false;
      dec = RoundDecimal(dec, field.decimals);
      if (dec.integer.size() + field.decimals > kBcdDigits) return false;
      out = Bcd{DecimalText(dec)};
      return true;
    }
    case kTypeDate:
      if (const auto* d = std::get_if<Date>(&value)) return out = *d, true;
      if (const auto* t = std::get_if<Timestamp>(&value)) {
        int32_t day, ms;
        SplitTimestamp(t->ms, day, ms);
        return out = Date{day}, true;
      }
      return false;
    case kTypeTime:
      if (const auto* t = std::get_if<Time>(&value)) return out = *t, true;
      if (const auto* ts = std::get_if<Timestamp>(&value)) {
        int32_t day, ms;
        SplitTimestamp(ts->ms, day, ms);
        return out = Time{ms}, true;
      }
      return false;
    case kTypeTimestamp:
      if (const auto* t = std::get_if<Timestamp>(&value)) return out = *t, true;
      if (const auto* d = std::get_if<Date>(&value)) return out = Timestamp{double(d->day) * kMsPerDay}, true;
      if (const auto* t = std::get_if<Time>(&value)) {
        return out = Timestamp{double(kDayOfTimeOnly) * kMsPerDay + t->ms}, true;
      }
      return false;
    case kTypeBytes:
    case kTypeVarBytes:
      if (const auto* b = std::get_if<Bytes>(&value)) return out = *b, true;
      return false;
    default:
      return false;
  }
}

// Right-trimmed, cased and cut to the declared size; the result views `text`
// or, when the case changes, `scratch`.
std::string_view NormaliseString(const FieldDefinition& field, std::string_view text, const TableLocale& locale,
                                 std::string& scratch) {
  size_t end = text.find_last_not_of(' ');
  text = end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
  if (field.charCase == kCaseUpper) {
    scratch = UpperCase(text, locale.languageId, locale.sortId);
    text = scratch;
  } else if (field.charCase == kCaseLower) {
    scratch = LowerCase(text, locale.languageId, locale.sortId);
    text = scratch;
  }
  return Utf8Prefix(text, field.size);
}

// Whether `value` already is the kind the field stores and needs no checks.
bool HoldsStoredKind(const FieldDefinition& field, const FieldValue& value) {
  switch (field.type) {
    case kTypeString: return std::holds_alternative<std::string>(value);
    case kTypeDate: return std::holds_alternative<Date>(value);
    case kTypeTime: return std::holds_alternative<Time>(value);
    case kTypeTimestamp: return std::holds_alternative<Timestamp>(value);
    case kTypeBoolean: return std::holds_alternative<bool>(value);
    case kTypeFloat:
    case kTypeExtended: return std::holds_alternative<double>(value);
    case kTypeBytes:
    case kTypeVarBytes: return std::holds_alternative<Bytes>(value);
    default: return false;  // integers need range checks, BCD its rounding
  }
}

// ---- BCD and extended float in their stored forms -------------------------

void PutBcd(uint8_t* p, const std::string& text, uint8_t places) {
  Decimal d;
  ParseDecimal(text, d);  // the text comes from Coerce, so it is well formed
  std::string digits = d.integer + d.fraction + std::string(places - d.fraction.size(), '0');
  if (digits.empty()) digits = "0";
  p[0] = static_cast<uint8_t>(digits.size());
  p[1] = static_cast<uint8_t>((d.negative ? kBcdSignBit : 0) | (places & kBcdPlacesMask));
  for (size_t i = 0; i < digits.size(); ++i) {
    auto nibble = static_cast<uint8_t>(digits[i] - '0');
    p[2 + i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? nibble << 4 : nibble);
  }
}

FieldValue GetBcd(const FieldDefinition& field, const uint8_t* p) {
  size_t precision = p[0] < kBcdDigits ? p[0] : kBcdDigits;
  size_t places = p[1] & kBcdPlacesMask;
  if (places > precision) places = precision;
  std::string digits;
  for (size_t i = 0; i < precision; ++i) {
    uint8_t nibble = i % 2 == 0 ? p[2 + i / 2] >> 4 : p[2 + i / 2] & 0x0F;
    if (nibble > 9) ThrowFieldError(VDB_FILECORRUPT, {}, field.name);
    digits += static_cast<char>('0' + nibble);
  }
  std::string text = (p[1] & kBcdSignBit) ? "-" : "";
  text += digits.substr(0, precision - places) + "." + digits.substr(precision - places) + "0";
  Decimal d;
  ParseDecimal(text, d);
  return Bcd{DecimalText(d)};
}

void PutExtended(uint8_t* p, double v) {
  uint16_t signAndExponent = std::signbit(v) ? 0x8000 : 0;
  uint64_t mantissa = 0;
  if (std::isnan(v)) {
    signAndExponent |= 0x7FFF;
    mantissa = 0xC000000000000000ull;
  } else if (std::isinf(v)) {
    signAndExponent |= 0x7FFF;
    mantissa = 0x8000000000000000ull;
  } else if (v != 0) {
    int exponent = 0;
    double fraction = std::frexp(std::fabs(v), &exponent);  // [0.5, 1) x 2^exponent
    mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
    signAndExponent |= static_cast<uint16_t>(exponent - 1 + kExtendedBias);
  }
  PutUInt64LE(p, mantissa);
  PutUInt16LE(p + 8, signAndExponent);
}

double GetExtended(const uint8_t* p) {
  uint64_t mantissa = GetUInt64LE(p);
  uint16_t signAndExponent = GetUInt16LE(p + 8);
  int exponent = signAndExponent & 0x7FFF;
  double sign = (signAndExponent & 0x8000) ? -1.0 : 1.0;
  if (exponent == 0x7FFF) {
    return (mantissa << 1) == 0 ? sign * std::numeric_limits<double>::infinity()
                                : std::numeric_limits<double>::quiet_NaN();
  }
  return sign * std::ldexp(static_cast<double>(mantissa), exponent - kExtendedBias - 63);
}

bool IsCurrentKeyword(const FieldDefinition& field, const std::string& text) {
  switch (field.type) {
    case kTypeDate: return text == kCurrentDate;
    case kTypeTime: return text == kCurrentTime;
    case kTypeTimestamp: return text == kCurrentDate || text == kCurrentTime || text == kCurrentTimestamp;
    default: return false;
  }
}

FieldValue CurrentValue(const FieldDefinition& field, const std::string& text) {
  auto [today, now] = LocalNow();
  if (field.type == kTypeDate) return today;
  if (field.type == kTypeTime) return now;
  if (text == kCurrentDate) return Timestamp{double(today.day) * kMsPerDay};
  if (text == kCurrentTime) return Timestamp{double(kDayOfTimeOnly) * kMsPerDay + now.ms};
  return Timestamp{double(today.day) * kMsPerDay + now.ms};
}

}  // namespace

// ---- record prefix --------------------------------------------------------

int32_t SlotRecordId(const uint8_t* slot) { return GetInt32LE(slot + kRecordIdOffset); }
void SetSlotRecordId(uint8_t* slot, int32_t id) { PutInt32LE(slot + kRecordIdOffset, id); }

// ---- field values ---------------------------------------------------------

bool FieldIsNull(const FieldDefinition& field, const uint8_t* slot) {
  return field.IsAutoInc() ? false : slot[field.offset] == 0;
}

FieldValue GetFieldValue(const FieldDefinition& field, const uint8_t* slot) {
  if (field.IsAutoInc()) return int64_t{SlotRecordId(slot)};
  if (slot[field.offset] == 0) return std::monostate{};
  const uint8_t* p = slot + field.offset + 1;
  switch (field.type) {
    case kTypeString: {
      const auto* text = reinterpret_cast<const char*>(p);
      size_t length = strnlen(text, field.physicalSize);
      if (length == 0) return std::monostate{};
      return std::string(text, length);
    }
    case kTypeDate: return Date{GetInt32LE(p)};
    case kTypeBlob: return int64_t{GetInt32LE(p)};
    case kTypeBoolean: return GetUInt16LE(p) != 0;
    case kTypeSmallInt: return int64_t{GetInt16LE(p)};
    case kTypeInteger: return int64_t{GetInt32LE(p)};
    case kTypeFloat: return GetDoubleLE(p);
    case kTypeBcd: return GetBcd(field, p);
    case kTypeBytes:
    case kTypeVarBytes: return Bytes(p, p + field.physicalSize);
    case kTypeTime: return Time{GetInt32LE(p)};
    case kTypeTimestamp: return Timestamp{GetDoubleLE(p)};
    case kTypeWord: return int64_t{GetUInt16LE(p)};
    case kTypeUInt32: return int64_t{GetUInt32LE(p)};
    case kTypeExtended: return GetExtended(p);
    case kTypeLargeInt: return GetInt64LE(p);
    default: return std::monostate{};
  }
}

void PutFieldValue(const FieldDefinition& field, uint8_t* slot, const FieldValue& value, const TableLocale& locale,
                   const std::string& table) {
  FieldValue converted;
  const FieldValue* stored = &value;
  if (!IsNull(value) && !HoldsStoredKind(field, value)) {
    if (!Coerce(field, value, converted)) ThrowFieldError(VDB_INVALIDFLDTYPE, table, field.name);
    stored = &converted;
  }
  const FieldValue& v = *stored;
  if (field.IsAutoInc()) {
    if (!IsNull(v)) SetSlotRecordId(slot, static_cast<int32_t>(std::get<int64_t>(v)));
    return;
  }
  uint8_t* flag = slot + field.offset;
  uint8_t* p = flag + 1;
  std::memset(p, 0, field.physicalSize);
  *flag = 0;
  if (IsNull(v)) return;
  switch (field.type) {
    case kTypeString: {
      std::string scratch;
      std::string_view text = NormaliseString(field, std::get<std::string>(v), locale, scratch);
      if (text.empty()) return;
      std::memcpy(p, text.data(), text.size());
      break;
    }
    case kTypeDate: PutInt32LE(p, std::get<Date>(v).day); break;
    case kTypeBoolean: PutUInt16LE(p, std::get<bool>(v) ? 1 : 0); break;
    case kTypeSmallInt: PutInt16LE(p, static_cast<int16_t>(std::get<int64_t>(v))); break;
    case kTypeInteger: PutInt32LE(p, static_cast<int32_t>(std::get<int64_t>(v))); break;
    case kTypeWord: PutUInt16LE(p, static_cast<uint16_t>(std::get<int64_t>(v))); break;
    case kTypeUInt32: PutUInt32LE(p, static_cast<uint32_t>(std::get<int64_t>(v))); break;
    case kTypeLargeInt: PutInt64LE(p, std::get<int64_t>(v)); break;
    case kTypeFloat: PutDoubleLE(p, std::get<double>(v)); break;
    case kTypeExtended: PutExtended(p, std::get<double>(v)); break;
    case kTypeBcd: PutBcd(p, std::get<Bcd>(v).text, field.decimals); break;
    case kTypeTime: PutInt32LE(p, std::get<Time>(v).ms); break;
    case kTypeTimestamp: PutDoubleLE(p, std::get<Timestamp>(v).ms); break;
    case kTypeBytes:
    case kTypeVarBytes: {
      const Bytes& bytes = std::get<Bytes>(v);
      if (bytes.empty()) return;
      std::memcpy(p, bytes.data(), std::min<size_t>(bytes.size(), field.physicalSize));
      break;
    }
    default: ThrowFieldError(VDB_INVALIDFLDTYPE, table, field.name);
  }
  *flag = 1;
}

BlobRef GetBlobRef(const FieldDefinition& field, const uint8_t* slot) {
  const uint8_t* p = slot + field.offset + 1;
  return {GetInt32LE(p), GetInt32LE(p + 4)};
}

void PutBlobRef(const FieldDefinition& field, uint8_t* slot, BlobRef ref) {
  uint8_t* p = slot + field.offset + 1;
  if (ref.firstBlock == 0) ref.signature = 0;
  slot[field.offset] = ref.firstBlock != 0 ? 1 : 0;
  PutInt32LE(p, ref.firstBlock);
  PutInt32LE(p + 4, ref.signature);
}

// ---- defaults and validity --------------------------------------------------

void InitRecord(const std::vector<FieldDefinition>& fields, uint8_t* slot, size_t recordSize, const TableLocale& locale,
                const std::string& table) {
  std::memset(slot, 0, recordSize);
  for (const FieldDefinition& field : fields) {
    if (field.defaultValue.empty() || field.IsAutoInc() || field.IsBlob()) continue;
    FieldValue value;
    if (IsCurrentKeyword(field, field.defaultValue)) {
      value = CurrentValue(field, field.defaultValue);
    } else if (!ParseConstant(field, field.defaultValue, value)) {
      ThrowFieldError(VDB_INVALIDVCHKSTRUCT, table, field.name);
    }
    PutFieldValue(field, slot, value, locale, table);
  }
}

void CheckRecordValidity(const std::vector<FieldDefinition>& fields, const uint8_t* slot, const std::string& table) {
  for (const FieldDefinition& field : fields) {
    // The record ID is handed out after this check; BLOB values have no bounds.
    if (field.IsAutoInc()) continue;
    if (FieldIsNull(field, slot)) {
      if (field.required) ThrowFieldError(VDB_REQDERR, table, field.name);
      continue;
    }
    if (field.IsBlob() || (field.minValue.empty() && field.maxValue.empty())) continue;
    FieldValue value = GetFieldValue(field, slot);
    FieldValue bound;
    if (!field.minValue.empty() && ParseConstant(field, field.minValue, bound) && !IsNull(bound) &&
        CompareValues(field, value, bound) < 0) {
      ThrowFieldError(VDB_MINVALERR, table, field.name);
    }
    if (!field.maxValue.empty() && ParseConstant(field, field.maxValue, bound) && !IsNull(bound) &&
        CompareValues(field, value, bound) > 0) {
      ThrowFieldError(VDB_MAXVALERR, table, field.name);
    }
  }
}

// ---- constants as text --------------------------------------------------------

bool ParseConstant(const FieldDefinition& field, const std::string& text, FieldValue& out) {
  out = std::monostate{};
  if (text.empty()) return true;
  int64_t low = 0, high = 0;
  if (IntegerRange(field, low, high)) {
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
      if (i < text.size() && (text[i++] != ' ' || !ParseTimeAt(text, i, t))) return false;
      if (i != text.size()) return false;
      out = Timestamp{double(d.day) * kMsPerDay + t.ms};
      return true;
    }
    case kTypeBytes:
    case kTypeVarBytes: {
      if (text.size() % 2 != 0) return false;
      Bytes bytes(text.size() / 2);
      for (size_t b = 0; b < bytes.size(); ++b) {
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
        text += kHex[b >> 4];
        text += kHex[b & 0x0F];
      }
      return text;
    }
  };
  return std::visit(Formatter{}, value);
}

int CompareValues(const FieldDefinition& field, const FieldValue& a, const FieldValue& b) {
  FieldValue x, y;
  if (!Coerce(field, a, x) || !Coerce(field, b, y)) {
    int c = FormatValue(a).compare(FormatValue(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (IsNull(x) || IsNull(y)) return int(!IsNull(x)) - int(!IsNull(y));
  auto three = [](auto l, auto r) { return l < r ? -1 : (r < l ? 1 : 0); };
  if (const auto* s = std::get_if<std::string>(&x)) {
    int c = s->compare(std::get<std::string>(y));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (const auto* i = std::get_if<int64_t>(&x)) return three(*i, std::get<int64_t>(y));
  if (const auto* d = std::get_if<double>(&x)) return three(*d, std::get<double>(y));
  if (const auto* f = std::get_if<bool>(&x)) return three(*f, std::get<bool>(y));
  if (const auto* d = std::get_if<Date>(&x)) return three(d->day, std::get<Date>(y).day);
  if (const auto* t = std::get_if<Time>(&x)) return three(t->ms, std::get<Time>(y).ms);
  if (const auto* t = std::get_if<Timestamp>(&x)) return three(t->ms, std::get<Timestamp>(y).ms);
  if (const auto* n = std::get_if<Bcd>(&x)) {
    Decimal l, r;
    ParseDecimal(n->text, l);
    ParseDecimal(std::get<Bcd>(y).text, r);
    return CompareDecimal(l, r);
  }
  const Bytes& l = std::get<Bytes>(x);
  const Bytes& r = std::get<Bytes>(y);
  return three(l, r);
}

// ---- calendar -------------------------------------------------------------------

int32_t DayNumber(int year, int month, int day) {
  return static_cast<int32_t>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                              kDaysBeforeEpoch);
}

void CivilDate(int32_t dayNumber, int& year, int& month, int& day) {
  int64_t z = int64_t{dayNumber} - kDaysBeforeEpoch + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

LocalDateTime LocalNow() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  return {Date{DayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)},
          Time{((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + static_cast<int32_t>(ms)}};
}

Date Today() { return LocalNow().date; }
Time TimeOfDayNow() { return LocalNow().time; }

}  // namespace vesk
