#include "numbers/decimal_value.h"

#include "numbers/power_table.h"

namespace easter {

namespace {

constexpr int scale_min = -346;
constexpr int scale_max = 314;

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

DoubleBits product_bits(std::uint64_t mantissa, int scale, bool negative) noexcept {
  scale = scale < scale_min ? scale_min : scale > scale_max ? scale_max : scale;
  Extended x = scaled_mantissa(mantissa, scale);
  x.negative = negative;
  return round_to_double(x);
}

}  // namespace easter
