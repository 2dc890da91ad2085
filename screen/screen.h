// What the terminal shows, kept cell by cell, so that each update sends only the cells that
// change, with the shortest exact moves between them, in one write(2).
//
// Why a copy: the terminal cannot be asked what it shows, and a key's update is a few
// bytes only where the program knows which cells stay. A cell is not known at start, after
// a resize and after a continue (the terminal may reflow, the shell may write); the program
// never moves a row whose cells it does not know. Autowrap is off for the whole run: after
// the last column the terminal's cursor stays there, and the console model does every wrap
// itself. Where the terminal moves a row's cells itself (ICH, DCH), an insert or a delete
// sends the move and then only the cells that still differ. The cursor is hidden only
// where the update ends with it hidden or changes its shape: an update goes out in one
// write, so a hide and show around it would cost bytes and show nothing.
//
// The rooms: cells.h (the copy), moves.h (the tracked cursor and the shortest move),
// shifts.h (ICH and DCH), update.h (the rows sent); this file and screen.cpp, the run's
// settings, the scroll region and the undo slots kept up to date (ScreenUndo). Every escape
// sequence sent is named in sequences.h. The screen knows nothing of keys or of the
// terminal's settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/key_press.h"

namespace easter {

// The two inverses the screen keeps up to date as the run goes on, in the slots of the undo
// registry that the start registered for them: the scroll region's, which ends with a CUP
// where the output left the cursor, and the function-key line's clearing. `update` is the
// registry's; nothing is kept while it is not set.
// `row_open` learns whether the row the cursor is left on has text on it (the cursor past
// column 1, or a character at or after it), which an end by a signal ends.
struct ScreenUndo {
  void (*update)(int slot, std::string_view inverse) = nullptr;
  int region_slot = -1;
  int key_line_slot = -1;
  void (*row_open)(bool open) noexcept = nullptr;
};

// A cell of the screen by its row and column, counted from 1.
struct CellAt {
  std::uint8_t row = 1;
  std::uint8_t column = 1;
  friend bool operator==(CellAt, CellAt) = default;
};

// What the terminal shows in a cell, as far as the program knows it: a code, or not known
// (at start, after a resize or a continue, and where the program never wrote).
struct ShownCell {
  bool known = false;
  std::uint8_t code = 0;  // where known
  friend bool operator==(ShownCell a, ShownCell b) {
    return a.known == b.known && (!a.known || a.code == b.code);
  }
};

// What the next update is to put in a cell: a code put since the last update went out, or
// nothing, and the cell stays as the terminal shows it.
struct WantedCell {
  bool put = false;
  std::uint8_t code = 0;  // where put
};

// A run of rows, or of a row's columns, first .. last; or none.
struct Span {
  bool empty = true;
  std::uint8_t first = 0;  // where not empty
  std::uint8_t last = 0;
};

// The terminal's cursor as the bytes written leave it. Its cell is known; or only its row,
// after a glyph in the last column (VTE keeps a pending wrap of its own there) and after a
// line feed (a CR may be added); or neither, after a resize the terminal did not report.
enum class CursorKnown : std::uint8_t { cell, row, none };

struct Screen {
  // The terminal and what the start found of it.
  int fd = -1;
  std::uint8_t width = 80;
  std::uint8_t height = 25;
  bool utf8 = true;            // glyphs as UTF-8, else "?" outside printable ASCII
  bool linux_console = false;  // TERM=linux: its own cursor shape sequence
  // The terminal passes the output on as it is (OPOST off, while standard input is the
  // terminal in raw mode): a CR is then exactly a move to column 1.
  bool raw_output = false;
  // The terminal moves the rest of a row itself (ICH, DCH): an insert or a delete sends the
  // move and the cells that still differ. Without it the cells are written again.
  bool shifts_cells = false;
  // A write to the terminal failed (it hung up, say): whoever owns the terminal tells why.
  bool write_failed = false;
  // The further modes the run sets (Alt as an ESC prefix, keypad transmit mode), sent
  // after autowrap off at start and again after a continue.
  std::string run_modes;
  // The restore leaves the cursor shown, unless the terminal answered that it was hidden.
  bool cursor_visible_as_found = true;
  // The scroll region as the terminal told it at start, where it was not the whole screen:
  // the restore puts it back, where it still fits the screen; else it makes the region whole.
  bool region_found = false;
  std::uint8_t region_found_top = 1;  // where found
  std::uint8_t region_found_bottom = 1;
  // Standard output is a pipe whose reader may write on this terminal too (tee, head):
  // nothing is sent that counts on where the rows are, since the reader moves them. No
  // scroll region, no CUP, no DECSC and DECRC, autowrap left on for the reader's long
  // lines; the reply is edited by moves relative to where its echo began, and every end
  // leaves the cursor where the echo left it.
  bool shared_with_reader = false;
  // The reader may have written since the screen last sent anything: the next cell put or
  // cursor shown is where the terminal's cursor stands, and no cell is known.
  bool reader_may_have_written = false;
  ScreenUndo undo;

  std::string out;  // gathered, not yet written

