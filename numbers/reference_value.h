// Test support: a slow, exact model of number_value built on big integers, for the unit
// tests and for fuzzing. It follows the same steps as the library (18 significant digits,
// the scale limits, the three table products each rounded to a 64-bit significand, one
// rounding to a double) but shares none of its code: the table powers, the products and the
// roundings are all worked out here from exact integers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace easter::reference {

// A natural number of any size, little-endian 32-bit words with no zero word on top.
struct Big {
  std::vector<std::uint32_t> words;
};

Big big_from(std::uint64_t value);
Big big_power_of_ten(int j);
Big big_power_of_two(int j);
Big operator*(const Big& a, const Big& b);
Big operator+(const Big& a, const Big& b);
Big operator-(const Big& a, const Big& b);  // a >= b
Big operator<<(const Big& a, int shift);
Big operator>>(const Big& a, int shift);
int compare(const Big& a, const Big& b);  // -1, 0 or 1
int bit_length(const Big& a);
std::string decimal(const Big& a);

// An extended value significand * 2^exponent, significand in [2^63, 2^64).
struct Extended {
  std::uint64_t significand = 0;
  std::int64_t exponent = 0;
};

// The extended value nearest to 10^j (j may be negative).
Extended nearest_power(int j);

enum class Outcome { value, overflow, type_mismatch };
struct Result {
  Outcome outcome = Outcome::value;
  std::uint64_t bits = 0;  // the double's bit pattern when outcome is value
  bool operator==(const Result&) const = default;
};

Result number_value(std::string_view text);

}  // namespace easter::reference
