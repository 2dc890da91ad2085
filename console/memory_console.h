// An in-memory screen and keyboard behind a ConsoleState, for tests: a grid of character
// codes, the visible cursor, standard output's bytes and a queue of key presses.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace easter {

struct MemoryConsole {
  std::uint8_t width = 80;
  std::uint8_t height = 25;
  std::vector<std::string> rows;  // rows[0] is screen row 1
  std::uint8_t cursor_row = 1;
  std::uint8_t cursor_column = 1;
  CursorShape cursor_shape = CursorShape::hidden;
  std::string out;          // bytes written to standard output
  std::size_t flushed = 0;  // how much of `out` was handed over
  std::size_t flushes = 0;
  std::size_t scrolls = 0;         // of the text area
  std::size_t screen_scrolls = 0;  // of the whole screen
  std::deque<KeyRead> keys;        // next_key takes from the front; empty: end of input
  std::size_t waits = 0;           // await_key calls
  // The screen changes that wait in `keys`, in order: the size and cursor the screen gets,
  // and its rows as the terminal makes them from the grid of that moment (none: the grid
  // kept, cut or padded).
  struct Change {
    ScreenChange change;
    std::function<std::vector<std::string>(const MemoryConsole&)> rows;
  };
  std::deque<Change> changes;
  ScreenChange taken;   // the last change next_key came to
  bool paused = false;  // key_waiting has answered false once before the change in front
};

// A console on `memory`: the screen is the grid when either stream is the console.
ConsoleState memory_console(MemoryConsole& memory, bool input_is_console, bool output_is_console);

void push_text(MemoryConsole& memory, std::string_view characters);
void push_key(MemoryConsole& memory, KeyPress key);
void push_extended(MemoryConsole& memory, std::uint8_t code);
// A resize or a continue, as the next thing the keyboard delivers.
void push_screen_change(
    MemoryConsole& memory, const ScreenChange& change,
    std::function<std::vector<std::string>(const MemoryConsole&)> rows = nullptr);

// A console on a memory console of its own, with a string store and the keys queued: what
// a test of a reply or of a dialogue starts from. Neither copied nor moved, for the
// console's devices point into it.
struct MemoryRun {
  MemoryConsole memory;
  ConsoleState console;
  StringStore store = make_string_store();
  MemoryRun(bool input_is_console, bool output_is_console, std::string_view keys = {});
  MemoryRun(const MemoryRun&) = delete;
  MemoryRun& operator=(const MemoryRun&) = delete;
};

// Screen row `row` (from 1) with its trailing blanks removed.
std::string row_text(const MemoryConsole& memory, std::uint8_t row);

}  // namespace easter
