// The console: a text screen with a cursor, written at the cursor, wrapped at the right
// margin and scrolled at the bottom of its text area (every row but the last), and a
// keyboard that delivers key presses in order. Either standard stream may be redirected;
// the operations then write to standard output or read from standard input instead.
//
// The model here keeps the cursor, the fit rule, the pending wrap and the scrolling; it
// drives the devices of a ConsoleDevices record: a Unix terminal in the program, an
// in-memory screen in tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/key_press.h"
#include "runtime/text.h"

namespace easter {

// What the console reads next: a reply line, a single key, or neither (after the read).
enum class ReadKind : std::uint8_t { none, reply_line, single_key };
// What a resize, or a continue after a stop, left on the screen: its size now, and where the
// terminal's cursor stands as the terminal itself reports it (row 0: it did not tell).
struct ScreenChange {
  std::uint8_t width = 80;
  std::uint8_t height = 25;
  std::uint8_t row = 0;
  std::uint8_t column = 0;
  bool continued = false;  // after a stop: the shell may have written meanwhile
};

// What stands behind the console: a Unix terminal and the standard streams in the program
// (terminal/open.cpp), an in-memory screen and key queue in tests (memory_console.h).
// `self` is handed back to every operation.
struct ConsoleDevices {
  void* self = nullptr;
  // The screen, present while standard input or standard output is the console. Rows and
  // columns count from 1.
  void (*put_char)(void* self, std::uint8_t row, std::uint8_t column, std::uint8_t code) = nullptr;
  // The cells of `row` from `column` to `to` move `by` columns within them, as an insert
  // (right: blanks come in at `column`, the cells moved past `to` are lost) or a delete
  // (left: blanks come in at `to`) shows them; the cells past `to` stay. False where the
  // screen cannot move them (it does not know them all), and then nothing changed.
  // Absent: the cells are always written.
  bool (*move_cells)(void* self, std::uint8_t row, std::uint8_t column, std::uint8_t to,
                     int by) = nullptr;
  // Rows 1 .. height-1 move up by one, the top one is lost, row height-1 becomes blank; the
  // last row stays.
  void (*scroll_text_area)(void* self) = nullptr;
  // The whole screen up by one row, the last row with it: the top row is lost, the last one
  // becomes blank. The line end of the plain output on the last row.
  void (*scroll_screen)(void* self) = nullptr;
  // The function-key line is being drawn on the last row: from now on every end clears that
  // row. Absent where there is nothing to put back.
  void (*key_line_drawn)(void* self) = nullptr;
  // The visible cursor: shown at (row, column) in `shape`, or hidden.
  void (*show_cursor)(void* self, std::uint8_t row, std::uint8_t column,
                      CursorShape shape) = nullptr;
  // Bytes for standard output, as they are: redirected output, the line ends and the bell.
  void (*write_out)(void* self, std::string_view bytes) = nullptr;
  // The characters of a text for a redirected standard output (the prompt, the sentence
  // with the reply in it): as they are into a file or a pipe, and on a terminal that takes
  // no escape sequences with each control code as its glyph, one column each.
  void (*write_text)(void* self, std::string_view text) = nullptr;
  // Hands everything written so far to the system.
  void (*flush)(void* self) = nullptr;
  // The keyboard, or standard input. key_waiting never waits; next_key waits, using no CPU,
  // for the next key press or byte and takes it; await_key only waits until a key press
  // waits (a redirected input never has to); discard_keys forgets what was typed.
  bool (*key_waiting)(void* self) = nullptr;
  KeyRead (*next_key)(void* self) = nullptr;
  void (*await_key)(void* self) = nullptr;
  void (*discard_keys)(void* self) = nullptr;
  // What the reads from now on are for, so that a terminal whose own line discipline edits
  // the reply (a dumb terminal) can take the mode for them. Absent (nothing to do) for the
  // terminal's keyboard, a redirected standard input and the tests' key queue.
  void (*begin_read)(void* self, ReadKind kind) = nullptr;
  // After next_key answered screen_changed: what changed.
  ScreenChange (*screen_change)(void* self) = nullptr;
};

// How the terminal treats its rows when its width changes: cut at the new width, or
// reflowed; as what the terminal is tells it at start, or as the cursor it reported after a
// change has shown it; unknown till then, and the rows are then taken as cut.
enum class RowsOnResize : std::uint8_t { unknown, cut, reflowed };

struct ConsoleState {
  std::uint8_t width = 80;
  std::uint8_t height = 25;
  std::uint8_t row = 1;
  std::uint8_t column = 1;  // width + 1: the pending wrap
  bool input_is_console = false;
  bool output_is_console = false;
  std::uint8_t out_column = 1;
  bool key_line_shown = false;
  // Standard output's reader writes on the same terminal (a pipe to tee), whose rows the
  // program therefore does not know: no function-key line is drawn, and a reply's echo
  // begins at the column standard output's line has reached, where the reader leaves the
  // cursor.
  bool shared_with_output = false;
  // The cursor stands on the last row, outside the text area: at start, or after a line end
  // of the plain output on the text area's bottom row. `row` is that bottom row, as a line
  // end leaves it; the text area scrolls once before the first character is written there,
  // and the plain output goes on on the last row itself.
  bool scroll_pending = false;
  // Standard input is a terminal that takes no escape sequences: its line discipline edits
  // and echoes the reply, which arrives finished. With reply_echoed standard output is that
  // terminal, which has shown the reply and its line end already.
  bool reply_edited_by_terminal = false;
  bool reply_echoed = false;
  // The open line: what was written on the screen since the last line end, and where it
  // began (line_row falls below 1 once the line's first row has scrolled away). A change of
  // the screen shows it again.
  std::string open_line;
  int line_row = 1;
  std::uint8_t line_column = 1;
  RowsOnResize rows_on_resize = RowsOnResize::unknown;
  ConsoleDevices devices;
};

// --- The screen model (the console screen, whichever stream it stands for) ---------------
bool has_screen(const ConsoleState& console);
// The cursor where the terminal has it at start (or after a change of the screen): on the
// last row, outside the text area, the output goes on from row height-1 instead, and the
// text area scrolls up by one row just before the first character is written.
void place_cursor(ConsoleState& console, std::uint8_t row, std::uint8_t column);
// A resize or a continue: the new size is taken, and the open line is shown again from the
// start of its row as the terminal now has it, or from a fresh row when that cannot be
// known. Everything from there on is erased first, in an update of its own (the terminal
// may have reflowed the line's old rows below, and keeps no wrap of its own among erased
// rows), the last row too after a resize; the function-key line, if shown, is drawn again
// on the new last row. The cursor is left after the open line, where a reply being edited
// goes on.
void take_screen_change(ConsoleState& console, const ScreenChange& change);
void screen_write_char(ConsoleState& console, std::uint8_t code);
void screen_line_end(ConsoleState& console);
// The visible cursor where the model's cursor stands (column width while a wrap pends).
void show_visible_cursor(ConsoleState& console, CursorShape shape);
void hide_visible_cursor(ConsoleState& console);

// --- Output -------------------------------------------------------------------------------
void write_char(ConsoleState& console, std::uint8_t code);
// The characters one after another, as write_char writes each, handed on at once.
void write_chars(ConsoleState& console, std::string_view text);
void line_end(ConsoleState& console);
void beep(ConsoleState& console);
void print_line(ConsoleState& console, std::string_view text);
void print_text(ConsoleState& console, std::string_view text);
// The plain character output of the reports: bytes straight to standard output, with the
// platform's own CR and LF, no fit rule and none of the text area's scrolling. Its cursor
// is the console's; a line end on the text area's bottom row takes it onto the last row
// (and leaves `row` as a line end there does), and a line end on the last row scrolls the
// whole screen. A character past the right margin goes on at column 1 of the next row.
void write_plain(ConsoleState& console, std::string_view bytes);
// The row the cursor stands on: `row`, or the last row (scroll_pending).
std::uint8_t cursor_row(const ConsoleState& console);
void flush_output(ConsoleState& console);

// --- Input --------------------------------------------------------------------------------
// The next key press; flushes the output first. A change of the screen under the wait is
// taken (take_screen_change) and answered as screen_changed, so that the caller can show
// its own part of the open line again (the editor, its reply).
KeyRead read_key(ConsoleState& console);
// "" when no key press waits (console); else the text of one key press.
std::string poll_key(ConsoleState& console, const CallSite& where = CallSite::here());
void discard_keys(ConsoleState& console);
// Blocks until a key press waits; for the waits between empty polls. Flushes first.
void await_key(ConsoleState& console);
// While it lives, the reads are for `kind`; the devices learn of its start and its end.
struct ReadingFor {
  ConsoleState& console;
  ReadingFor(ConsoleState& reading_console, ReadKind kind);
  ~ReadingFor();
  ReadingFor(const ReadingFor&) = delete;
  ReadingFor& operator=(const ReadingFor&) = delete;
};

// The one text item of a typed line, and whether anything but the line's end follows it.
struct ReplyItem {
  std::string_view text;
  bool more_follows = false;
};
ReplyItem scan_reply_item(std::string_view line);

// The line editor: the typed line, without its Enter. Raises "Input past end of file" at
// the end of a redirected standard input, the break on Ctrl-C or Ctrl-Break. A reply that
// the terminal edited arrives whole: its characters as they came, up to CR or LF.
std::string edit_reply_line(ConsoleState& console, const CallSite& where = CallSite::here());

// The function-key line on the last row, outside the text area: shown or hidden, the
// cursor left where it was.
void show_key_line(ConsoleState& console);
void hide_key_line(ConsoleState& console);

// The prompt, "? " and the edited line until it holds one item, which becomes `reply` (as
// `reply = Text(reply.store(), item)` would make it, the reply's room kept).
void read_reply(ConsoleState& console, Text& reply, std::string_view prompt,
                const CallSite& where = CallSite::here());
Text read_reply(ConsoleState& console, StringStore& store, std::string_view prompt,
                const CallSite& where = CallSite::here());

}  // namespace easter
