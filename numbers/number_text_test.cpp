#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <string>

#include "numbers/numbers.h"

namespace easter {
namespace {

struct Case {
  float value;
  std::string_view text;
};

TEST(NumberText, WritesSinglesInSevenDigits) {
  const Case cases[] = {
      {19, " 19"},
      {1, " 1"},
      {31, " 31"},
      {0, " 0"},
      {-0.0f, " 0"},  // a negative zero has a blank for its sign
      {-5, "-5"},
      {2.5, " 2.5"},
      {0.5, " .5"},
      {-0.001f, "-.001"},
      {1.0f / 3, " .3333333"},
      {2.0f / 3, " .6666667"},
      {1234567, " 1234567"},
      {9999999, " 9999999"},
      {10000000, " 1E+07"},  // 8 digits before the point: scientific
      {12345678, " 1.234568E+07"},
      {12345665, " 1.234567E+07"},  // 1234566|5: the 8th digit 5 rounds up
      {1e-7f, " .0000001"},         // q = -7: still plain
      {1.5e-7f, " 1.5E-07"},        // q = -8
      {1e20f, " 1E+20"},
      {FLT_MAX, " 3.402823E+38"},
      {0x1p-149f, " 1.401298E-45"},  // the smallest denormal
      {0.99999994f, " .9999999"},    // 0.99999994039...: the 8th digit 4 rounds down
      // 9.9999999747e-7: all seven 9s carry to 1, one place higher, and the text turns plain.
      {0x1.0c6f7ap-20f, " .000001"},
      {0x1.d1a94ap+39f, " 1E+12"},  // 999999995904
      {100, " 100"},
      {10000004, " 1E+07"},         // 1000000|4: the trailing zeros are dropped
      {10000008, " 1.000001E+07"},  // 1000000|8
      {123.456f, " 123.456"},
      {-1e-8f, "-1E-08"},
      {16777216, " 1.677722E+07"},
      {0.1f, " .1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(number_text(c.value).view(), c.text);
  }
}

TEST(NumberText, DaysAreTheirDigits) {
  for (int day = 1; day <= 31; ++day) {
    SCOPED_TRACE(day);
    EXPECT_EQ(number_text(static_cast<float>(day)).view(), " " + std::to_string(day));
  }
}

TEST(NumberText, InfinitiesAndNaNs) {
  const struct {
    std::uint32_t bits;
    std::string_view text;
  } cases[] = {
      {0x7F800000u, " 1.#INF"}, {0xFF800000u, "-1.#INF"},
      {0xFFC00000u, "-1.#IND"},  // the default NaN
      {0x7FC00000u, " 1.#NAN"},  // the top fraction bit without the sign
      {0xFFC00001u, "-1.#NAN"}, {0x7F800001u, " 1.#NAN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(number_text(std::bit_cast<float>(c.bits)).view(), c.text);
  }
}

}  // namespace
}  // namespace easter
