// The program's entry and its four ends: the orderly end, a fatal run-time error, the break
// and a start-up failure.
#pragma once

namespace easter {

// Starts the program, runs the dialogue once and carries out whatever ends it; the
// result is the process's exit code.
int start_program();

}  // namespace easter
