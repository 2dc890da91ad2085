// The program's entry and its ends: the orderly end, a fatal run-time error and the break.
// (A start on Unix has nothing to check that could fail before the dialogue: the start-up
// failures of the message catalogue never arise.)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "runtime/stop.h"

namespace easter {

// The condition that ends the program: 0 for the orderly end, a run-time error number
// (1 to 255), or the catalogue number of another condition.
struct ErrorState {
  std::uint16_t error_code = 0;
};

// The eight characters that name the program's code in the run-time error report.
inline constexpr std::string_view module_name = "EASTER  ";

// Exit codes: 0 for the orderly end; a run-time error exits with its number; the break
// with 130; "String space corrupt", and "Out of memory" in the start-up form, with 1.
inline constexpr int exit_break = 130;
inline constexpr int exit_failure = 1;
// An end that would have been orderly, but output was lost on the way: the run-time error
// of a write fault.
inline constexpr int exit_write_fault = 25;

// Starts the program, runs the dialogue once and carries out whatever ends it; the
// result is the process's exit code.
int start_program();

// The text that NO87 asks to be shown at start: its value without leading blanks, and CR LF;
// empty when the variable is unset or holds only blanks.
std::string no87_message(const char* value);

// The run-time error form: CR LF, the message, " in ", "module ", the module name,
// " at address ", SSSS:OOOO, CR LF.
std::string error_report(std::uint16_t error_code, FailingPlace place);

// The exit code of an end by `stop`.
int exit_code_of(const ProgramStop& stop);

// The steps of the three ends, on an open console; each returns the exit code.
int end_program(ConsoleState& console, ErrorState& errors);
int report_error(ConsoleState& console, ErrorState& errors, const ProgramStop& stop);
int break_program(ConsoleState& console, ErrorState& errors);

}  // namespace easter
