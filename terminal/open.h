// The console on a Unix process: standard input and output, and the terminal behind them.
#pragma once

#include "console/console.h"
#include "terminal/streams.h"
#include "terminal/terminal.h"

namespace easter {

// Everything behind the program's ConsoleDevices.
struct UnixConsole {
  InputStream in;
  OutputStream out;
  TerminalConsole terminal;  // the screen and keyboard when a stream is the terminal
  bool dumb_output = false;  // standard output is a terminal that takes no escape sequences
};

// Finds out what standard input and output are and fills `console` to run on them.
void open_console(ConsoleState& console, UnixConsole& unix_console);
// Undoes what open_console changed and gives back the unread rest of standard input.
void close_console(ConsoleState& console, UnixConsole& unix_console);

}  // namespace easter
