#include "numbers/decimal_value.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace easter {
namespace {

// The direct path for whole values must give the bits of the table products.
void expect_same_bits(const std::string& text) {
  const ScannedNumber number = scan_number(text);
  const DoubleBits direct = decimal_bits(number);
  const DoubleBits scaled = scaled_bits(number);
  ASSERT_EQ(direct.bits, scaled.bits) << text;
  ASSERT_EQ(direct.overflow, scaled.overflow) << text;
}

TEST(DecimalBits, WholeValuesTakenDirectlyMatchTheProducts) {
  for (int i = 0; i <= 1000000; ++i) expect_same_bits(std::to_string(i));
  std::mt19937_64 random(2099);
  for (int i = 0; i < 100000; ++i) {
    // Up to 15 digits: the direct path; 16 and more go through the products.
    expect_same_bits(std::to_string(random() % 10000000000000000u));
  }
}

TEST(DecimalBits, OtherShapesNearTheDirectPath) {
  const char* const texts[] = {
      "-1995",
      "1995.",
      "12.5E1",
      "0.00123E5",
      "1E14",
      "1E15",
      "999999999999999",
      "1000000000000000",
      "2.5",
      "19.95",
      "1.5E0",
      "123000",
      "1230E-1",
      "1231E-1",
      "  1 9 9 5 ",
      "0001",
      "1E-1",
      "100000000000000.1",
      "9007199254740993",
      "4503599627370497",
      // Whole values with zeros after the point, the 18 held digits divided down.
      "1995.0",
      "19950E-1",
      "1995.000",
      "123456789012345.000",
      "999999999999999.0",
      "1.0000000000000000001",
      "1.000000000000000001",
      "1995.05",
  };
  for (const char* text : texts) expect_same_bits(text);
}

}  // namespace
}  // namespace easter