  // The copy of the cells, row by row, width x height: what the terminal shows, and what
  // was put since the last update went out. The rows holding cells put, and row by row
  // the columns, at most, so that the update looks at those only; and how many cells were
  // put, at most (a cell put twice counts twice).
  std::vector<ShownCell> shown;
  std::vector<WantedCell> wanted;
  Span wanted_rows;
  std::vector<Span> wanted_columns;
  unsigned wanted_count = 0;

  // The terminal's cursor, and where the bytes written leave it.
  CursorKnown cursor_known = CursorKnown::none;
  CellAt cursor;  // the row where it is known, the column where the cell is
  // The cell of the last glyph sent, while the cursor still stands just after it.
  bool after_glyph = false;
  CellAt glyph;
  // Cell by cell, where in `out` the cursor last stood there, in the update numbered in
  // `update`: a DECSC there and a DECRC at the end may take it back (one number an update,
  // so nothing needs clearing).
  struct Stop {
    std::uint32_t update = 0;
    std::uint32_t offset = 0;
  };
  std::vector<Stop> stops;
  std::uint32_t update_number = 1;

  // The cursor the update ends with: shown (screen_show_cursor), or hidden (a character put,
  // a scroll, or screen_show_cursor hidden); whether the update changed its shape; and
  // whether the terminal shows it now.
  bool cursor_wanted = true;
  bool shape_sent = false;
  bool cursor_visible = true;  // the terminal shows its cursor when the program starts
  CursorShape shape = CursorShape::terminal_default;
  // The cell of the update's last put, while nothing else came after it: a hidden cursor is
  // left after that put.
  bool last_put_pending = false;
  CellAt last_put;

  // The run's state on the terminal, and the undo slots kept from it.
  bool started = false;
  std::uint8_t region_bottom = 24;  // the scroll region is rows 1 .. region_bottom
  bool key_line_shown = false;      // the function-key line on the last row
  // Where the output left the console's cursor: where every end puts the terminal's cursor.
  CellAt leave;
  // Where the CUP of the inverse the region's slot holds puts the cursor, once one is kept.
  bool region_undo_kept = false;
  CellAt region_undo_at;
  std::string region_undo;  // the inverse last kept, its buffer reused
  bool row_open = false;    // what ScreenUndo's row_open was told last
};

Screen make_screen(int fd, std::uint8_t width, std::uint8_t height, bool utf8, bool linux_console);

// Sets the terminal up for the run: autowrap off, the run's modes, the scroll region
// 1 .. height-1 with the cursor kept at (row, column), the last row included: nothing
// scrolls here (the console scrolls its text area when its first character comes). The
// inverses are registered already; the region's slot gets its inverse here. Flushes.
void screen_start(Screen& screen, std::uint8_t row, std::uint8_t column);

// The code wanted at the cell: sent with the update, unless the terminal shows it already.
void screen_put_char(Screen& screen, std::uint8_t row, std::uint8_t column, std::uint8_t code);
// The cells of `row` from `column` to `to` moved `by` columns within them (right: an
// insert, blanks in at `column`; left: a delete, blanks in at `to`), those past `to` as they
// are: by ICH or DCH where the terminal has them (and no ICH's count exceeds the cells it
// moves), else as the cells wanted that the move changes. Cells past `to` that the program never
// wrote stay as they are: where the terminal moves the cells, a second move the other way puts them
// back. False, and nothing done, where a cell from `column` to `to` is not known.
bool screen_move_cells(Screen& screen, std::uint8_t row, std::uint8_t column, std::uint8_t to,
                       int by);
// Rows 1 .. height-1 up by one, by a line feed at the bottom margin of the scroll region.
void screen_scroll(Screen& screen);
// Every row up by one, the last row too: the region made whole for the line feed, and set
// back to the text area when it scrolls next.
void screen_scroll_whole(Screen& screen);
// The cursor at (row, column) in `shape` when the update ends, or hidden.
void screen_show_cursor(Screen& screen, std::uint8_t row, std::uint8_t column, CursorShape shape);
// Bytes as they are: the bell.
void screen_write_raw(Screen& screen, std::string_view bytes);
// The cursor position report request (CSI 6 n) twice: every terminal answers it, so the
// second answer ends the wait (some answer no status request); flushed at once.
void screen_request_cursor_position(Screen& screen);
// The update: the wanted cells, the cursor shown or hidden, in one write(2).
void screen_flush(Screen& screen);
// Standard output was given bytes: on a screen shared with the pipe's reader, the reader
// may write them on the terminal before the screen's next update.
void screen_output_written(Screen& screen);

// The function-key line on the last row: while it is shown, every end, a fatal signal's
// included, clears that row.
void screen_key_line(Screen& screen, bool shown);
// Where the console's cursor stands at the end (the restore puts the terminal's there).
void screen_leave_at(Screen& screen, std::uint8_t row, std::uint8_t column);

// After a stop and continue: the run's settings again, the cursor back where it was.
void screen_resume(Screen& screen);
// After a resize or a continue: the screen is `width` x `height` now, its cursor where the
// terminal reported it (row 0: not known, left where the output left it); the scroll region
// 1 .. height-1 again (terminals reset it), and the function-key line's clearing moves to
// the new last row. Flushes.
void screen_resized(Screen& screen, std::uint8_t width, std::uint8_t height, std::uint8_t row,
                    std::uint8_t column);

}  // namespace easter
