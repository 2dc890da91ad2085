// The terminal's cursor as the output leaves it, and the shortest exact moves to a cell.
#pragma once

#include <cstddef>
#include <cstdint>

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

// The output stands with the cursor on its cell: noted, for a DECRC back to it.
void note_cursor(Screen& screen);
// The offset in `out` of the last stop on (row, column) in this update; npos: none.
std::size_t stop_at(const Screen& screen, std::uint8_t row, std::uint8_t column);

// The terminal's cursor to (row, column) by the shortest exact move; nothing where it
// stands there already.
void move_to(Screen& screen, std::uint8_t row, std::uint8_t column);
// move_to for a cell a glyph is to be sent to, where the last column of another row may be
// reached by CUU or CUD alone.
void move_to_cell(Screen& screen, std::uint8_t row, std::uint8_t column);
// The glyph at the terminal's cursor, in `column` of its row.
void send_glyph(Screen& screen, std::uint8_t column, std::uint8_t code);
// send_glyph for the cell at `at` of the grid.
void send_cell(Screen& screen, std::size_t at, std::uint8_t column, std::uint8_t code);

}  // namespace easter::screen_internal
