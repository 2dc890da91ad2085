// number_value: the text scanned into a record, its value computed, then its type mark.
#include <bit>

#include "numbers/decimal_value.h"
#include "numbers/number_scan.h"
#include "numbers/numbers.h"
#include "runtime/stop.h"

namespace easter {

namespace {

// The 32-bit pattern of a based number, read as a signed 16-bit number when its upper half
// is zero and no "&" follows. Formed as bits, like every other result here, so that no
// conversion instruction of the floating-point unit is involved.
double based_value(const ScannedNumber& number) {
  const auto digits = static_cast<std::uint32_t>(number.mantissa);
  const std::uint32_t pattern = number.negative ? 0u - digits : digits;
  const std::int64_t value =
      (pattern >> 16) == 0 && number.mark != '&'
          ? std::int64_t{static_cast<std::int16_t>(static_cast<std::uint16_t>(pattern))}
          : std::int64_t{static_cast<std::int32_t>(pattern)};
  Extended x = extended_from(static_cast<std::uint64_t>(value < 0 ? -value : value));
  x.negative = value < 0;
  return std::bit_cast<double>(round_to_double(x).bits);  // exact: at most 32 bits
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

double number_value(std::string_view text, const CallSite& where) {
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
