// The screen image of the reply: text position p stands `start_column - 1 + p` cells after
// the start of the reply's first row, rows being `width` cells long.
#include "console/editor_screen.h"

#include <algorithm>

namespace easter {

namespace {

struct Spot {
  int row = 1;
  int column = 1;
};

Spot spot_of(const ConsoleState& console, const ReplyScreen& screen, std::size_t position) {
  const long offset = static_cast<long>(screen.start_column - 1) + static_cast<long>(position);
  const long width = console.width;
  return {screen.start_row + static_cast<int>(offset / width),
          static_cast<int>(offset % width) + 1};
}

void set_cursor(ConsoleState& console, int row, int column) {
  console.row = static_cast<std::uint8_t>(row);
  console.column = static_cast<std::uint8_t>(column);
}

// The first position still on the screen: rows above row 1 have scrolled away (only a text
// area of very few rows lets a reply do that).
std::size_t first_visible(const ConsoleState& console, const ReplyScreen& screen) {
  if (screen.start_row >= 1) return 0;
  return static_cast<std::size_t>((1 - screen.start_row) * console.width -
                                  (screen.start_column - 1));
}

// Where writing position `position` begins: straight after position - 1, which for a
// position at column 1 is the pending wrap of the row above, so that screen_write_char makes
// the line end (and the scroll) itself.
void go_to_write(ConsoleState& console, const ReplyScreen& screen, std::size_t position) {
  const Spot spot = spot_of(console, screen, position);
  if (spot.column == 1 && position > first_visible(console, screen)) {
    set_cursor(console, spot.row - 1, console.width + 1);
  } else {
    set_cursor(console, std::max(spot.row, 1), spot.column);
  }
}

}  // namespace

void reply_put(ConsoleState& console, ReplyScreen& screen, std::uint8_t code) {
  const bool scrolls = console.column > console.width && console.row + 1 >= console.height;
  screen_write_char(console, code);
  if (scrolls) --screen.start_row;
}

void show_change(ConsoleState& console, ReplyScreen& screen, const ReplyLine& line,
                 std::size_t from, std::size_t old_length) {
  if (!screen.shown) return;
  const std::size_t length = line.text.size();
  const std::size_t end = std::max(length, old_length);
  from = std::max(from, first_visible(console, screen));
  if (from < end) go_to_write(console, screen, from);
  for (std::size_t p = from; p < end; ++p) {
    reply_put(console, screen, p < length ? static_cast<std::uint8_t>(line.text[p]) : ' ');
  }
  show_cursor_at(console, screen, line);
}

// The positions [from, to) written again, clipped to the text's old or new extent.
void rewrite(ConsoleState& console, ReplyScreen& screen, const ReplyLine& line, std::size_t from,
             std::size_t to) {
  const std::size_t length = line.text.size();
  if (from >= to) return;
  go_to_write(console, screen, from);
  for (std::size_t p = from; p < to; ++p) {
    reply_put(console, screen, p < length ? static_cast<std::uint8_t>(line.text[p]) : ' ');
  }
}

void show_move(ConsoleState& console, ReplyScreen& screen, const ReplyLine& line, std::size_t from,
               std::size_t old_length, int by) {
  if (!screen.shown) return;
  const std::size_t length = line.text.size();
  const std::size_t end = std::max(length, old_length);
  const long width = console.width;
  const Spot first = spot_of(console, screen, from);
  // The rows the old text took from `from` on; a row it did not reach is written.
  const Spot last = spot_of(console, screen, old_length > 0 ? old_length - 1 : 0);
  const std::size_t k = static_cast<std::size_t>(by < 0 ? -by : by);
  if (console.devices.move_cells == nullptr || first.row < 1 || old_length <= from ||
      k >= static_cast<std::size_t>(width) || last.row >= console.height) {
    show_change(console, screen, line, from, old_length);
    return;
  }
  // The position in column 1 of `row`.
  const auto row_start = [&](int row) {
    return static_cast<std::size_t>((row - screen.start_row) * width - (screen.start_column - 1));
  };
  // On the old text's last row only the cells up to the longer text's end move: what
  // stands past it stays.
  const Spot far = spot_of(console, screen, end - 1);
  const int last_to = far.row == last.row ? far.column : console.width;
  // Row by row, the move and then what the move did not bring: an insert's new characters,
  // or on the rows after, the cells that came from the row before (lost past its margin);
  // a delete's cells that come from the row after, at the row's end, and on the last row
  // the blanks past the new end. From the first row not moved on (past the old text's last
  // row, or one whose cells are not known), everything.
  const auto delete_rest = [&](int moved) {
    if (moved < last.row) {
      const std::size_t next = row_start(moved + 1);
      rewrite(console, screen, line, std::max(next - k, from), std::min(next, end));
    } else {
      rewrite(console, screen, line, std::max(length, from), old_length);
    }
  };
  // A delete over four rows or more puts the cells at the rows' ends once every row has
  // moved: the screen then sends them from the bottom up, a CUU from one to the next, where
  // row by row each would take a CUF to the margin.
  const bool ends_after = by < 0 && last.row - first.row >= 3;
  int row = first.row;
  for (; row <= last.row; ++row) {
    const int column = row == first.row ? first.column : 1;
    const int to = row == last.row ? last_to : console.width;
    if (!console.devices.move_cells(console.devices.self, static_cast<std::uint8_t>(row),
                                    static_cast<std::uint8_t>(column),
                                    static_cast<std::uint8_t>(to), by)) {
      if (row == first.row) {
        show_change(console, screen, line, from, old_length);
        return;
      }
      break;
    }
    if (by > 0) {
      // Within the row: an insert longer than the first row's rest is written on the next
      // row after that row's own move.
      const std::size_t at = row == first.row ? from : row_start(row);
      rewrite(console, screen, line, at, std::min({at + k, end, row_start(row + 1)}));
    } else if (!ends_after) {
      delete_rest(row);
    }
  }
  for (int moved = first.row; ends_after && moved < row; ++moved) delete_rest(moved);
  rewrite(console, screen, line, std::max(row_start(row), from), end);
  show_cursor_at(console, screen, line);
}

void show_cursor_at(ConsoleState& console, ReplyScreen& screen, const ReplyLine& line) {
  if (!screen.shown) return;
  const std::size_t position = std::max(line.cursor, first_visible(console, screen));
  Spot spot = spot_of(console, screen, position);
  if (position == line.text.size() && position > 0 && spot.column == 1) {
    go_to_write(console, screen, position);
    reply_put(console, screen, ' ');
    spot = spot_of(console, screen, position);  // the blank may have scrolled the reply up
  }
  set_cursor(console, std::max(spot.row, 1), spot.column);
}

}  // namespace easter
