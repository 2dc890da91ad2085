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
// TERM unset, empty or "dumb" declares a terminal that takes no escape sequences: it has
// no screen or keyboard here, and both streams run as if redirected (plain bytes, CR LF
// line ends), though where it is both it is still the console for the key prompt. A
// terminal standard input keeps its own line discipline, which edits and echoes the reply:
// the devices switch it to line mode for a reply and to key mode for a single key
// (tty::enter_line_mode, tty::enter_key_mode), and back to its settings after each.
//
// A resize, or a continue after a stop, is a change of the screen: the console takes the
// terminal's new size, and the cursor's position is asked of the terminal again (it may have
// reflowed its lines, pulled back its scrollback, or let the shell write), as at start.
#pragma once

#include <cstdint>

#include "keyboard/keyboard.h"
#include "screen/screen.h"
#include "terminal/start.h"

namespace easter {

struct TerminalConsole {
  bool screen_on_terminal = false;  // a Screen is in use
  int own_fd = -1;                  // /dev/tty, opened here
  Screen screen;
  Keyboard keyboard;
  TerminalFound found;  // what the start found out: every end's aim
  // With standard input redirected: the terminal the cursor report is read from, in raw
  // mode for the moment of the report only; -1 otherwise.
  int report_fd = -1;
  // A change of the screen that the console has not taken yet: the size is the screen's,
  // the cursor where the terminal reported it (row 0: not known).
  bool changed = false;
  bool continued = false;
  std::uint8_t changed_row = 0;
  std::uint8_t changed_column = 0;
};

// What the terminal found at start: which standard streams it stands behind, its size and
// where its cursor stood. Rows and columns count from 1.
struct TerminalStart {
  bool input_is_console = false;
  bool output_is_console = false;
  std::uint8_t width = 80;
  std::uint8_t height = 25;
  std::uint8_t row = 1;
  std::uint8_t column = 1;
  // A terminal that takes no escape sequences, as standard input (whose line discipline
  // then edits the replies) and as standard output.
  bool dumb_input = false;
  bool dumb_output = false;
};

// Sets the terminal up for the run, when a standard stream is the terminal and it takes
// escape sequences; the screen and keyboard are in use afterwards when screen_on_terminal.
TerminalStart terminal_open(TerminalConsole& terminal);
// The continue and resize signals' work, outside the handlers: done wherever keys are
// awaited, since a wait is what a signal interrupts. The terminal is taken back after a
// stop, the new size and the cursor's position are learned, and `changed` is set for the
// console to take.
void terminal_service(TerminalConsole& terminal);
// The cursor left at (row, column), the function-key line cleared if `key_line_shown`,
// and every change undone.
void terminal_close(TerminalConsole& terminal, bool key_line_shown, std::uint8_t row,
                    std::uint8_t column);

}  // namespace easter
