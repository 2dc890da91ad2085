// The Easter dialogue: banner, prompt, range check, the date by Gauss's procedure, the
// result sentence, the repeat question and the farewell.
#pragma once

#include <string_view>

#include "console/console.h"
#include "runtime/text.h"

namespace easter {

struct EasterDate {
  std::string_view month_word;  // "April " or "March "
  float day = 0;
};

// The Gregorian Easter Sunday of `year` (1582 to 2099, fraction allowed).
EasterDate easter_date(float year);

// Runs the dialogue to its farewell; any other end leaves it as a ProgramStop.
void run_dialogue(ConsoleState& console, StringStore& store);

}  // namespace easter
