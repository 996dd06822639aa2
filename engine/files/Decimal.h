#pragma once
// Decimal numbers held as digit strings: exact arithmetic for BCD values and
// the number texts that convert to and from them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

constexpr size_t kBcdDigits = 64;  // a BCD value: 32 bytes of two digits each

// A decimal number as digits: no leading integer zeros, no trailing fraction
// zeros, zero never negative.
struct Decimal {
  bool negative = false;
  std::string integer;
  std::string fraction;
};

// Accepts [+-]digits[.digits][e[+-]digits] with at least one digit.
bool ParseDecimal(std::string_view text, Decimal& out);
// "-12.5", "0", "0.25": no exponent, no superfluous zeros.
std::string DecimalText(const Decimal& d);
// Rounds half away from zero to `places` fraction digits.
Decimal RoundDecimal(Decimal d, size_t places);
// Three-way comparison: -1, 0 or 1.
int CompareDecimal(const Decimal& a, const Decimal& b);

// The shortest text that reads back as `v`.
std::string DoubleText(double v);
// False for infinities and NaN.
[[nodiscard]] bool DecimalOfDouble(double v, Decimal& out);
// False when the number is out of the range of a double.
[[nodiscard]] bool DoubleOfDecimal(const Decimal& d, double& out);
// Rounded to a whole number; false out of the range of int64.
[[nodiscard]] bool Int64OfDecimal(const Decimal& d, int64_t& out);

}  // namespace vesk
