// The first stage of number_value: the text of a number scanned into a plain record, with
// no arithmetic beyond collecting digits. The second stage (number_value.cpp) computes the
// value from the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace easter {

enum class NumberKind : std::uint8_t {
  decimal,  // sign, mantissa with at most one point, "E" or "D" exponent
  based,    // "&H" (16), "&O" or "&" (8)
};

struct ScannedNumber {
  NumberKind kind = NumberKind::decimal;
  bool negative = false;
  // Decimal: M, the first 18 significant digits as a whole number, zeros appended up to 18
  // digits; 0 when the mantissa has no non-zero digit. Based: the digits as an unsigned
  // 32-bit number, before the sign is applied.
  std::uint64_t mantissa = 0;
  std::uint64_t leading_digits = 0;  // decimal: the same digits without the zeros appended
  int significant = 0;               // decimal: significant digits, the dropped ones included
  int digit_count = 0;               // digits of the mantissa, leading zeros included
  int lead_place = 0;  // decimal: k, the place value 10^k of the first significant digit
  int exponent = 0;    // decimal: the written exponent, limited to -32767..32767
  // Whole in the sense of the type marks: decimal digits with no point and no exponent
  // letter; based digits that fit 32 bits. whole_magnitude is the digits' value, held at
  // 2^32 when larger (no mark's range reaches that far).
  bool whole = false;
  std::uint64_t whole_magnitude = 0;
  char mark = '\0';     // "%", "&", "!" or "#" right after the number, or none
  std::size_t end = 0;  // where reading stopped: the first character not taken

  bool operator==(const ScannedNumber&) const = default;
};

// At most this many characters are examined, counted from the first one of the number (for
// the "&" forms, from the first one after the prefix).
inline constexpr std::size_t number_window = 255;

// Ten to the powers 0 to 18, for appending zeros to the digits.
inline constexpr std::uint64_t powers_of_ten[] = {1,
                                                  10,
                                                  100,
                                                  1000,
                                                  10000,
                                                  100000,
                                                  1000000,
                                                  10000000,
                                                  100000000,
                                                  1000000000,
                                                  10000000000,
                                                  100000000000,
                                                  1000000000000,
                                                  10000000000000,
                                                  100000000000000,
                                                  1000000000000000,
                                                  10000000000000000,
                                                  100000000000000000,
                                                  1000000000000000000};

// Scans the number at the start of `text`.
ScannedNumber scan_number(std::string_view text) noexcept;

}  // namespace easter
