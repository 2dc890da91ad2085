// The extended format of the x87 registers, as far as the conversions need it: a 64-bit
// significand with an explicit leading bit and an exponent kept apart, so no product of the
// conversions can leave its range. All of it is integer arithmetic: the conversions never
// touch the floating-point unit, its rounding mode or its condition flags.
#pragma once

#include <cstdint>

namespace easter {

__extension__ typedef unsigned __int128 uint128;

// value = significand * 2^exponent; bit 63 of the significand is set for every value that
// is not zero. The sign is kept apart, as in the register format.
struct Extended {
  std::uint64_t significand = 0;
  std::int32_t exponent = 0;
  bool negative = false;
};

// The one rounding primitive of the conversions: value / 2^shift rounded to the nearest
// integer, a tie (a remainder of exactly half) going to the even neighbour. Every shift is
// allowed: beyond 128 the value is below half a unit and gives 0.
constexpr uint128 round_shift_even(uint128 value, int shift) noexcept {
  if (shift <= 0) return value;
  if (shift > 128) return 0;
  const uint128 half = uint128{1} << (shift - 1);
  const uint128 quotient = shift == 128 ? 0 : value >> shift;
  const uint128 remainder = value - (shift == 128 ? 0 : quotient << shift);
  if (remainder > half || (remainder == half && (quotient & 1) != 0)) return quotient + 1;
  return quotient;
}

// A whole number as an extended value; exact, since the significand holds 64 bits.
constexpr Extended extended_from(std::uint64_t whole) noexcept {
  if (whole == 0) return {};
  const int lead_zeros = __builtin_clzll(whole);
  return {whole << lead_zeros, -lead_zeros, false};
}

// Normalises a rounded significand of at most 65 bits: a carry out of bit 63 (which leaves
// exactly 2^64) moves the exponent up by one.
constexpr Extended extended_normal(uint128 significand, std::int32_t exponent,
                                   bool negative) noexcept {
  if ((significand >> 64) != 0) return {std::uint64_t{1} << 63, exponent + 1, negative};
  return {static_cast<std::uint64_t>(significand), exponent, negative};
}

// The product rounded once to the 64-bit significand, to nearest, ties to even. The exact
// product of two significands has 127 or 128 bits; its top 64 are kept.
constexpr Extended multiply(const Extended& a, const Extended& b) noexcept {
  const uint128 product = static_cast<uint128>(a.significand) * b.significand;
  const int shift = (product >> 127) != 0 ? 64 : 63;
  return extended_normal(round_shift_even(product, shift), a.exponent + b.exponent + shift,
                         a.negative != b.negative);
}

// A double's bit pattern, or the overflow condition.
struct DoubleBits {
  std::uint64_t bits = 0;
  bool overflow = false;
};

// Stores an extended value as a double, rounding once to nearest with ties to even,
// directly at the double's last place: bit 52 below the leading bit for a normal result, the
// place 2^-1074 for a denormal one (no second rounding). A magnitude of 2^1024 - 2^970 or
// more (half a unit above the largest double) is the overflow condition; it is tested on the
// extended magnitude before rounding.
constexpr DoubleBits round_to_double(const Extended& x) noexcept {
  const std::uint64_t sign = x.negative ? std::uint64_t{1} << 63 : 0;
  if (x.significand == 0) return {sign, false};
  const std::int64_t lead = std::int64_t{x.exponent} + 63;  // the leading bit's place
  // 2^1024 - 2^970 is (2^64 - 2^10) * 2^960: compare at the leading bit's place 1023.
  if (lead > 1023 || (lead == 1023 && x.significand >= ~std::uint64_t{0} - 1023)) {
    return {0, true};
  }
  if (lead >= -1022) {
    // q in [2^52, 2^53]; adding it to the biased exponent less one also carries a rounding
    // up to 2^53 into the exponent field.
    const auto q = static_cast<std::uint64_t>(round_shift_even(x.significand, 11));
    return {sign | ((static_cast<std::uint64_t>(lead + 1022) << 52) + q), false};
  }
  // A denormal: counted in units of 2^-1074; a carry to 2^52 is the smallest normal double.
  const auto shift = static_cast<int>(-1074 - std::int64_t{x.exponent});
  return {sign | static_cast<std::uint64_t>(round_shift_even(x.significand, shift)), false};
}

// A whole number from 1 to 2^53 - 1 as a double, which holds it exactly: no rounding, no
// overflow. The shift puts the leading bit at bit 52, where adding the biased exponent less
// one carries it into the exponent field, as in round_to_double.
constexpr DoubleBits exact_double_bits(std::uint64_t whole, bool negative) noexcept {
  const std::uint64_t sign = negative ? std::uint64_t{1} << 63 : 0;
  const int lead = 63 - __builtin_clzll(whole);  // the leading bit's place, 0 to 52
  return {sign | ((static_cast<std::uint64_t>(lead + 1022) << 52) + (whole << (52 - lead))), false};
}

}  // namespace easter
