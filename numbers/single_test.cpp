#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "numbers/numbers.h"
#include "runtime/stop.h"
#include "runtime/stop_catch.h"

namespace easter {
namespace {

std::uint32_t bits_of(float f) { return std::bit_cast<std::uint32_t>(f); }

std::optional<std::uint16_t> narrowing_error(double value) {
  return error_of([value] { narrow_to_single(value); });
}

TEST(NarrowToSingle, RoundsToNearestEven) {
  struct Case {
    double value;
    float expected;
  };
  const Case cases[] = {
      {0x1.fffffefffffffp+127, 0x1.fffffep+127},  // just below 2^128 - 2^103: the largest
      {0x1.fffffe54daff8p+127, 0x1.fffffep+127},  // 3.4028235E38
      {-0x1.fffffe54daff8p+127, -0x1.fffffep+127},
      {0x1.0000010000000p+0, 1.0f},              // a tie between 1 and 1 + 2^-23: to even 1
      {0x1.0000030000000p+0, 0x1.000004p+0},     // a tie: to the even 1 + 2^-22
      {0x1.0000010000001p+0, 0x1.000002p+0},     // just above the tie
      {0x1.8b7fffd60e94fp+10, 1582.0f},          // 1581.99999
      {0x1.06600014f8b59p+11, 2099.0f},          // 2099.00001
      {0x1.0660083126e98p+11, 0x1.066008p+11},   // 2099.001 -> 2099.0009765625
      {0x1.16c262777579cp-133, 0x1.16c2p-133f},  // 1E-40: a denormal, 9.99994610e-41
      {0x1.fffffep-127, 0x1p-126},               // rounds up into the smallest normal
      {0x1.8p-149, 0x1p-148f},                   // 1.5 units of 2^-149: to even 2
      {0x1p-150, 0.0f},                          // half the smallest denormal: a tie, to 0
      {0x1.0000000000001p-150, 0x1p-149f},       // a little more: the smallest denormal
      {-0x1p-150, -0.0f},                        // 0 keeps the sign
      {0x1.dee7a4ad4b81fp-167, 0.0f},            // 1E-50
      {0x0.0000000000001p-1022, 0.0f},           // a denormal double
      {-0.0, -0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(bits_of(narrow_to_single(c.value)), bits_of(c.expected));
  }
  EXPECT_EQ(bits_of(narrow_to_single(0x1.16c262777579cp-133)), 0x000116C2u);
}

TEST(NarrowToSingle, OverflowsFromTwoToThe128LessTwoToThe103) {
  const double values[] = {
      0x1.ffffffp+127,          // 2^128 - 2^103 itself: a tie that would round to 2^128
      0x1.ffffff8p+127,         // above it
      0x1.ffffff514a7bcp+127,   // 3.4028236E38
      0x1.78287f49c4a1dp+129,   // 1E39
      -0x1.78287f49c4a1dp+129,  // -1E39
      HUGE_VAL,
  };
  for (const double value : values) {
    SCOPED_TRACE(value);
    EXPECT_EQ(narrowing_error(value), error::overflow);
  }
}

TEST(NarrowToSingle, KeepsANaNQuiet) {
  const float nan = narrow_to_single(std::bit_cast<double>(0xFFF8000000000000u));
  EXPECT_EQ(bits_of(nan), 0xFFC00000u);
}

}  // namespace
}  // namespace easter
