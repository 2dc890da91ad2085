#include "numbers/decimal_value.h"

#include "numbers/power_table.h"

namespace easter {

namespace {

constexpr int scale_min = -346;
constexpr int scale_max = 314;
constexpr int direct_digits = 15;

// M * 10^s in extended precision: M is exact, and it is multiplied by at most three table
// powers, 10^(|s| mod 8), then 10^(8 * (|s| / 8 mod 8)), then 10^(64 * (|s| / 64)), each
// product rounded to nearest; a factor 10^0 is skipped. The order and the roundings are
// part of the result: other orders give other last bits.
Extended scaled_mantissa(std::uint64_t mantissa, int scale) {
  const PowerTable& table = scale < 0 ? negative_powers : positive_powers;
  const auto size = static_cast<std::size_t>(scale < 0 ? -scale : scale);
  Extended x = extended_from(mantissa);
  if (size % 8 != 0) x = multiply(x, table.units[size % 8]);
  if (size / 8 % 8 != 0) x = multiply(x, table.eights[size / 8 % 8]);
  if (size / 64 != 0) x = multiply(x, table.sixty_fours[size / 64]);
  return x;
}

}  // namespace

DoubleBits scaled_bits(const ScannedNumber& number) noexcept {
  if (number.mantissa == 0) return {};  // no non-zero digit: +0 whatever the sign
  int scale = number.exponent + number.lead_place + 1 - 18;
  scale = scale < scale_min ? scale_min : scale > scale_max ? scale_max : scale;
  Extended x = scaled_mantissa(number.mantissa, scale);
  x.negative = number.negative;
  return round_to_double(x);
}

// The one fast path of number_value, for years and the like, and it sits here rather than
// in the scan: the scan has a single way of reading, so every text of a number gives the
// same record however it is written ("1995", " 1995", "1 995", "+1995", "1995%", "1995.",
// "1.995E3"), and what makes the shortcut exact is a fact about the value, not the text.
//
// Why it gives the bits of the table products: a whole value V below 10^15 has 1 to 15
// digits before the point, so -17 <= s <= -3 and the products use at most two table powers
// (10^-(|s| mod 8), then 10^-8). Two table entries and two products, each within a relative
// 2^-64, leave the extended result within V * 2^-61 of V. V < 2^50 is a double, and the
// midpoints to its neighbours lie at least V * 2^-54 away, so the one rounding to a double
// gives V itself: taking V directly gives the same bits. The tests check it against the
// products and against the exact model, on both sides of the edge (15 and 16 digits).
bool is_small_whole(const ScannedNumber& number) noexcept {
  const int whole_digits = number.exponent + number.lead_place + 1;
  return number.mantissa != 0 && number.significant <= whole_digits &&
         whole_digits <= direct_digits;
}

DoubleBits decimal_bits(const ScannedNumber& number) noexcept {
  if (!is_small_whole(number)) return scaled_bits(number);
  const int whole_digits = number.exponent + number.lead_place + 1;
  const std::uint64_t whole =
      number.leading_digits *
      powers_of_ten[static_cast<std::size_t>(whole_digits - number.significant)];
  Extended x = extended_from(whole);
  x.negative = number.negative;
  return round_to_double(x);  // exact: no bits below the double's last place
}

}  // namespace easter
