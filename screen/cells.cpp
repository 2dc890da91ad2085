// The copy of the terminal's cells.
#include "screen/cells.h"

#include <algorithm>

namespace easter::screen_internal {

// None lies outside the rows and columns the update holds.
bool wanted_past(const Screen& screen, unsigned row, unsigned column) {
  const Span& rows = screen.wanted_rows;
  if (rows.empty || row < rows.first || row > rows.last) return false;
  const Span& columns = screen.wanted_columns[row - 1u];
  if (columns.empty) return false;
  // The cell at `column` itself counts, and cells before the row's first wanted column are
  // skipped.
  for (unsigned c = std::max<unsigned>(column, columns.first); c <= columns.last; ++c) {
    if (screen.wanted[cell(screen, row, c)].put) return true;
  }
  return false;
}

// What the cell will show once the update is out: the wanted code if one is put there, else what
// is shown now.
ShownCell target_at(const Screen& screen, std::size_t at) {
  const WantedCell w = screen.wanted[at];
  return w.put ? ShownCell{true, w.code} : screen.shown[at];
}

// Scans leftwards from the right edge. With width 80 and columns 71 to 80 ending up blank, 71 to
// 74 of them put by the update, it returns 71 and sets `blanks_put` to 4; a last column that is
// not blank gives 81 and 0.
unsigned blank_from(const Screen& screen, unsigned row, unsigned& blanks_put) {
  unsigned first = screen.width + 1u;
  blanks_put = 0;
  for (unsigned column = screen.width; column >= 1; --column) {
    const std::size_t at = cell(screen, row, column);
    if (target_at(screen, at) != ShownCell{true, blank}) break;
    first = column;
    if (screen.wanted[at].put) ++blanks_put;
  }
  return first;
}

bool blank_below(const Screen& screen, unsigned row) {
  // False also when the rows below are blank already but the update puts nothing there.
  if (screen.wanted_rows.empty || screen.wanted_rows.last <= row) return false;
  for (std::size_t at = cell(screen, row + 1u, 1); at < screen.shown.size(); ++at) {
    if (target_at(screen, at) != ShownCell{true, blank}) return false;
  }
  return true;
}

// Drops the pending update too, and sizes every array anew from the current width and height.
void forget_cells(Screen& screen) {
  const std::size_t cells = std::size_t{screen.width} * screen.height;
  screen.shown.assign(cells, ShownCell{});
  screen.wanted.assign(cells, WantedCell{});
  screen.stops.assign(cells, Screen::Stop{});
  screen.wanted_rows = Span{};
  screen.wanted_columns.assign(screen.height, Span{});
  screen.wanted_count = 0;
}

void scroll_cells(Screen& screen) {
  if (screen.region_bottom < 2 || screen.region_bottom > screen.height ||
      screen.shown.size() != std::size_t{screen.width} * screen.height) {
    forget_cells(screen);
    return;
  }
  const auto row_start = [&screen](unsigned row) {
    return screen.shown.begin() + static_cast<std::ptrdiff_t>(cell(screen, row, 1));
  };
  // With `region_bottom` 24, rows 2 to 24 move to 1 to 23. The ranges overlap, which a forward
  // copy allows because the target starts first.
  std::copy(row_start(2), row_start(screen.region_bottom + 1u), row_start(1));
  std::fill(row_start(screen.region_bottom), row_start(screen.region_bottom + 1u),
            ShownCell{true, blank});
}

}  // namespace easter::screen_internal
