// The powers of ten that number_value multiplies by: the extended values nearest to 10^j
// and 10^-j for j = 1..7, 8, 16, .., 56 and 64, 128, .., 320. They are worked out here at
// compile time with exact integer arithmetic, so no entry is typed in by hand; a unit test
// checks each one against the exact power with big integers of its own.
#pragma once

#include <array>
#include <cstdint>

#include "numbers/extended.h"
#include "numbers/natural.h"

namespace easter {

namespace power_detail {

// Up to 40 * 32 bits: enough for 2^1129, the largest number worked with below (the
// dividend for 10^-320).
using Natural = easter::Natural<40>;

constexpr int bit_length(const Natural& n) {
  if (n.used == 0) return 0;
  return 32 * static_cast<int>(n.used) - __builtin_clz(n.words[n.used - 1]);
}

// Bit `place` of n, and whether any bit below `place` is set.
constexpr bool bit_at(const Natural& n, int place) {
  if (place < 0) return false;
  const auto word = static_cast<std::size_t>(place / 32);
  return ((n.words[word] >> (place % 32)) & 1) != 0;
}
constexpr bool any_below(const Natural& n, int place) {
  for (int i = 0; i < place; ++i) {
    if (bit_at(n, i)) return true;
  }
  return false;
}

// The top 66 bits of n (n must have at least 66), the last one set when anything was cut
// off below them: a round bit and a sticky bit for the rounding primitive.
constexpr uint128 top_bits_sticky(const Natural& n) {
  const int length = bit_length(n);
  uint128 top = 0;
  for (int place = length - 1; place >= length - 65; --place) {
    top = (top << 1) | (bit_at(n, place) ? 1 : 0);
  }
  return (top << 1) | (any_below(n, length - 65) ? 1 : 0);
}

constexpr Natural power_of_ten(int j) {
  Natural n;
  n.words[0] = 1;
  n.used = 1;
  for (; j >= 9; j -= 9) multiply_small(n, 1000000000u);
  for (; j > 0; --j) multiply_small(n, 10u);
  return n;
}

// The extended value nearest to 10^j.
constexpr Extended nearest_power(int j) {
  const Natural n = power_of_ten(j);
  const int length = bit_length(n);
  if (length <= 64) {  // exact: 10^j has at most 64 bits up to 10^19
    std::uint64_t whole = n.words[0] | (n.used > 1 ? std::uint64_t{n.words[1]} << 32 : 0);
    return extended_from(whole);
  }
  return extended_normal(round_shift_even(top_bits_sticky(n), 2), length - 64, false);
}

// The extended value nearest to 10^-j, j >= 1: with 2^(L-1) < 10^j < 2^L, the quotient
// 2^(63+L) / 10^j lies strictly between 2^63 and 2^64. The division is done with two more
// quotient bits (a round bit, then a sticky bit for a non-zero remainder); 10^j is never a
// power of two, so the quotient is never a tie.
constexpr Extended nearest_inverse_power(int j) {
  const int length = bit_length(power_of_ten(j));
  Natural n;
  const int place = 63 + length + 1;
  const auto word = static_cast<std::size_t>(place / 32);
  n.words[word] = std::uint32_t{1} << (place % 32);
  n.used = word + 1;
  bool exact = true;
  for (int k = j; k >= 9; k -= 9) exact = divide_small(n, 1000000000u) == 0 && exact;
  for (int k = j % 9; k > 0; --k) exact = divide_small(n, 10u) == 0 && exact;
  uint128 quotient = 0;  // 65 bits
  for (std::size_t i = n.used; i-- > 0;) quotient = (quotient << 32) | n.words[i];
  const uint128 with_sticky = (quotient << 1) | (exact ? 0 : 1);
  return extended_normal(round_shift_even(with_sticky, 2), -(63 + length), false);
}

}  // namespace power_detail

// The powers of one sign: units[i] = 10^(±i), eights[i] = 10^(±8i), sixty_fours[i] =
// 10^(±64i). Index 0 holds 1, which number_value never multiplies by.
struct PowerTable {
  std::array<Extended, 8> units{};
  std::array<Extended, 8> eights{};
  std::array<Extended, 6> sixty_fours{};
};

constexpr PowerTable make_power_table(bool negative) {
  PowerTable table;
  const auto entry = [negative](int j) {
    if (j == 0) return extended_from(1);
    return negative ? power_detail::nearest_inverse_power(j) : power_detail::nearest_power(j);
  };
  for (int i = 0; i < 8; ++i) table.units[static_cast<std::size_t>(i)] = entry(i);
  for (int i = 0; i < 8; ++i) table.eights[static_cast<std::size_t>(i)] = entry(8 * i);
  for (int i = 0; i < 6; ++i) table.sixty_fours[static_cast<std::size_t>(i)] = entry(64 * i);
  return table;
}

inline constexpr PowerTable positive_powers = make_power_table(false);
inline constexpr PowerTable negative_powers = make_power_table(true);

}  // namespace easter
