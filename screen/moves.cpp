// The cursor's moves: each way a move may take is measured, and only the shortest is built.
#include "screen/moves.h"

#include <string>

#include "runtime/cp437.h"
#include "screen/cells.h"
#include "screen/sequences.h"

namespace easter::screen_internal {

using namespace sequence;

namespace {

// The known cells of `row` from `from` up to `to` written again, into `bytes`: exactly a
// move to `to`, where none of them is unknown or about to change. False as soon as the
// bytes are `shorter_than` long: the move is then taken another way, and the rest of a long
// row is not looked at.
bool rewrite_cells(const Screen& screen, unsigned row, unsigned from, unsigned to,
                   std::size_t shorter_than, std::string& bytes) {
  for (unsigned column = from; column < to; ++column) {
    const std::size_t at = cell(screen, row, column);
    if (!screen.shown[at].known || screen.wanted[at].put) return false;
    cp437::append_glyph(bytes, screen.shown[at].code, screen.utf8);
    if (bytes.size() >= shorter_than) return false;
  }
  return true;
}

// Forward within one row: CUF, or the cells between written again where that is shorter.
std::string forward(const Screen& screen, unsigned row, unsigned from, unsigned to) {
  std::string again;
  if (rewrite_cells(screen, row, from, to, csi_count_size(to - from), again)) return again;
  return csi_count(to - from, 'C');
}

// How long forward(screen, row, from, to) is, without building the CUF.
std::size_t forward_size(const Screen& screen, unsigned row, unsigned from, unsigned to) {
  const std::size_t cuf = csi_count_size(to - from);
  std::string again;
  return rewrite_cells(screen, row, from, to, cuf, again) ? again.size() : cuf;
}

enum class Way : std::uint8_t {
  cup,             // CUP
  forward,         // forward within the row
  back_spaces,     // BS, one a column
  return_forward,  // CR, then forward from column 1
  next_row,        // CR LF, then forward from column 1
};

struct Move {
  Way way = Way::cup;
  std::size_t size = 0;
};

void consider(Move& best, Way way, std::size_t size) {
  if (size < best.size) best = {way, size};
}

// Within one row, from a known column: forward, or back by BS or by CR (only while the
// output passes untranslated) and forward from column 1, whichever is shortest. CUB is
// never taken: in the editing sessions of bench/ it was never the shortest, and a CUP
// bounds what it could save elsewhere.
void consider_row_moves(const Screen& screen, unsigned row, unsigned from, unsigned to,
                        Move& best) {
  if (to > from) {
    consider(best, Way::forward, forward_size(screen, row, from, to));
    return;
  }
  consider(best, Way::back_spaces, from - to);
  if (screen.raw_output) {
    consider(best, Way::return_forward, 1 + (to > 1 ? forward_size(screen, row, 1, to) : 0));
  }
}

// The bytes of the move chosen, from column `from` of the cursor's row to (row, column).
void append_move(Screen& screen, Move move, unsigned from, unsigned row, unsigned column) {
  switch (move.way) {
    case Way::cup:
      screen.out += column_one_cup(row, column);
      return;
    case Way::forward:
      screen.out += forward(screen, row, from, column);
      return;
    case Way::back_spaces:
      screen.out.append(from - column, backspace);
      return;
    case Way::return_forward:
    case Way::next_row:
      screen.out += carriage_return;
      if (move.way == Way::next_row) screen.out += line_feed;
      if (column > 1) screen.out += forward(screen, row, 1, column);
      return;
  }
}

// The moves on a screen shared with the pipe's reader, which may have scrolled the rows:
// up by CUU; down by CR and a line feed a row (which scrolls at the screen's bottom, as a
// new row of the echo must); then within the row.
void relative_move(Screen& screen, std::uint8_t row, std::uint8_t column) {
  const CellAt from = screen.cursor;
  bool column_known = screen.cursor_known == CursorKnown::cell;
  if (row < from.row) screen.out += csi_count(from.row - row, 'A');
  if (row > from.row) {
    screen.out += carriage_return;
    screen.out.append(row - from.row, line_feed);
    screen.cursor.column = 1;
    column_known = true;
  }
  if (column_known && screen.cursor.column == column) return;
  Move best{Way::return_forward, 1 + (column > 1 ? forward_size(screen, row, 1, column) : 0)};
  if (column_known) consider_row_moves(screen, row, screen.cursor.column, column, best);
  append_move(screen, best, screen.cursor.column, row, column);
}

}  // namespace

// A column not known (after the last column, or a line feed) or another row takes a CUP,
// except the next row inside the region while the output passes untranslated: CR LF (the CR
// ends VTE's pending wrap as a CUP does, and the LF above the region's bottom scrolls
// nothing).
void shortest_move(Screen& screen, std::uint8_t row, std::uint8_t column) {
  if (screen.shared_with_reader && screen.cursor_known != CursorKnown::none) {
    relative_move(screen, row, column);
    cursor_placed(screen, row, column);
    note_cursor(screen);
    return;
  }
  Move best{Way::cup, column_one_cup_size(row, column)};
  const bool row_known = screen.cursor_known != CursorKnown::none;
  if (screen.cursor_known == CursorKnown::cell && screen.cursor.row == row &&
      in_grid(screen, row, column) && in_grid(screen, row, screen.cursor.column)) {
    consider_row_moves(screen, row, screen.cursor.column, column, best);
  }
  if (screen.raw_output && row_known && row == screen.cursor.row + 1 &&
      screen.cursor.row < screen.region_bottom && in_grid(screen, row, column)) {
    consider(best, Way::next_row, 2 + (column > 1 ? forward_size(screen, row, 1, column) : 0));
  }
  append_move(screen, best, screen.cursor.column, row, column);
  cursor_placed(screen, row, column);
  note_cursor(screen);
}

// After a glyph in the last column its column is not known (VTE keeps a pending wrap of its
// own there), but every terminal keeps the cursor at the margin, or just past it, where CUU
// and CUD keep it too, and a glyph sent then goes into the last column: so the last column
// of another row of the region is reached by CUU or CUD alone, its column still not known.
void move_to_margin(Screen& screen, std::uint8_t row, std::uint8_t column) {
  const bool after_margin_glyph = screen.cursor_known == CursorKnown::row && screen.after_glyph &&
                                  screen.glyph.row == screen.cursor.row &&
                                  screen.glyph.column == screen.width;
  if (after_margin_glyph && !screen.shared_with_reader && column == screen.width &&
      row != screen.cursor.row && row <= screen.region_bottom &&
      screen.cursor.row <= screen.region_bottom) {
    const bool up = row < screen.cursor.row;
    const unsigned n = up ? screen.cursor.row - row : row - screen.cursor.row;
    if (csi_count_size(n) < column_one_cup_size(row, column)) {
      screen.out += csi_count(n, up ? 'A' : 'B');
      screen.cursor.row = row;
      screen.after_glyph = false;  // the next glyph goes into this row's margin
      return;
    }
  }
  move_to(screen, row, column);
}

void send_glyph(Screen& screen, std::uint8_t column, std::uint8_t code) {
  cp437::append_glyph(screen.out, code, screen.utf8);
  glyph_sent(screen, column);
  note_cursor(screen);
}

}  // namespace easter::screen_internal
