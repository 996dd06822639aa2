/*
 * Decimals are held as a sign, integer digits without leading zeros and fraction digits without
 * trailing zeros. ParseDecimal builds this form, and CompareDecimal depends on it. RoundDecimal
 * parses its text again to restore the form. Conversions to and from double go through the
 * shortest text from to_chars and from_chars.
 */
#include "engine/files/Decimal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vesk {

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
    // The bound keeps the zero padding below small. "1.5e2" gives digits "15" and point 1 + 2 = 3,
    // padded to integer "150".
    if (ec != std::errc() || end != rest.data() + rest.size() || std::abs(exponent) > 400) return false;
    point += exponent;
    i = text.size();
  }
  if (i != text.size()) return false;
  // Place the point inside the digit string, padding with zeros as needed.
  if (point < 0) {
    // "5e-3" gives point 1 - 3 = -2, so the digits become "005" with point 0: integer "", fraction
    // "005".
    digits.insert(0, static_cast<size_t>(-point), '0');
    point = 0;
  }
  if (point > static_cast<int>(digits.size())) digits.append(static_cast<size_t>(point) - digits.size(), '0');
  out.integer = digits.substr(0, static_cast<size_t>(point));
  out.fraction = digits.substr(static_cast<size_t>(point));
  size_t firstNonZero = out.integer.find_first_not_of('0');
  out.integer.erase(0, firstNonZero == std::string::npos ? out.integer.size() : firstNonZero);
  while (!out.fraction.empty() && out.fraction.back() == '0') out.fraction.pop_back();
  // Zero is never negative, so "-0.0" compares equal to "0".
  out.negative = negative && !(out.integer.empty() && out.fraction.empty());
  return true;
}

std::string DecimalText(const Decimal& d) {
  std::string text = d.negative ? "-" : "";
  text += d.integer.empty() ? "0" : d.integer;
  if (!d.fraction.empty()) text += "." + d.fraction;
  return text;
}

Decimal RoundDecimal(Decimal d, size_t places) {
  if (d.fraction.size() <= places) return d;
  // The halfway digit rounds the magnitude up, so it rounds away from zero. For 9.95 to one place,
  // "99" carries to "100": integer "10", fraction "0".
  bool up = d.fraction[places] >= '5';
  d.fraction.resize(places);
  if (up) {
    std::string digits = d.integer + d.fraction;
    int i = static_cast<int>(digits.size()) - 1;
    for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      digits.insert(digits.begin(), '1');
    }
    d.integer = digits.substr(0, digits.size() - places);
    d.fraction = digits.substr(digits.size() - places);
  }
  Decimal canonical;
  // Parsing the text again drops the zero fraction and any leading zeros.
  ParseDecimal(DecimalText(d), canonical);
  return canonical;
}

int CompareDecimal(const Decimal& a, const Decimal& b) {
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  int magnitude = 0;
  // Without leading zeros, a longer integer part is larger. Without trailing zeros, the fraction
  // strings compare digit by digit.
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
  // The text may be in exponent form, which ParseDecimal accepts.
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
  // Rounds half away from zero. False when the result lies outside the int64 range.
  std::string text = DecimalText(RoundDecimal(d, 0));
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace vesk
