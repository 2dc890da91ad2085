// The screen on a terminal: the copy of its cells, the shortest moves, and the update.
#include "screen/screen.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

#include "runtime/cp437.h"
#include "screen/sequences.h"

namespace easter {

namespace {

using namespace sequence;

constexpr std::int16_t cell_unknown = -1;  // shown: what the terminal has there is not known
constexpr std::int16_t cell_kept = -1;     // wanted: nothing was put there
constexpr std::int16_t blank = ' ';

std::uint8_t clamp_column(const Screen& screen, std::uint8_t column) {
  return column > screen.width ? screen.width : column;
}

// --- The cells -------------------------------------------------------------------------
bool in_grid(const Screen& screen, unsigned row, unsigned column) {
  return row >= 1 && row <= screen.height && column >= 1 && column <= screen.width &&
         screen.shown.size() == std::size_t{screen.width} * screen.height;
}

std::size_t cell(const Screen& screen, unsigned row, unsigned column) {
  return (row - 1u) * std::size_t{screen.width} + (column - 1u);
}

// Every cell of `row` from `from` to `to` is known (none where `to` is before `from`). A
// known cell holds a code, 0 .. 255, an unknown one -1: the least of them tells, and a loop
// with no way out early is a few vector steps for the compiler, where a row has 80 cells.
bool known_cells(const Screen& screen, unsigned row, unsigned from, unsigned to) {
  if (to < from) return true;
  const std::int16_t* const cells = screen.shown.data();
  const std::size_t end = cell(screen, row, to) + 1;
  std::int16_t least = 0;
  for (std::size_t at = cell(screen, row, from); at < end; ++at) {
    least = std::min(least, cells[at]);
  }
  return least >= 0;
}

// Some cell of `row` from `column` to the margin was put since the last update went out.
// None lies outside the rows and columns the update holds.
bool wanted_past(const Screen& screen, unsigned row, unsigned column) {
  if (screen.wanted_top == 0 || row < screen.wanted_top || row > screen.wanted_bottom) {
    return false;
  }
  const unsigned left = std::max<unsigned>(column, screen.wanted_left[row - 1u]);
  for (unsigned c = left; c <= screen.wanted_right[row - 1u]; ++c) {
    if (screen.wanted[cell(screen, row, c)] != cell_kept) return true;
  }
  return false;
}

void forget_cells(Screen& screen) {
  const std::size_t cells = std::size_t{screen.width} * screen.height;
  screen.shown.assign(cells, cell_unknown);
  screen.stop_update.assign(cells, 0);
  screen.stop_offset.assign(cells, 0);
  screen.wanted.assign(cells, cell_kept);
  screen.wanted_top = screen.wanted_bottom = 0;
  screen.wanted_count = 0;
  screen.wanted_left.assign(screen.height, 255);
  screen.wanted_right.assign(screen.height, 0);
}

// The known cells of `row` from `from` up to `to` written again, into `bytes`: exactly a
// move to `to`, where none of them is unknown or about to change. False as soon as the
// bytes are `shorter_than` long: the move is then taken another way, and the rest of a long
// row is not looked at.
bool rewrite_cells(const Screen& screen, unsigned row, unsigned from, unsigned to,
                   std::size_t shorter_than, std::string& bytes) {
  for (unsigned column = from; column < to; ++column) {
    const std::size_t at = cell(screen, row, column);
    if (screen.shown[at] == cell_unknown || screen.wanted[at] != cell_kept) return false;
    cp437::append_glyph(bytes, static_cast<std::uint8_t>(screen.shown[at]), screen.utf8);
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

// The ways a move may take. Each is measured, and only the shortest is built.
enum class Way : std::uint8_t {
  cup,             // CUP
  forward,         // forward within the row
  back_spaces,     // BS, one a column
  cub,             // CUB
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

// Within one row, from a known column: forward, or back by BS, CUB, or CR (only while the
// output passes untranslated) and forward from column 1, whichever is shortest.
void consider_row_moves(const Screen& screen, unsigned row, unsigned from, unsigned to,
                        Move& best) {
  if (to > from) {
    consider(best, Way::forward, forward_size(screen, row, from, to));
    return;
  }
  consider(best, Way::back_spaces, from - to);
  consider(best, Way::cub, csi_count_size(from - to));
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
    case Way::cub:
      screen.out += csi_count(from - column, 'D');
      return;
    case Way::return_forward:
    case Way::next_row:
      screen.out += carriage_return;
      if (move.way == Way::next_row) screen.out += line_feed;
      if (column > 1) screen.out += forward(screen, row, 1, column);
      return;
  }
}

// Where the output stands with the terminal's cursor on a known cell of the grid, the last
// time it did in this update: a DECSC there and a DECRC at the end may take the cursor back,
// where that is shorter than the move.
void note_cursor(Screen& screen) {
  if (!in_grid(screen, screen.cursor_row, screen.cursor_column)) return;
  const std::size_t at = cell(screen, screen.cursor_row, screen.cursor_column);
  screen.stop_update[at] = screen.update_number;
  screen.stop_offset[at] = static_cast<std::uint32_t>(screen.out.size());
}

// The offset in `out` of the last stop on (row, column) in this update; npos: none.
std::size_t stop_at(const Screen& screen, std::uint8_t row, std::uint8_t column) {
  if (!in_grid(screen, row, column)) return std::string::npos;
  const std::size_t at = cell(screen, row, column);
  if (screen.stop_update[at] != screen.update_number) return std::string::npos;
  return screen.stop_offset[at];
}

// The terminal's cursor, standing elsewhere, to (row, column) by the shortest exact move.
// A column not known (after the last column, or a line feed) or another row takes a CUP,
// except the next row inside the region while the output passes untranslated: CR LF (the CR
// ends VTE's pending wrap as a CUP does, and the LF above the region's bottom scrolls
// nothing).
void shortest_move(Screen& screen, std::uint8_t row, std::uint8_t column) {
  Move best{Way::cup, column_one_cup_size(row, column)};
  if (screen.cursor_row == row && screen.cursor_column != 0 && in_grid(screen, row, column) &&
      in_grid(screen, row, screen.cursor_column)) {
    consider_row_moves(screen, row, screen.cursor_column, column, best);
  }
  if (screen.raw_output && screen.cursor_row != 0 && row == screen.cursor_row + 1 &&
      screen.cursor_row < screen.region_bottom && in_grid(screen, row, column)) {
    consider(best, Way::next_row, 2 + (column > 1 ? forward_size(screen, row, 1, column) : 0));
  }
  append_move(screen, best, screen.cursor_column, row, column);
  screen.cursor_row = row;
  screen.cursor_column = column;
  screen.sent_row = 0;  // the cursor no longer stands after the last glyph sent
  note_cursor(screen);
}

// The terminal's cursor to (row, column); nothing where it stands there already, as it does
// for nearly every cell an update sends.
void move_to(Screen& screen, std::uint8_t row, std::uint8_t column) {
  if (screen.cursor_row != row || screen.cursor_column != column) {
    shortest_move(screen, row, column);
  }
}

// The glyph at the terminal's cursor. With autowrap off the cursor stays in the last
// column, but VTE does not draw it there (it keeps a pending wrap of its own) until a cursor
// position arrives: the position is taken as unknown, so the next move or show sends one.
void send_glyph(Screen& screen, std::uint8_t column, std::uint8_t code) {
  cp437::append_glyph(screen.out, code, screen.utf8);
  screen.sent_row = screen.cursor_row;
  screen.sent_column = column;
  screen.cursor_column = column >= screen.width ? 0 : static_cast<std::uint8_t>(column + 1);
  note_cursor(screen);
}

// The cursor to a cell a glyph is to be sent to. After a glyph in the last column its
// column is not known (VTE keeps a pending wrap of its own there), but every terminal keeps
// the cursor at the margin, or just past it, where CUU and CUD keep it too, and a glyph
// sent then goes into the last column: so the last column of another row of the region is
// reached by CUU or CUD alone, its column still taken as unknown.
void move_to_cell(Screen& screen, std::uint8_t row, std::uint8_t column) {
  const bool after_margin_glyph = screen.cursor_column == 0 && screen.sent_row != 0 &&
                                  screen.sent_row == screen.cursor_row &&
                                  screen.sent_column == screen.width;
  if (after_margin_glyph && column == screen.width && row != screen.cursor_row &&
      row <= screen.region_bottom && screen.cursor_row <= screen.region_bottom) {
    const bool up = row < screen.cursor_row;
    const unsigned n = up ? screen.cursor_row - row : row - screen.cursor_row;
    if (csi_count_size(n) < column_one_cup_size(row, column)) {
      screen.out += csi_count(n, up ? 'A' : 'B');
      screen.cursor_row = row;
      screen.sent_row = 0;  // no longer after a glyph: the next one goes into this row's margin
      return;
    }
  }
  move_to(screen, row, column);
}

// send_glyph for the cell at `at` of the grid, in `column` of the row the terminal's cursor
// is on: the cursor's next cell is in the grid too, unless it was the last column.
void send_cell(Screen& screen, std::size_t at, std::uint8_t column, std::uint8_t code) {
  cp437::append_glyph(screen.out, code, screen.utf8);
  screen.sent_row = screen.cursor_row;
  screen.sent_column = column;
  if (column >= screen.width) {
    screen.cursor_column = 0;
    return;
  }
  screen.cursor_column = static_cast<std::uint8_t>(column + 1);
  screen.stop_update[at + 1] = screen.update_number;
  screen.stop_offset[at + 1] = static_cast<std::uint32_t>(screen.out.size());
}

// The code the cell at `at` is to show: the one put there, else the one it shows.
std::int16_t target_at(const Screen& screen, std::size_t at) {
  return screen.wanted[at] != cell_kept ? screen.wanted[at] : screen.shown[at];
}
std::int16_t target(const Screen& screen, unsigned row, unsigned column) {
  return target_at(screen, cell(screen, row, column));
}

// The first column from which every cell of the row is to be blank, put so or known so,
// and how many of those cells were put.
unsigned blank_from(const Screen& screen, unsigned row, unsigned& blanks_put) {
  unsigned first = screen.width + 1u;
  blanks_put = 0;
  for (unsigned column = screen.width; column >= 1; --column) {
    const std::size_t at = cell(screen, row, column);
    if (target_at(screen, at) != blank) break;
    first = column;
    if (screen.wanted[at] != cell_kept) ++blanks_put;
  }
  return first;
}

// --- The terminal's own shifts: ICH and DCH -----------------------------------------------

// What the cell shows after the row's cells from `from` on moved `by` columns: right for an
// insert (ICH, blanks come in at `from`, the last cells are lost past the margin), left for
// a delete (DCH, blanks come in at the margin).
std::int16_t shifted(const Screen& screen, unsigned row, unsigned from, int by, unsigned column) {
  const int source = static_cast<int>(column) - by;
  if (source < static_cast<int>(from) || source > static_cast<int>(screen.width)) return blank;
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
  const std::size_t first = cell(screen, row, from);
  const std::size_t end = cell(screen, row, screen.width) + 1;
  const auto shown_at = screen.shown.begin();
  if (by > 0) {
    std::copy_backward(shown_at + static_cast<std::ptrdiff_t>(first),
                       shown_at + static_cast<std::ptrdiff_t>(end - n),
                       shown_at + static_cast<std::ptrdiff_t>(end));
    std::fill(shown_at + static_cast<std::ptrdiff_t>(first),
              shown_at + static_cast<std::ptrdiff_t>(first + n), blank);
  } else {
    std::copy(shown_at + static_cast<std::ptrdiff_t>(first + n),
              shown_at + static_cast<std::ptrdiff_t>(end),
              shown_at + static_cast<std::ptrdiff_t>(first));
    std::fill(shown_at + static_cast<std::ptrdiff_t>(end - n),
              shown_at + static_cast<std::ptrdiff_t>(end), blank);
  }
}

constexpr int most_shift = 4;  // a key inserts or deletes one cell; a group of a few at most

// Where the row is to show its cells moved sideways (an insert or a delete in a reply, a
// wrapped row taking its neighbour's first cell), the terminal moves them: ICH or DCH at the
// first cell that changes, then only the cells that still differ go out. Every cell from
// there to the margin must be known, for the move carries them all.
void shift_row(Screen& screen, std::uint8_t row) {
  unsigned from = 0;
  unsigned differ = 0;
  for (unsigned column = screen.wanted_left[row - 1u]; column <= screen.wanted_right[row - 1u];
       ++column) {
    const std::size_t at = cell(screen, row, column);
    if (screen.wanted[at] == cell_kept) continue;
    if (from == 0) from = column;
    ++differ;
  }
  if (from == 0 || differ < 3 || !known_cells(screen, row, from, screen.width)) return;
  int best_by = 0;
  unsigned best = differ;
  for (int n = 1; n <= most_shift; ++n) {
    for (const int by : {n, -n}) {
      const auto cost = static_cast<unsigned>(csi_count(static_cast<unsigned>(n), '@').size());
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
    if (screen.wanted[at] == cell_kept) screen.wanted[at] = screen.shown[at];
  }
  screen.wanted_right[row - 1u] = screen.width;
  send_move(screen, row, from, best_by);
  // Those that came right are wanted no more.
  for (std::size_t at = first; at < end; ++at) {
    if (screen.wanted[at] == screen.shown[at]) screen.wanted[at] = cell_kept;
  }
}

// Every cell below `row` to the end of the screen is to be blank, put so or known so, and
// some of them were put: one ED there instead of an EL a row.
bool blank_below(const Screen& screen, unsigned row) {
  if (screen.wanted_bottom <= row) return false;
  for (std::size_t at = cell(screen, row + 1u, 1); at < screen.shown.size(); ++at) {
    if (target_at(screen, at) != blank) return false;
  }
  return true;
}

// The wanted cells of one row, left to right; from the first one past which the whole row
// is to be blank, an EL where that is shorter than the blanks (an ED where every row below
// is to be blank too).
void send_row(Screen& screen, std::uint8_t row) {
  if (screen.wanted_left[row - 1u] > screen.wanted_right[row - 1u]) return;
  if (screen.shifts_cells && screen.wanted_count >= 3) shift_row(screen, row);
  // Fewer cells put than an EL is long: no EL can be shorter, and the row's rest is not
  // looked at.
  unsigned blanks_put = 0;
  const unsigned blank_start = screen.wanted_count > el_to_end.size()
                                   ? blank_from(screen, row, blanks_put)
                                   : screen.width + 1u;
  for (unsigned column = screen.wanted_left[row - 1u]; column <= screen.wanted_right[row - 1u];
       ++column) {
    const std::size_t at = cell(screen, row, column);
    const std::int16_t code = screen.wanted[at];
    if (code == cell_kept) continue;
    const bool erase = column >= blank_start && blanks_put > el_to_end.size();
    if (erase) {
      move_to(screen, row, static_cast<std::uint8_t>(column));
    } else {
      move_to_cell(screen, row, static_cast<std::uint8_t>(column));
    }
    if (erase) {
      const bool below = blank_below(screen, row);
      screen.out += below ? ed_to_end : el_to_end;
      const std::size_t end = below ? screen.shown.size() : cell(screen, row, screen.width) + 1;
      for (std::size_t c = at; c < end; ++c) {
        screen.shown[c] = blank;
        screen.wanted[c] = cell_kept;
      }
      return;
    }
    screen.wanted[at] = cell_kept;
    screen.shown[at] = code;
    send_cell(screen, at, static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(code));
  }
}

// Every wanted cell into the output, top to bottom: before anything else goes there (a
// scroll, a move for the cursor, raw bytes, the flush). Where the cursor stands below them
// all and is to be shown on the top one (an erase from the end of a reply), the rows go
// bottom to top, so that the last move is a short one.
void send_wanted(Screen& screen) {
  if (screen.wanted_top == 0) return;
  if (screen.mark_row == screen.wanted_top && screen.cursor_row >= screen.wanted_bottom &&
      screen.cursor_row <= screen.region_bottom) {
    for (unsigned row = screen.wanted_bottom; row >= screen.wanted_top; --row) {
      send_row(screen, static_cast<std::uint8_t>(row));
    }
  } else {
    for (unsigned row = screen.wanted_top; row <= screen.wanted_bottom; ++row) {
      send_row(screen, static_cast<std::uint8_t>(row));
    }
  }
  for (unsigned row = screen.wanted_top; row <= screen.wanted_bottom; ++row) {
    screen.wanted_left[row - 1u] = 255;
    screen.wanted_right[row - 1u] = 0;
  }
  screen.wanted_top = screen.wanted_bottom = 0;
  screen.wanted_count = 0;
}

// A cursor that ends hidden stands where every character put would have left it: after the
// last one put (in the last column, on it), even where that one was not sent.
void place_after_last_put(Screen& screen) {
  if (screen.put_row == 0) return;
  if (screen.put_row != screen.sent_row || screen.put_column != screen.sent_column) {
    const unsigned next = screen.put_column + 1u;
    move_to(screen, screen.put_row,
            static_cast<std::uint8_t>(next > screen.width ? screen.width : next));
  }
  screen.put_row = 0;
}

// The line feed at the region's bottom moved rows 2 .. region_bottom up and blanked the
// bottom one.
void scroll_cells(Screen& screen) {
  if (screen.region_bottom < 2 || screen.region_bottom > screen.height ||
      screen.shown.size() != std::size_t{screen.width} * screen.height) {
    forget_cells(screen);
    return;
  }
  const auto row_start = [&screen](unsigned row) {
    return screen.shown.begin() + static_cast<std::ptrdiff_t>(cell(screen, row, 1));
  };
  std::copy(row_start(2), row_start(screen.region_bottom + 1u), row_start(1));
  std::fill(row_start(screen.region_bottom), row_start(screen.region_bottom + 1u), blank);
}

// The scroll region rows 1 .. bottom, set where it is not already; it homes the cursor.
void set_region(Screen& screen, std::uint8_t bottom) {
  if (screen.region_bottom == bottom) return;
  screen.region_bottom = bottom;
  screen.out += bottom == screen.height ? std::string(decstbm_reset) : decstbm(1, bottom);
  screen.cursor_row = screen.cursor_column = 1;
  screen.sent_row = 0;
}

// The line feed at the region's bottom, with the cursor in the column after the last
// character put on that row (the column a line feed keeps), then moves rows
// 2 .. region_bottom up and blanks the bottom one.
void feed_at_region_bottom(Screen& screen) {
  send_wanted(screen);
  screen.cursor_wanted = false;
  if (screen.put_row == screen.region_bottom) place_after_last_put(screen);
  screen.put_row = 0;
  if (screen.cursor_row != screen.region_bottom) move_to(screen, screen.region_bottom, 1);
  screen.out += line_feed;
  screen.cursor_column = 0;
  screen.sent_row = 0;
  scroll_cells(screen);
}

// The cursor as the update ends: hidden, ahead of all its bytes, where it ends hidden or
// changes its shape (the shape the cursor is shown in is then the last one before the
// last show, as the output itself tells); shown again at its end.
void settle_cursor(Screen& screen) {
  if (!screen.cursor_wanted) place_after_last_put(screen);
  screen.put_row = 0;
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

// The region's inverse ends with the CUP that leaves the cursor where the output left it
// (CSI r homes the cursor). It is built again only where that place changed: many updates
// leave the cursor where the last one did.
void update_region_undo(Screen& screen) {
  if (screen.region_undo_kept && screen.region_undo_row == screen.leave_row &&
      screen.region_undo_column == screen.leave_column) {
    return;
  }
  screen.region_undo_kept = true;
  screen.region_undo_row = screen.leave_row;
  screen.region_undo_column = screen.leave_column;
  const bool found_fits = screen.region_found_top >= 1 &&
                          screen.region_found_bottom > screen.region_found_top &&
                          screen.region_found_bottom <= screen.height;
  std::string undo = found_fits ? decstbm(screen.region_found_top, screen.region_found_bottom)
                                : std::string(decstbm_reset);
  undo += cup(screen.leave_row, screen.leave_column);
  if (screen.undo.update != nullptr) screen.undo.update(screen.undo.region_slot, undo);
}

// Whether the row the cursor is left on has text: the cursor past column 1, or a character
// the program knows of at or after it.
void update_row_open(Screen& screen) {
  bool open = screen.leave_column > 1;
  for (unsigned column = screen.leave_column; !open && column <= screen.width; ++column) {
    if (!in_grid(screen, screen.leave_row, column)) break;
    const std::int16_t code = screen.shown[cell(screen, screen.leave_row, column)];
    open = code != cell_unknown && code != blank;
  }
  if (open == screen.row_open || screen.undo.row_open == nullptr) return;
  screen.row_open = open;
  screen.undo.row_open(open);
}

// The scroll region, then the cursor back where it stood.
void apply_region(Screen& screen) {
  if (screen.region_bottom >= 2) screen.out += decstbm(1, screen.region_bottom);
  const std::uint8_t row = screen.cursor_row != 0 ? screen.cursor_row : screen.leave_row;
  const std::uint8_t column =
      screen.cursor_column != 0 ? screen.cursor_column : screen.leave_column;
  screen.out += cup(row, column);
  screen.cursor_row = row;
  screen.cursor_column = column;
  screen.sent_row = 0;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a terminal that is gone: nothing to report to, nothing to retry
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The code wanted at a cell of the grid, unless the terminal shows it there already.
void want(Screen& screen, std::uint8_t row, std::uint8_t column, std::uint8_t code) {
  const std::size_t at = cell(screen, row, column);
  screen.wanted[at] = screen.shown[at] == code ? cell_kept : code;
  if (screen.wanted[at] == cell_kept) return;
  ++screen.wanted_count;
  std::uint8_t& left = screen.wanted_left[row - 1u];
  std::uint8_t& right = screen.wanted_right[row - 1u];
  if (column < left) left = column;
  if (column > right) right = column;
  if (screen.wanted_top == 0 || row < screen.wanted_top) screen.wanted_top = row;
  if (row > screen.wanted_bottom) screen.wanted_bottom = row;
}

// A character off the grid is sent at once, as it is. Out of line: the put of a cell of the
// grid, nearly every put, stays short.
[[gnu::noinline]] void put_off_grid(Screen& screen, std::uint8_t row, std::uint8_t column,
                                    std::uint8_t code) {
  send_wanted(screen);
  move_to(screen, row, column);
  send_glyph(screen, column, code);
  screen.put_row = 0;
}

}  // namespace

Screen make_screen(int fd, std::uint8_t width, std::uint8_t height, bool utf8, bool linux_console) {
  Screen screen;
  screen.fd = fd;
  screen.width = width;
  screen.height = height;
  screen.utf8 = utf8;
  screen.linux_console = linux_console;
  screen.region_bottom = static_cast<std::uint8_t>(height - 1);
  forget_cells(screen);
  return screen;
}

void screen_start(Screen& screen, std::uint8_t row, std::uint8_t column) {
  screen.out += decawm_off;
  screen.out += screen.run_modes;
  screen.cursor_row = screen.leave_row = row;
  screen.cursor_column = screen.leave_column = clamp_column(screen, column);
  apply_region(screen);
  update_region_undo(screen);
  screen.started = true;
  screen_flush(screen);
}

void screen_put_char(Screen& screen, std::uint8_t row, std::uint8_t column, std::uint8_t code) {
  screen.cursor_wanted = false;
  screen.leave_row = row;
  screen.leave_column =
      column >= screen.width ? screen.width : static_cast<std::uint8_t>(column + 1);
  if (!in_grid(screen, row, column)) {
    put_off_grid(screen, row, column, code);
    return;
  }
  screen.put_row = row;
  screen.put_column = column;
  want(screen, row, column, code);
}

bool screen_move_cells(Screen& screen, std::uint8_t row, std::uint8_t column, std::uint8_t to,
                       int by) {
  const unsigned n = static_cast<unsigned>(by < 0 ? -by : by);
  if (!in_grid(screen, row, column) || to < column || to > screen.width || n == 0 ||
      n > to - column + 1u) {
    return false;
  }
  if (wanted_past(screen, row, column) || !known_cells(screen, row, column, to)) return false;
  const bool tail_unknown = !known_cells(screen, row, to + 1u, screen.width);
  // Past `to` a cell the program never wrote must stay as the terminal shows it: a second
  // move the other way puts back what the first carried past `to` (an insert: DCH of the
  // cells it would lose, then ICH; a delete: DCH, then ICH of the blanks at its end). Where
  // its two sequences and a move cost more than writing the cells that shift, or the
  // terminal moves no cells, the row is refused, to be written.
  const unsigned shifting = to - column + 1u - n;
  const std::size_t second = csi_count_size(n) * 2u + 5u;
  if (tail_unknown && (!screen.shifts_cells || shifting <= second)) return false;
  screen.cursor_wanted = false;
  send_wanted(screen);  // the cells put before go out before the move
  if (tail_unknown) {
    const unsigned end = to + 1u - n;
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
  const unsigned from = !screen.shifts_cells ? column : by > 0 ? to + 1u : to + 1u - n;
  // The cells from there on as they are to be: moved within column .. to, past it as they
  // are.
  std::int16_t after[256];
  for (unsigned c = from; c <= screen.width; ++c) {
    const int source = static_cast<int>(c) - by;
    const bool inside = c <= to && source >= static_cast<int>(column) && source <= to;
    after[c] = c > to   ? screen.shown[cell(screen, row, c)]
               : inside ? screen.shown[cell(screen, row, static_cast<unsigned>(source))]
                        : blank;
  }
  if (screen.shifts_cells) send_move(screen, row, column, by);
  for (unsigned c = from; c <= screen.width; ++c) {
    want(screen, row, static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(after[c]));
  }
  return true;
}

// The column after a line feed depends on whether the terminal adds a CR (OPOST with
// ONLCR while standard input is not the terminal): it is taken as unknown.
void screen_scroll(Screen& screen) {
  send_wanted(screen);
  set_region(screen, static_cast<std::uint8_t>(screen.height - 1));
  feed_at_region_bottom(screen);
}

// Only the plain output of the reports ever scrolls the whole screen, and nothing but it
// follows: the region stays whole until the text area scrolls again.
void screen_scroll_whole(Screen& screen) {
  send_wanted(screen);
  set_region(screen, screen.height);
  feed_at_region_bottom(screen);
}

void screen_show_cursor(Screen& screen, std::uint8_t row, std::uint8_t column, CursorShape shape) {
  column = clamp_column(screen, column);
  screen.leave_row = row;
  screen.leave_column = column;
  if (shape == CursorShape::hidden) {
    screen.cursor_wanted = false;
    return;
  }
  screen.mark_row = row;
  screen.mark_column = column;
  note_cursor(screen);
  send_wanted(screen);
  screen.mark_row = 0;
  screen.put_row = 0;
  const std::size_t before = screen.out.size();
  const std::size_t passed = stop_at(screen, row, column);
  move_to(screen, row, column);
  // Back to a cell the output passed: DECSC there and DECRC here, where that is shorter.
  if (passed < before && screen.out.size() - before > decsc.size() + decrc.size()) {
    screen.out.resize(before);
    screen.out.insert(passed, decsc);
    screen.out += decrc;
    ++screen.update_number;  // the offsets after it moved
  }
  if (shape != screen.shape) {
    screen.out += cursor_shape(screen.linux_console, shape);
    screen.shape = shape;
    screen.shape_sent = true;
  }
  screen.cursor_wanted = true;
}

void screen_write_raw(Screen& screen, std::string_view bytes) {
  send_wanted(screen);
  screen.out += bytes;
}

void screen_request_cursor_position(Screen& screen) {
  screen.out += dsr_cursor;
  screen.out += dsr_cursor;
  screen_flush(screen);
}

void screen_flush(Screen& screen) {
  send_wanted(screen);
  settle_cursor(screen);
  if (screen.started) {
    update_region_undo(screen);
    update_row_open(screen);
  }
  if (screen.out.empty()) return;
  write_all(screen.fd, screen.out);
  screen.out.clear();
  ++screen.update_number;
}

void screen_key_line(Screen& screen, bool shown) {
  screen.key_line_row = shown ? screen.height : 0;
  std::string undo;
  if (shown) {
    undo = cup(screen.height, 1);
    undo += el_whole_line;
  }
  if (screen.undo.update != nullptr) screen.undo.update(screen.undo.key_line_slot, undo);
}

void screen_leave_at(Screen& screen, std::uint8_t row, std::uint8_t column) {
  screen.leave_row = row;
  screen.leave_column = clamp_column(screen, column);
  update_region_undo(screen);
}

// The restore left the modes as found, the region whole, the cursor in the style found.
void screen_resume(Screen& screen) {
  if (!screen.started) return;
  send_wanted(screen);
  forget_cells(screen);
  screen.out += decawm_off;
  screen.out += screen.run_modes;
  apply_region(screen);
  const bool visible = screen.cursor_wanted;
  const CursorShape shape = screen.shape;
  screen.cursor_visible = screen.cursor_visible_as_found;
  screen.shape = CursorShape::terminal_default;
  if (visible) screen_show_cursor(screen, screen.cursor_row, screen.cursor_column, shape);
  screen_flush(screen);
}

void screen_resized(Screen& screen, std::uint8_t width, std::uint8_t height, std::uint8_t row,
                    std::uint8_t column) {
  if (!screen.started) return;
  send_wanted(screen);
  screen.width = width;
  screen.height = height;
  forget_cells(screen);
  screen.region_bottom = static_cast<std::uint8_t>(height - 1);
  screen.cursor_row = row;
  screen.cursor_column = row != 0 ? column : 0;
  screen.leave_row = screen.leave_row > height ? height : screen.leave_row;
  screen.leave_column = clamp_column(screen, screen.leave_column);
  screen.region_undo_kept = false;  // the region found may no longer fit
  if (screen.key_line_row != 0) {
    screen.key_line_row = height;
    screen_key_line(screen, true);
  }
  apply_region(screen);
  screen_flush(screen);
}

}  // namespace easter
