// The second stage of number_value for a decimal number: its value as a double, computed
// from the scanned record.
#pragma once

#include "numbers/extended.h"
#include "numbers/number_scan.h"

namespace easter {

// M * 10^s through the table products and one rounding to a double, the sign applied; the
// overflow condition at 2^1024 - 2^970. M is not 0.
DoubleBits product_bits(std::uint64_t mantissa, int scale, bool negative) noexcept;

// The value of the record through the table products, whatever its shape. (The scale is
// formed here and the record stays with the caller, so an inlined caller keeps it in
// registers.)
inline DoubleBits scaled_bits(const ScannedNumber& number) noexcept {
  if (number.mantissa == 0) return {};  // no non-zero digit: +0 whatever the sign
  return product_bits(number.mantissa, number.exponent + number.lead_place + 1 - 18,
                      number.negative);
}

// The one fast path of number_value, for years and the like, and it sits here rather than
// in the scan: the scan has a single way of reading, and what makes the shortcut exact is a
// fact about the value, not the text: a whole value V below 10^15, however it is written
// ("1995", " 1995", "1 995", "+1995", "1995%", "1995.", "1995.0", "1.995E3", "19950E-1").
//
// Why it gives the bits of the table products: a whole value V below 10^15 has 1 to 15
// digits before the point, so -17 <= s <= -3 and the products use at most two table powers
// (10^-(|s| mod 8), then 10^-8). Two table entries and two products, each within a relative
// 2^-64, leave the extended result within V * 2^-61 of V. V < 2^50 is a double, and the
// midpoints to its neighbours lie at least V * 2^-54 away, so the one rounding to a double
// gives V itself: taking V directly gives the same bits. The tests check it against the
// products and against the exact model, on both sides of the edge (15 and 16 digits).
inline constexpr int direct_digits = 15;

// The digits before the point, and of the held digits (the first 18 significant ones), those
// after it: V is whole when these are all zeros.
struct WholePart {
  int whole_digits;
  int fraction_digits;
};

inline WholePart whole_part(const ScannedNumber& number) noexcept {
  const int whole_digits = number.exponent + number.lead_place + 1;
  const int held = number.significant < 18 ? number.significant : 18;
  return {whole_digits, held - whole_digits};
}

inline bool is_small_whole(const ScannedNumber& number) noexcept {
  const WholePart part = whole_part(number);
  if (number.mantissa == 0 || part.whole_digits < 1 || part.whole_digits > direct_digits) {
    return false;
  }
  return part.fraction_digits <= 0 ||
         number.leading_digits % powers_of_ten[part.fraction_digits] == 0;
}

inline DoubleBits decimal_bits(const ScannedNumber& number) noexcept {
  if (!is_small_whole(number)) return scaled_bits(number);
  const WholePart part = whole_part(number);
  const std::uint64_t whole = part.fraction_digits <= 0
                                  ? number.leading_digits * powers_of_ten[-part.fraction_digits]
                                  : number.leading_digits / powers_of_ten[part.fraction_digits];
  return exact_double_bits(whole, number.negative);  // 1 to 10^15 - 1, so below 2^53
}

}  // namespace easter
