// The update: the cells put go out row by row, only those that change, with an EL or ED
// where the rest is to be blank.
#include "screen/update.h"

#include "screen/cells.h"
#include "screen/moves.h"
#include "screen/sequences.h"
#include "screen/shifts.h"

namespace easter {

using namespace screen_internal;
using namespace sequence;

namespace {

// The cells put in one row, left to right; from the first one past which the whole row is
// to be blank, an EL where that is shorter than the blanks (an ED where every row below is
// to be blank too).
void send_row(Screen& screen, std::uint8_t row) {
  if (screen.wanted_columns[row - 1u].empty) return;
  if (screen.shifts_cells && screen.wanted_count >= 3) shift_row(screen, row);
  const Span columns = screen.wanted_columns[row - 1u];
  // Fewer cells put than an EL is long: no EL can be shorter, and the row's rest is not
  // looked at.
  unsigned blanks_put = 0;
  const unsigned blank_start = screen.wanted_count > el_to_end.size()
                                   ? blank_from(screen, row, blanks_put)
                                   : screen.width + 1u;
  for (unsigned column = columns.first; column <= columns.last; ++column) {
    const std::size_t at = cell(screen, row, column);
    const WantedCell put = screen.wanted[at];
    if (!put.put) continue;
    const auto c = static_cast<std::uint8_t>(column);
    if (column >= blank_start && blanks_put > el_to_end.size()) {
      move_to(screen, row, c);
      const bool below = blank_below(screen, row);
      screen.out += below ? ed_to_end : el_to_end;
      const std::size_t end = below ? screen.shown.size() : cell(screen, row, screen.width) + 1;
      for (std::size_t erased = at; erased < end; ++erased) take_wanted(screen, erased, blank);
      return;
    }
    move_to_cell(screen, row, c);
    take_wanted(screen, at, put.code);
    send_cell(screen, at, c, put.code);
  }
}

}  // namespace

namespace screen_internal {

// Where the cursor stands below them all and is to be shown on the top one (an erase from
// the end of a reply), the rows go bottom to top, so that the last move is a short one.
void send_wanted_rows(Screen& screen, std::optional<std::uint8_t> show_row) {
  const Span rows = screen.wanted_rows;
  if (show_row == rows.first && screen.cursor_known != CursorKnown::none &&
      screen.cursor.row >= rows.last && screen.cursor.row <= screen.region_bottom) {
    for (unsigned row = rows.last; row >= rows.first; --row) {
      send_row(screen, static_cast<std::uint8_t>(row));
    }
  } else {
    for (unsigned row = rows.first; row <= rows.last; ++row) {
      send_row(screen, static_cast<std::uint8_t>(row));
    }
  }
  clear_wanted_spans(screen);
}

// In the last column, on it.
void cursor_from_reader(Screen& screen, std::uint8_t row, std::uint8_t column) {
  screen.reader_may_have_written = false;
  send_wanted(screen);
  forget_cells(screen);
  cursor_placed(screen, row, column);
}

void place_after_last_put(Screen& screen) {
  if (!screen.last_put_pending) return;
  screen.last_put_pending = false;
  if (!screen.after_glyph || screen.glyph != screen.last_put) {
    const unsigned next = screen.last_put.column + 1u;
    move_to(screen, screen.last_put.row,
            static_cast<std::uint8_t>(next > screen.width ? screen.width : next));
  }
}

// Hidden ahead of all its bytes, where it ends hidden or changes its shape (the shape the
// cursor is shown in is then the last one before the last show, as the output itself
// tells); shown again at its end.
// On a screen shared with the pipe's reader, which may write next, a hidden cursor stands
// where the console's does instead: the reader's text follows the echo there.
void settle_cursor(Screen& screen) {
  if (!screen.cursor_wanted && screen.reader_may_have_written) {
    move_to(screen, screen.leave.row, screen.leave.column);
  } else if (!screen.cursor_wanted) {
    place_after_last_put(screen);
  }
  screen.last_put_pending = false;
  if (screen.cursor_visible && (!screen.cursor_wanted || screen.shape_sent)) {
    screen.out.insert(0, dectcem_hide);
    screen.cursor_visible = false;
  }
  if (screen.cursor_wanted && !screen.cursor_visible) {
    screen.out += dectcem_show;
    screen.cursor_visible = true;
  }
  screen.shape_sent = false;
}

}  // namespace screen_internal

namespace {

// A character off the grid is sent at once, as it is.
void put_off_grid(Screen& screen, std::uint8_t row, std::uint8_t column, std::uint8_t code) {
  send_wanted(screen);
  move_to(screen, row, column);
  send_glyph(screen, column, code);
  screen.last_put_pending = false;
}

}  // namespace

void screen_put_char(Screen& screen, std::uint8_t row, std::uint8_t column, std::uint8_t code) {
  screen.cursor_wanted = false;
  screen.leave = {row,
                  column >= screen.width ? screen.width : static_cast<std::uint8_t>(column + 1)};
  if (screen.reader_may_have_written) {
    put_after_reader(screen, row, column, code);
    return;
  }
  if (!in_grid(screen, row, column)) {
    put_off_grid(screen, row, column, code);
    return;
  }
  screen.last_put_pending = true;
  screen.last_put = {row, column};
  want(screen, row, column, code);
}

}  // namespace easter
