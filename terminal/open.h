// The console on a Unix process: standard input and output, and the terminal behind them.
#pragma once

#include "console/console.h"
#include "terminal/streams.h"
#include "terminal/terminal.h"

namespace easter {

// A terminal that takes no escape sequences, as standard input or output.
struct DumbTerminal {
  bool output = false;          // standard output is one
  bool reading_reply = false;   // as standard input its line discipline edits a reply
  bool echo_left_open = false;  // ... whose echo there the break or the input's end cut off
  bool break_follows = false;   // ... handed over by the interrupt character: the break
                                // comes once its text is taken
  bool glyphs_utf8 = false;     // as standard output: the glyphs of control codes as UTF-8
};

// Everything behind the program's ConsoleDevices.
struct UnixConsole {
  InputStream in;
  OutputStream out;
  TerminalConsole terminal;  // the screen and keyboard when a stream is the terminal
  DumbTerminal dumb;
};

// Finds out what standard input and output are and fills `console` to run on them.
void open_console(ConsoleState& console, UnixConsole& unix_console);
// Whether output that standard output should have shown was lost: a write to it failed,
// or, where it is the terminal, a write of the screen's.
bool output_lost(const ConsoleState& console, const UnixConsole& unix_console);
// Undoes what open_console changed and gives back the unread rest of standard input; also
// after an open_console that did not finish (no memory left), or none at all.
void close_console(ConsoleState& console, UnixConsole& unix_console);

}  // namespace easter
