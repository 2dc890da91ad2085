#include "numbers/power_table.h"

#include <gtest/gtest.h>

#include "numbers/reference_value.h"

namespace easter {
namespace {

using reference::Big;
using reference::big_from;
using reference::big_power_of_ten;
using reference::big_power_of_two;

// |a - b| for naturals.
Big distance(const Big& a, const Big& b) { return reference::compare(a, b) >= 0 ? a - b : b - a; }

// Whether m * 2^e is the extended value nearest to 10^j: m is normal and lies within half a
// unit of the exact power. Where m = 2^63 and the power lies below it, the neighbour below is
// only half a unit away, so the bound is a quarter of a unit there. Everything is scaled to
// whole numbers: by 2^-e (e < 0) and by 10^-j (j < 0).
::testing::AssertionResult nearest(const Extended& x, int j) {
  if ((x.significand >> 63) == 0) return ::testing::AssertionFailure() << "not normal";
  const int e = x.exponent;
  const Big ten = big_power_of_ten(j < 0 ? -j : j);
  // value = m * 2^e against power = 10^j, both times 2^max(-e, 0) * 10^max(-j, 0).
  Big value = big_from(x.significand) << (e > 0 ? e : 0);
  Big power = (j >= 0 ? ten : big_from(1)) << (e < 0 ? -e : 0);
  if (j < 0) value = value * ten;
  const Big unit = (j < 0 ? ten : big_from(1)) * big_power_of_two(e > 0 ? e : 0);
  const bool lower_half_unit =
      x.significand == std::uint64_t{1} << 63 && reference::compare(power, value) < 0;
  // 2 * distance < unit, or 4 * distance < unit just above a power of two.
  const Big twice = distance(value, power) << (lower_half_unit ? 2 : 1);
  if (reference::compare(twice, unit) < 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "10^" << j << " is not within half a unit";
}

TEST(PowerTable, EveryEntryIsTheNearestExtendedValue) {
  for (int i = 1; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(nearest(positive_powers.units[static_cast<std::size_t>(i)], i));
    EXPECT_TRUE(nearest(negative_powers.units[static_cast<std::size_t>(i)], -i));
    EXPECT_TRUE(nearest(positive_powers.eights[static_cast<std::size_t>(i)], 8 * i));
    EXPECT_TRUE(nearest(negative_powers.eights[static_cast<std::size_t>(i)], -8 * i));
  }
  for (int i = 1; i < 6; ++i) {
    SCOPED_TRACE(64 * i);
    EXPECT_TRUE(nearest(positive_powers.sixty_fours[static_cast<std::size_t>(i)], 64 * i));
    EXPECT_TRUE(nearest(negative_powers.sixty_fours[static_cast<std::size_t>(i)], -64 * i));
  }
}

// The check itself must refuse a value one unit off, or it proves nothing.
TEST(PowerTable, TheCheckRefusesANeighbour) {
  Extended off = negative_powers.sixty_fours[5];
  off.significand += 1;
  EXPECT_FALSE(nearest(off, -320));
  off = positive_powers.eights[7];
  off.significand -= 1;
  EXPECT_FALSE(nearest(off, 56));
}

}  // namespace
}  // namespace easter
