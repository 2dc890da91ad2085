// The terminal's cursor as the output leaves it, and the shortest exact moves to a cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/cp437.h"
#include "screen/cells.h"
#include "screen/screen.h"

namespace easter::screen_internal {

// The cursor known to stand on (row, column).
inline bool cursor_on(const Screen& screen, unsigned row, unsigned column) {
  return screen.cursor_known == CursorKnown::cell && screen.cursor.row == row &&
         screen.cursor.column == column;
}
// The cursor known to stand on (row, column), as a CUP or the region's DECSTBM leaves it.
inline void cursor_placed(Screen& screen, std::uint8_t row, std::uint8_t column) {
  screen.cursor_known = CursorKnown::cell;
  screen.cursor = {row, column};
  screen.after_glyph = false;
}

// Where the output stands with the terminal's cursor on a known cell of the grid, the last
// time it did in this update: a DECSC there and a DECRC at the end may take the cursor back,
// where that is shorter than the move. (In line, as the few that follow: the update of a
// key calls them a few times each.)
inline void note_cursor(Screen& screen) {
  if (screen.cursor_known != CursorKnown::cell ||
      !in_grid(screen, screen.cursor.row, screen.cursor.column)) {
    return;
  }
  screen.stops[cell(screen, screen.cursor.row, screen.cursor.column)] = {
      screen.update_number, static_cast<std::uint32_t>(screen.out.size())};
}
// The offset in `out` of the last stop on (row, column) in this update; npos: none.
inline std::size_t stop_at(const Screen& screen, std::uint8_t row, std::uint8_t column) {
  if (!in_grid(screen, row, column)) return std::string::npos;
  const Screen::Stop stop = screen.stops[cell(screen, row, column)];
  return stop.update == screen.update_number ? stop.offset : std::string::npos;
}

// The terminal's cursor to (row, column) by the shortest exact move.
void shortest_move(Screen& screen, std::uint8_t row, std::uint8_t column);
// The terminal's cursor to (row, column); nothing where it stands there already, as it does
// for nearly every cell an update sends (in line, for that).
inline void move_to(Screen& screen, std::uint8_t row, std::uint8_t column) {
  if (!cursor_on(screen, row, column)) shortest_move(screen, row, column);
}
// move_to for a cell a glyph is to be sent to, where the last column of another row may be
// reached by CUU or CUD alone.
void move_to_margin(Screen& screen, std::uint8_t row, std::uint8_t column);
inline void move_to_cell(Screen& screen, std::uint8_t row, std::uint8_t column) {
  if (!cursor_on(screen, row, column)) move_to_margin(screen, row, column);
}

// The cursor after a glyph sent in `column` of its row. With autowrap off the cursor stays
// in the last column, but VTE does not draw it there (it keeps a pending wrap of its own)
// until a cursor position arrives: the column is taken as not known, so the next move or
// show sends one.
inline void glyph_sent(Screen& screen, std::uint8_t column) {
  if (column >= screen.width) {
    screen.cursor_known = CursorKnown::row;
  } else {
    cursor_placed(screen, screen.cursor.row, static_cast<std::uint8_t>(column + 1));
  }
  screen.after_glyph = true;
  screen.glyph = {screen.cursor.row, column};
}
// The glyph at the terminal's cursor, in `column` of its row.
void send_glyph(Screen& screen, std::uint8_t column, std::uint8_t code);
// send_glyph for the cell at `at` of the grid: its next cell is in the grid too, unless it
// was the last column.
inline void send_cell(Screen& screen, std::size_t at, std::uint8_t column, std::uint8_t code) {
  cp437::append_glyph(screen.out, code, screen.utf8);
  glyph_sent(screen, column);
  if (column < screen.width) {
    screen.stops[at + 1] = {screen.update_number, static_cast<std::uint32_t>(screen.out.size())};
  }
}

}  // namespace easter::screen_internal
