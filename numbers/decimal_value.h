// The second stage of number_value for a decimal number: its value as a double, computed
// from the scanned record.
#pragma once

#include "numbers/extended.h"
#include "numbers/number_scan.h"

namespace easter {

// Whether the record is a whole number below 10^15 with every significant digit before the
// point ("1995", "1995.", "1.995E3"; not "1995.0"), which decimal_bits takes directly
// instead of through the table products.
bool is_small_whole(const ScannedNumber& number) noexcept;

// M * 10^s through the table products and one rounding to a double; the overflow condition
// at 2^1024 - 2^970. A small whole number is taken directly, with the same bits.
DoubleBits decimal_bits(const ScannedNumber& number) noexcept;

// The same, always through the table products (for the tests of the direct path).
DoubleBits scaled_bits(const ScannedNumber& number) noexcept;

}  // namespace easter
