// For the tests: the ProgramStop a step raises, caught where the test can look at it.
// (In the program only start_program catches a stop.)
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "runtime/stop.h"

namespace easter {

// The stop that `step` raised; nothing when it returned.
template <typename Step>
std::optional<ProgramStop> stop_of(Step&& step) {
  try {
    std::forward<Step>(step)();
  } catch (const ProgramStop& stop) {
    return stop;
  }
  return std::nullopt;
}

// The code of the stop that `step` raised; nothing when it returned. The kinds cannot be
// mistaken for one another by their codes: a run-time error carries its number or message
// number, the break 0x800D, which no error has, and the orderly end 0.
template <typename Step>
std::optional<std::uint16_t> error_of(Step&& step) {
  const std::optional<ProgramStop> stop = stop_of(std::forward<Step>(step));
  if (!stop) return std::nullopt;
  return stop->code;
}

}  // namespace easter
