#include "numbers/extended.h"

#include <gtest/gtest.h>

#include <bit>

namespace easter {
namespace {

TEST(RoundShiftEven, TiesGoToTheEvenNeighbour) {
  struct Case {
    uint128 value;
    int shift;
    uint128 expected;
  };
  const uint128 top = uint128{1} << 127;
  const Case cases[] = {
      {0b1010, 2, 0b10},      // 2.5 -> 2
      {0b1110, 2, 0b100},     // 3.5 -> 4
      {0b1011, 2, 0b11},      // 2.75 -> 3
      {0b1001, 2, 0b10},      // 2.25 -> 2
      {12345, 0, 12345},      // no rounding
      {top, 128, 0},          // exactly half of 2^128: a tie, to 0
      {top + 1, 128, 1},      // above half
      {~uint128{0}, 129, 0},  // below half of 2^129
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shift);
    EXPECT_TRUE(round_shift_even(c.value, c.shift) == c.expected);
  }
}

TEST(Multiply, RoundsTheProductOnceToSixtyFourBits) {
  // (2^64 - 1)^2 = (2^64 - 2) * 2^64 + 1: the rest is far below half; 128 bits, shift 64.
  const Extended max{~std::uint64_t{0}, 0, false};
  const Extended p = multiply(max, max);
  EXPECT_EQ(p.significand, ~std::uint64_t{0} - 1);
  EXPECT_EQ(p.exponent, 64);
  // (2^63 + 1) * 3 * 2^62 = 3 * 2^125 + 3 * 2^62 has 127 bits: shifted by 63 it is
  // 3 * 2^62 + 1 and a rest of exactly half, a tie that goes to the even 3 * 2^62 + 2.
  const Extended a{(std::uint64_t{1} << 63) + 1, 0, false};
  const Extended b{std::uint64_t{3} << 62, 0, true};
  const Extended q = multiply(a, b);
  EXPECT_EQ(q.significand, (std::uint64_t{3} << 62) + 2);
  EXPECT_EQ(q.exponent, 63);
  EXPECT_TRUE(q.negative);
}

std::uint64_t bits_of(double d) { return std::bit_cast<std::uint64_t>(d); }

TEST(RoundToDouble, OverflowsFromTwoToThe1024LessTwoToThe970) {
  const std::uint64_t limit = ~std::uint64_t{0} - 1023;  // (2^64 - 2^10) * 2^960
  // Just below the limit: rounds down to the largest double.
  EXPECT_FALSE(round_to_double({limit - 1, 960, false}).overflow);
  EXPECT_EQ(round_to_double({limit - 1, 960, false}).bits, bits_of(0x1.fffffffffffffp+1023));
  // At the limit: a tie that would round to 2^1024.
  EXPECT_TRUE(round_to_double({limit, 960, false}).overflow);
  EXPECT_TRUE(round_to_double({std::uint64_t{1} << 63, 961, true}).overflow);  // 2^1024
}

TEST(RoundToDouble, RoundsDenormalsOnceAtTheirOwnPlace) {
  // Leading bit at 2^-1030: the double keeps the places down to 2^-1074, 45 bits, and the
  // extended value loses 19. Below those 19 bits lies 2^18 - 1, just under half a unit.
  // Rounding to 53 bits first would round the low 11 bits up and leave an exact tie that goes
  // up to the even neighbour; rounded once it goes down.
  const std::uint64_t q = (std::uint64_t{1} << 44) + 1;  // odd
  const Extended x{(q << 19) + (std::uint64_t{1} << 18) - 1, -1093, false};
  EXPECT_EQ(round_to_double(x).bits, q);
  // 2^-1075 is half the smallest denormal: a tie to 0; a bit more gives the smallest.
  EXPECT_EQ(round_to_double({std::uint64_t{1} << 63, -1138, false}).bits, 0u);
  EXPECT_EQ(round_to_double({(std::uint64_t{1} << 63) + 1, -1138, false}).bits, 1u);
  // Far below: 0 with the sign.
  EXPECT_EQ(round_to_double({std::uint64_t{1} << 63, -5000, true}).bits, bits_of(-0.0));
  // Just below the smallest normal, rounding up into it.
  EXPECT_EQ(round_to_double({~std::uint64_t{0}, -1086, false}).bits, bits_of(0x1p-1022));
}

// A whole number below 2^53 as a double without rounding: the bits round_to_double gives
// it, at each place of the leading bit and at both ends, with either sign.
TEST(ExactDoubleBits, GivesTheBitsOfTheRoundedExtendedValue) {
  const std::uint64_t wholes[] = {1,
                                  2,
                                  3,
                                  1995,
                                  999999999999999,  // the largest the fast path takes
                                  (std::uint64_t{1} << 52) - 1,
                                  std::uint64_t{1} << 52,
                                  (std::uint64_t{1} << 53) - 1};  // the largest it holds
  for (const bool negative : {false, true}) {
    for (const std::uint64_t whole : wholes) {
      SCOPED_TRACE(whole);
      Extended x = extended_from(whole);
      x.negative = negative;
      EXPECT_EQ(exact_double_bits(whole, negative).bits, round_to_double(x).bits);
    }
    for (int place = 0; place < 53; ++place) {
      SCOPED_TRACE(place);
      const std::uint64_t whole = (std::uint64_t{1} << place) | 1;
      Extended x = extended_from(whole);
      x.negative = negative;
      EXPECT_EQ(exact_double_bits(whole, negative).bits, round_to_double(x).bits);
    }
  }
}

}  // namespace
}  // namespace easter
