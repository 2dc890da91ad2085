// The terminal's own moves of a row's cells: ICH and DCH, and the copy moved alike.
#include "screen/shifts.h"

#include <algorithm>
#include <cstddef>

#include "screen/cells.h"
#include "screen/moves.h"
#include "screen/sequences.h"
#include "screen/update.h"

namespace easter {

using namespace screen_internal;
using namespace sequence;

namespace {

constexpr ShownCell blank_cell{true, blank};

// What the cell shows after the row's cells from `from` on moved `by` columns: right for an
// insert (ICH, blanks come in at `from`, the last cells are lost past the margin), left for
// a delete (DCH, blanks come in at the margin).
ShownCell shifted(const Screen& screen, unsigned row, unsigned from, int by, unsigned column) {
  const int source = static_cast<int>(column) - by;
  if (source < static_cast<int>(from) || source > static_cast<int>(screen.width)) {
    return blank_cell;
  }
  return screen.shown[cell(screen, row, static_cast<unsigned>(source))];
}

// The cells from `from` on that would still differ from the target after that move; more
// than `most` counts as `most` + 1.
unsigned differ_after(const Screen& screen, unsigned row, unsigned from, int by, unsigned most) {
  unsigned count = 0;
  for (unsigned column = from; column <= screen.width; ++column) {
    if (shifted(screen, row, from, by, column) != target(screen, row, column) && ++count > most) {
      break;
    }
  }
  return count;
}

// ICH or DCH at (row, from), and the copy moved as the terminal moves its cells.
void send_move(Screen& screen, std::uint8_t row, unsigned from, int by) {
  move_to(screen, row, static_cast<std::uint8_t>(from));
  const unsigned n = static_cast<unsigned>(by < 0 ? -by : by);
  screen.out += csi_count(n, by > 0 ? '@' : 'P');
  note_cursor(screen);
  const auto first = screen.shown.begin() + static_cast<std::ptrdiff_t>(cell(screen, row, from));
  const auto end =
      screen.shown.begin() + static_cast<std::ptrdiff_t>(cell(screen, row, screen.width) + 1);
  const auto count = static_cast<std::ptrdiff_t>(n);
  if (by > 0) {
    std::copy_backward(first, end - count, end);
    std::fill(first, first + count, blank_cell);
  } else {
    std::copy(first + count, end, first);
    std::fill(end - count, end, blank_cell);
  }
}

constexpr int most_shift = 4;  // a key inserts or deletes one cell; a group of a few at most

// An ICH of `n` at `from` moves the cells from `from` up to the margin's n-th before; no ICH
// is sent whose count exceeds the cells it moves. tmux 3.3a blanks only as many cells as it
// moves there, and leaves the rest as they were: those cells are written instead.
bool insert_moves_enough(const Screen& screen, unsigned from, unsigned n) {
  return from + 2u * n <= screen.width + 1u;
}

}  // namespace

namespace screen_internal {

// An insert or a delete in a reply, or a wrapped row taking its neighbour's first cell: ICH
// or DCH at the first cell that changes, then only the cells that still differ go out.
// Every cell from there to the margin must be known, for the move carries them all.
void shift_row(Screen& screen, std::uint8_t row) {
  const Span columns = screen.wanted_columns[row - 1u];
  unsigned from = 0;
  unsigned differ = 0;
  for (unsigned column = columns.first; !columns.empty && column <= columns.last; ++column) {
    if (!screen.wanted[cell(screen, row, column)].put) continue;
    if (from == 0) from = column;
    ++differ;
  }
  if (differ < 3 || !known_cells(screen, row, from, screen.width)) return;
  int best_by = 0;
  unsigned best = differ;
  for (int n = 1; n <= most_shift; ++n) {
    for (const int by : {n, -n}) {
      if (by > 0 && !insert_moves_enough(screen, from, static_cast<unsigned>(n))) continue;
      const auto cost = static_cast<unsigned>(csi_count_size(static_cast<unsigned>(n)));
      if (cost >= best) continue;
      const unsigned left = differ_after(screen, row, from, by, best - cost - 1);
      if (left + cost < best) {
        best = left + cost;
        best_by = by;
      }
    }
  }
  if (best_by == 0) return;
  // Every cell from there on is to show what it was to show before the move: one nothing
  // was put in is wanted as it is now, so that the move may not change it.
  const std::size_t first = cell(screen, row, from);
  const std::size_t end = cell(screen, row, screen.width) + 1;
  for (std::size_t at = first; at < end; ++at) {
    if (!screen.wanted[at].put) screen.wanted[at] = {true, screen.shown[at].code};
  }
  screen.wanted_columns[row - 1u].last = screen.width;
  send_move(screen, row, from, best_by);
  // Those that came right are wanted no more.
  for (std::size_t at = first; at < end; ++at) {
    if (screen.shown[at] == ShownCell{true, screen.wanted[at].code}) screen.wanted[at].put = false;
  }
}

}  // namespace screen_internal

bool screen_move_cells(Screen& screen, std::uint8_t row, std::uint8_t column, std::uint8_t to,
                       int by) {
  const unsigned n = static_cast<unsigned>(by < 0 ? -by : by);
  if (!in_grid(screen, row, column) || to < column || to > screen.width || n == 0 ||
      n > to - column + 1u) {
    return false;
  }
  if (screen.reader_may_have_written || wanted_past(screen, row, column) ||
      !known_cells(screen, row, column, to)) {
    return false;
  }
  const bool tail_unknown = !known_cells(screen, row, to + 1u, screen.width);
  // Past `to` a cell the program never wrote must stay as the terminal shows it: a second
  // move the other way puts back what the first carried past `to` (an insert: DCH of the
  // cells it would lose, then ICH; a delete: DCH, then ICH of the blanks at its end). Where
  // its two sequences and a move cost more than writing the cells that shift, or the
  // terminal moves no cells, or its ICH would move fewer cells than its count, the row is
  // refused, to be written.
  const unsigned end = to + 1u - n;
  const bool sends_insert = by > 0 || tail_unknown;
  const bool terminal_moves =
      screen.shifts_cells &&
      (!sends_insert || insert_moves_enough(screen, by > 0 ? column : end, n));
  const unsigned shifting = to - column + 1u - n;
  const std::size_t second = csi_count_size(n) * 2u + 5u;
  if (tail_unknown && (!terminal_moves || shifting <= second)) return false;
  screen.cursor_wanted = false;
  send_wanted(screen);  // the cells put before go out before the move
  if (tail_unknown) {
    if (by > 0) {
      send_move(screen, row, end, -by);
      send_move(screen, row, column, by);
    } else {
      send_move(screen, row, column, by);
      send_move(screen, row, end, -by);
    }
    return true;
  }
  // ICH and DCH move the row to the margin: what they move past `to`, or bring in from past
  // it, is written back. Without them, the cells the move changes are written.
  const unsigned from = !terminal_moves ? column : by > 0 ? to + 1u : end;
  // The cells from there on as they are to be: moved within column .. to, past it as they
  // are.
  ShownCell after[256];
  for (unsigned c = from; c <= screen.width; ++c) {
    const int source = static_cast<int>(c) - by;
    const bool inside = c <= to && source >= static_cast<int>(column) && source <= to;
    after[c] = c > to   ? screen.shown[cell(screen, row, c)]
               : inside ? screen.shown[cell(screen, row, static_cast<unsigned>(source))]
                        : blank_cell;
  }
  if (terminal_moves) send_move(screen, row, column, by);
  for (unsigned c = from; c <= screen.width; ++c) {
    want(screen, row, static_cast<std::uint8_t>(c), after[c].code);
  }
  return true;
}

}  // namespace easter
