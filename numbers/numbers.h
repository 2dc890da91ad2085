// Number texts and the floating-point environment: the year reply read as a double, that
// double stored as a single, and a single written as decimal text.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/stop.h"

namespace easter {

// The value of the number at the start of `text`, or 0 when it starts with none. Raises
// "Overflow" (6) beyond the range of a double and "Type mismatch" (13) for a type mark
// that the number does not fit. `where` is the caller's place, for the error report.
double number_value(std::string_view text, const CallSite& where = CallSite::here());

// The nearest single to `value`; "Overflow" (6) at a magnitude of 2^128 - 2^103 or more.
float narrow_to_single(double value, const CallSite& where = CallSite::here());

// The decimal text of a single: the sign position ("-" or a blank), then the digits.
struct NumberText {
  std::array<char, 16> bytes{};
  std::uint8_t length = 0;
  std::string_view view() const { return {bytes.data(), length}; }
};
NumberText number_text(float value);

// Drops any pending floating-point state and sets the program's environment: round to
// nearest even, invalid operation, division by zero and overflow unmasked.
void float_reset();

// Raises the run-time error of an unmasked condition that the program's own arithmetic
// has recorded since the last float_reset: "Overflow" (6) for an invalid operation or an
// overflow, "Division by zero" (11).
void float_check(const CallSite& where = CallSite::here());

}  // namespace easter
