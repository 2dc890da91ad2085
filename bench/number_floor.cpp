// The floor under number_value on a plain year: an out-of-line function with the same
// arguments that does nothing but take four digits at once and form the bits of their
// double. It reads no blank, sign, point, exponent or mark, and knows the text has four
// digits; no conversion of the whole number grammar can cost less.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/stop.h"

double four_digit_floor(std::string_view text, const easter::CallSite&) {
  std::uint32_t word = 0;
  std::memcpy(&word, text.data(), 4);
  word -= 0x30303030;
  word = word * 10 + (word >> 8);
  const std::uint64_t value = ((word & 0x00FF00FF) * (1 + (100u << 16))) >> 16;
  if (value == 0) return 0;
  const int lead = 63 - __builtin_clzll(value);
  return std::bit_cast<double>((static_cast<std::uint64_t>(lead + 1022) << 52) +
                               (value << (52 - lead)));
}
