// The copy of the terminal's cells: what it shows, what the next update is to put, and the
// rows and columns that hold the cells put.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "screen/screen.h"

namespace easter::screen_internal {

inline constexpr std::uint8_t blank = ' ';

// The cell is on the screen and the copy has it (the copy is sized at every change of size).
inline bool in_grid(const Screen& screen, unsigned row, unsigned column) {
  return row >= 1 && row <= screen.height && column >= 1 && column <= screen.width &&
         screen.shown.size() == std::size_t{screen.width} * screen.height;
}
// The index of a cell of the grid in `shown`, `wanted` and `stops`.
inline std::size_t cell(const Screen& screen, unsigned row, unsigned column) {
  return (row - 1u) * std::size_t{screen.width} + (column - 1u);
}

// Every cell of `row` from `from` to `to` is known (true where `to` is before `from`).
inline bool known_cells(const Screen& screen, unsigned row, unsigned from, unsigned to) {
  if (to < from) return true;
  const auto first = screen.shown.begin() + static_cast<std::ptrdiff_t>(cell(screen, row, from));
  const auto end = screen.shown.begin() + static_cast<std::ptrdiff_t>(cell(screen, row, to) + 1);
  return std::all_of(first, end, [](ShownCell c) { return c.known; });
}
// Some cell of `row` from `column` to the margin was put since the last update went out.
bool wanted_past(const Screen& screen, unsigned row, unsigned column);
// What the cell is to show: the code put there, else what it shows.
ShownCell target_at(const Screen& screen, std::size_t at);
inline ShownCell target(const Screen& screen, unsigned row, unsigned column) {
  return target_at(screen, cell(screen, row, column));
}
// The first column from which every cell of the row is to be blank, put so or known so,
// and how many of those cells were put.
unsigned blank_from(const Screen& screen, unsigned row, unsigned& blanks_put);
// Every cell below `row` to the end of the screen is to be blank, put so or known so, and
// some of them were put.
bool blank_below(const Screen& screen, unsigned row);

// The span widened to hold `at`.
inline void widen(Span& span, std::uint8_t at) {
  if (span.empty) {
    span = {false, at, at};
    return;
  }
  span.first = std::min(span.first, at);
  span.last = std::max(span.last, at);
}
// The code wanted at a cell of the grid, unless the terminal shows it there already (in
// line: a character put is nearly every call the console makes).
inline void want(Screen& screen, std::uint8_t row, std::uint8_t column, std::uint8_t code) {
  const std::size_t at = cell(screen, row, column);
  const bool put = screen.shown[at] != ShownCell{true, code};
  screen.wanted[at] = {put, code};
  if (!put) return;
  ++screen.wanted_count;
  widen(screen.wanted_columns[row - 1u], column);
  widen(screen.wanted_rows, row);
}
// The cell goes out with the code: the copy shows it, nothing is wanted there.
inline void take_wanted(Screen& screen, std::size_t at, std::uint8_t code) {
  screen.shown[at] = {true, code};
  screen.wanted[at].put = false;
}
// No cell put any more: after the update sent them.
inline void clear_wanted_spans(Screen& screen) {
  if (!screen.wanted_rows.empty) {
    for (unsigned row = screen.wanted_rows.first; row <= screen.wanted_rows.last; ++row) {
      screen.wanted_columns[row - 1u] = Span{};
    }
  }
  screen.wanted_rows = Span{};
  screen.wanted_count = 0;
}
// Nothing known of what the terminal shows, nothing put: at start, after a resize, after a
// continue.
void forget_cells(Screen& screen);
// The line feed at the region's bottom moved rows 2 .. region_bottom up and blanked the
// bottom one.
void scroll_cells(Screen& screen);

}  // namespace easter::screen_internal
