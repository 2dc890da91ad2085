// The second stage of number_value: the value of a scanned number, then its type mark.
#include <bit>

#include "frame/stop.h"
#include "numbers/extended.h"
#include "numbers/number_scan.h"
#include "numbers/numbers.h"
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

DoubleBits decimal_bits(const ScannedNumber& number) {
  if (number.mantissa == 0) return {};  // no non-zero digit: +0 whatever the sign
  int scale = number.exponent + number.lead_place + 1 - 18;
  scale = scale < scale_min ? scale_min : scale > scale_max ? scale_max : scale;
  Extended x = scaled_mantissa(number.mantissa, scale);
  x.negative = number.negative;
  return round_to_double(x);
}

// The 32-bit pattern of a based number, read as a signed 16-bit number when its upper half
// is zero and no "&" follows.
double based_value(const ScannedNumber& number) {
  const auto digits = static_cast<std::uint32_t>(number.mantissa);
  const std::uint32_t pattern = number.negative ? 0u - digits : digits;
  if ((pattern >> 16) == 0 && number.mark != '&') {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(pattern));
  }
  return static_cast<std::int32_t>(pattern);
}

// Whether a "%" or "&" mark accepts the number: a whole number in the mark's range. A based
// number may reach 65535 under "%", its pattern then being read as 16 bits.
bool mark_fits(const ScannedNumber& number) {
  if (number.mark != '%' && number.mark != '&') return true;
  if (!number.whole) return false;
  const auto magnitude = static_cast<std::int64_t>(number.whole_magnitude);
  const std::int64_t value = number.negative ? -magnitude : magnitude;
  if (number.mark == '&') return value >= -2147483648LL && value <= 2147483647LL;
  const std::int64_t top = number.kind == NumberKind::based ? 65535 : 32767;
  return value >= -32768 && value <= top;
}

}  // namespace

double number_value(std::string_view text, const std::source_location& where) {
  const ScannedNumber number = scan_number(text);
  double value = 0;
  if (number.kind == NumberKind::decimal) {
    const DoubleBits bits = decimal_bits(number);
    if (bits.overflow) raise_error(error::overflow, where);
    value = std::bit_cast<double>(bits.bits);
  } else {
    value = based_value(number);
  }
  if (!mark_fits(number)) raise_error(error::type_mismatch, where);
  return value;
}

}  // namespace easter
