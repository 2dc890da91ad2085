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
