// Storing a double as a single, by integer operations on the bit patterns: the result does
// not depend on the floating-point unit's rounding mode and raises none of its flags.
#include <bit>

#include "numbers/extended.h"
#include "numbers/numbers.h"
#include "runtime/stop.h"

namespace easter {

namespace {

constexpr std::uint64_t double_sign = std::uint64_t{1} << 63;
constexpr std::uint64_t double_infinity = 0x7FF0000000000000u;
constexpr std::uint64_t double_fraction = (std::uint64_t{1} << 52) - 1;
// 2^128 - 2^103, half a unit above the largest single: from here on the store overflows.
constexpr std::uint64_t single_limit = std::bit_cast<std::uint64_t>(0x1.ffffffp+127);

}  // namespace

// Rounds to nearest, ties to even, once, at the single's last place: 2^-23 below the
// leading bit for a normal single, 2^-149 for a denormal one (so exactly 2^-150 is a tie
// that goes to the even neighbour 0). Every double below 2^-1022 is far below that and
// gives a zero of its sign. A NaN stays a NaN with the top bits of its fraction, quiet.
float narrow_to_single(double value, const CallSite& where) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto sign = static_cast<std::uint32_t>(bits >> 63) << 31;
  const std::uint64_t magnitude = bits & ~double_sign;
  if (magnitude > double_infinity) {
    const auto top = static_cast<std::uint32_t>((magnitude & double_fraction) >> 29);
    return std::bit_cast<float>(sign | 0x7FC00000u | top);
  }
  if (magnitude >= single_limit) raise_error(error::overflow, where);
  const auto biased = static_cast<int>(magnitude >> 52);
  if (biased == 0) return std::bit_cast<float>(sign);
  const std::uint64_t significand = (magnitude & double_fraction) | (double_fraction + 1);
  const int lead = biased - 1023;  // place of the leading bit
  if (lead >= -126) {
    // q in [2^23, 2^24]; a carry to 2^24 moves into the exponent field.
    const auto q = static_cast<std::uint32_t>(round_shift_even(significand, 29));
    return std::bit_cast<float>(sign | ((static_cast<std::uint32_t>(lead + 126) << 23) + q));
  }
  // A denormal single, counted in units of 2^-149; the last place of the double is
  // 2^(lead - 52).
  const auto q = static_cast<std::uint32_t>(round_shift_even(significand, -97 - lead));
  return std::bit_cast<float>(sign | q);
}

}  // namespace easter
