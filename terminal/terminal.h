// The terminal as the console: which of the standard streams it stands behind, the screen
// and the keyboard on it, and its share of every end.
//
// The console is the controlling terminal. Standard input (output) is the console when it
// is a terminal; a file, a pipe or /dev/null is not. With standard output redirected and
// standard input the terminal, the screen is still the terminal (/dev/tty), so the reply
// is echoed there. With standard input redirected and standard output the terminal, keys
// come from standard input's bytes; the terminal's own input is read only for the cursor
// position report at start, and Ctrl-C there (ISIG stays on) is the interrupt signal, which
// stands for Ctrl-Break.
//
// TERM unset, empty or "dumb" declares a terminal that takes no escape sequences: it is then
// not the console at all, both streams run as if redirected (plain bytes, CR LF line ends),
// and a terminal standard input only gets character-at-a-time reading without echo, with
// Enter (or LF) as CR so that a reply ends (see tty::enter_byte_mode).
//
// The console keeps the size the terminal had at start, as a PC text mode does; after a
// resize the scroll region is set again (terminals reset it), for the smaller height if
// the terminal shrank.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "terminal/keyboard.h"
#include "terminal/screen.h"

namespace easter {

struct TerminalConsole {
  bool screen_on_terminal = false;  // a Screen is in use
  bool keys_from_terminal = false;  // the Keyboard delivers the key presses
  int own_fd = -1;                  // /dev/tty, opened here
  Screen screen;
  Keyboard keyboard;
};

struct ConsoleStreams {
  bool input_is_console = false;
  bool output_is_console = false;
};

// Sets the terminal up and fills the console's size and cursor position. The keyboard's
// callbacks (a refused character's beep, a signal's service) are the caller's to set.
ConsoleStreams terminal_open(TerminalConsole& terminal, ConsoleState& console);
// The stop, continue and resize signals' work, outside the handlers.
void terminal_service(TerminalConsole& terminal);
// The cursor where the console's cursor stands, the function-key line cleared if shown,
// and every change undone.
void terminal_close(TerminalConsole& terminal, const ConsoleState& console);

}  // namespace easter
