// Small fixed-size natural numbers for exact work at compile time and run time: the power
// table and the exact digits of a single.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace easter {

// A natural number of up to Words * 32 bits, little-endian.
template <std::size_t Words>
struct Natural {
  std::array<std::uint32_t, Words> words{};
  std::size_t used = 0;  // words in use; the top one is not zero
};

template <std::size_t Words>
constexpr void multiply_small(Natural<Words>& n, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < n.used; ++i) {
    const std::uint64_t part = std::uint64_t{n.words[i]} * factor + carry;
    n.words[i] = static_cast<std::uint32_t>(part);
    carry = part >> 32;
  }
  if (carry != 0) n.words[n.used++] = static_cast<std::uint32_t>(carry);
}

// Divides in place; answers the remainder.
template <std::size_t Words>
constexpr std::uint32_t divide_small(Natural<Words>& n, std::uint32_t divisor) {
  std::uint64_t remainder = 0;
  for (std::size_t i = n.used; i-- > 0;) {
    const std::uint64_t part = (remainder << 32) | n.words[i];
    n.words[i] = static_cast<std::uint32_t>(part / divisor);
    remainder = part % divisor;
  }
  while (n.used > 0 && n.words[n.used - 1] == 0) --n.used;
  return static_cast<std::uint32_t>(remainder);
}

}  // namespace easter
