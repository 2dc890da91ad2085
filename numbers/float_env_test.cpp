/*
 * Runs real floating-point operations and checks which of them float_check turns into run-time
 * errors, then checks that the number conversions raise no flags. The status flags and rounding
 * mode outlive a statement, so the tests share them and call float_reset before the operations
 * they measure. check_error gives the error code, or nullopt when float_check returns normally.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <optional>

#include "numbers/numbers.h"
#include "runtime/stop.h"
#include "runtime/stop_catch.h"

#ifdef __clang__
#pragma STDC FENV_ACCESS ON
#endif

namespace easter {
namespace {

std::optional<std::uint16_t> check_error() {
  return error_of([] { float_check(); });
}

// volatile operands keep the operations at run time, where they set the flags.
volatile double zero = 0.0;
volatile double one = 1.0;
volatile double huge = DBL_MAX;
volatile double tiny = DBL_MIN;
volatile double sink = 0.0;

TEST(FloatEnvironment, ResetSetsRoundToNearestAndClearsTheFlags) {
  // Both halves of the state are spoiled first; from the default state, a reset that did nothing
  // would pass.
  std::fesetround(FE_UPWARD);
  sink = one / zero;
  float_reset();
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
  EXPECT_EQ(check_error(), std::nullopt);
}

TEST(FloatEnvironment, UnmaskedConditionsBecomeRunTimeErrors) {
  struct Case {
    const char* what;
    void (*operation)();
    std::optional<std::uint16_t> code;
  };
  // Zero by zero raises invalid, not division by zero, and shares the overflow code.
  const Case cases[] = {
      {"division by zero", [] { sink = one / zero; }, error::division_by_zero},
      {"overflow", [] { sink = huge * huge; }, error::overflow},
      {"invalid operation", [] { sink = zero / zero; }, error::overflow},
      {"underflow passes", [] { sink = tiny * tiny; }, std::nullopt},
      {"inexact passes", [] { sink = one / 3.0; }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A passing check leaves underflow and inexact flags set, so each case needs its own reset.
    float_reset();
    c.operation();
    EXPECT_EQ(check_error(), c.code);
    EXPECT_EQ(check_error(), std::nullopt);  // the check clears what it reported
  }
}

// The conversions are integer work: they leave every flag as they found it.
TEST(FloatEnvironment, ConversionsRaiseNoFlags) {
  float_reset();
  const double value = number_value("0.1");
  const float single = narrow_to_single(value);
  const NumberText text = number_text(single);
  // 1E-320 is denormal as a double and far below the smallest single, hence the zero.
  const double tiny_value = number_value("1E-320");
  const float zero_single = narrow_to_single(tiny_value);
  const NumberText third = number_text(0x1.555556p-2f);
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
  EXPECT_EQ(text.view(), " .1");
  EXPECT_EQ(third.view(), " .3333333");
  EXPECT_EQ(zero_single, 0.0f);
}

}  // namespace
}  // namespace easter
