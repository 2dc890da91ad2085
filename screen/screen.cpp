// The screen's life on the terminal: the run's settings, the scroll region and the
// scrolls, the cursor shown, the undo slots kept up to date, a resize and a continue.
#include "screen/screen.h"

#include <errno.h>
#include <unistd.h>

#include "screen/cells.h"
#include "screen/moves.h"
#include "screen/sequences.h"
#include "screen/update.h"

namespace easter {

namespace {

using namespace screen_internal;
using namespace sequence;

std::uint8_t clamp_column(const Screen& screen, std::uint8_t column) {
  return column > screen.width ? screen.width : column;
}

// The scroll region rows 1 .. bottom, set where it is not already; it homes the cursor. A
// screen shared with the pipe's reader has none: its line feed scrolls the whole screen.
void set_region(Screen& screen, std::uint8_t bottom) {
  if (screen.region_bottom == bottom) return;
  screen.region_bottom = bottom;
  if (screen.shared_with_reader) return;
  screen.out += bottom == screen.height ? std::string(decstbm_reset) : decstbm(1, bottom);
  cursor_placed(screen, 1, 1);
}

// The line feed at the region's bottom, with the cursor in the column after the last
// character put on that row (the column a line feed keeps), then moves rows
// 2 .. region_bottom up and blanks the bottom one.
void feed_at_region_bottom(Screen& screen) {
  send_wanted(screen);
  screen.cursor_wanted = false;
  if (screen.last_put_pending && screen.last_put.row == screen.region_bottom) {
    place_after_last_put(screen);
  }
  screen.last_put_pending = false;
  if (screen.cursor_known == CursorKnown::none || screen.cursor.row != screen.region_bottom) {
    move_to(screen, screen.region_bottom, 1);
  }
  screen.out += line_feed;
  screen.cursor_known = CursorKnown::row;
  screen.after_glyph = false;
  scroll_cells(screen);
}

// The region's inverse ends with the CUP that leaves the cursor where the output left it
// (CSI r homes the cursor). It is built again only where that place changed: many updates
// leave the cursor where the last one did.
void update_region_undo(Screen& screen) {
  if (screen.shared_with_reader) return;  // no region set; the cursor stays where it is
  if (screen.region_undo_kept && screen.region_undo_at == screen.leave) return;
  screen.region_undo_kept = true;
  screen.region_undo_at = screen.leave;
  const bool found_fits = screen.region_found && screen.region_found_top >= 1 &&
                          screen.region_found_bottom > screen.region_found_top &&
                          screen.region_found_bottom <= screen.height;
  std::string& undo = screen.region_undo;
  undo.clear();
  if (found_fits) {
    detail::append_csi_pair(undo, screen.region_found_top, screen.region_found_bottom, 'r');
  } else {
    undo += decstbm_reset;
  }
  append_cup(undo, screen.leave.row, screen.leave.column);
  if (screen.undo.update != nullptr) screen.undo.update(screen.undo.region_slot, undo);
}

// Whether the row the cursor is left on has text: the cursor past column 1, or a character
// the program knows of at or after it.
void update_row_open(Screen& screen) {
  bool open = screen.leave.column > 1;
  for (unsigned column = screen.leave.column; !open && column <= screen.width; ++column) {
    if (!in_grid(screen, screen.leave.row, column)) break;
    const ShownCell shown = screen.shown[cell(screen, screen.leave.row, column)];
    open = shown.known && shown.code != blank;
  }
  if (open == screen.row_open || screen.undo.row_open == nullptr) return;
  screen.row_open = open;
  screen.undo.row_open(open);
}

// The scroll region, then the cursor back where it stood (where the output left it, where
// that is not known).
void apply_region(Screen& screen) {
  if (screen.shared_with_reader) {
    if (screen.cursor_known == CursorKnown::none) screen.reader_may_have_written = true;
    return;
  }
  if (screen.region_bottom >= 2) screen.out += decstbm(1, screen.region_bottom);
  CellAt at = screen.leave;
  if (screen.cursor_known != CursorKnown::none) at.row = screen.cursor.row;
  if (screen.cursor_known == CursorKnown::cell) at.column = screen.cursor.column;
  screen.out += cup(at.row, at.column);
  cursor_placed(screen, at.row, at.column);
}

// False where the terminal took the bytes no more: nothing is retried.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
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
  if (!screen.shared_with_reader) screen.out += decawm_off;
  screen.out += screen.run_modes;
  screen.leave = {row, clamp_column(screen, column)};
  cursor_placed(screen, screen.leave.row, screen.leave.column);
  apply_region(screen);
  update_region_undo(screen);
  screen.started = true;
  screen_flush(screen);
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
  screen.leave = {row, column};
  take_cursor_from_reader(screen, row, column);
  if (shape == CursorShape::hidden) {
    screen.cursor_wanted = false;
    return;
  }
  note_cursor(screen);
  send_wanted(screen, row);
  screen.last_put_pending = false;
  const std::size_t before = screen.out.size();
  const std::size_t passed = stop_at(screen, row, column);
  move_to(screen, row, column);
  // Back to a cell the output passed: DECSC there and DECRC here, where that is shorter.
  if (passed < before && screen.out.size() - before > decsc.size() + decrc.size() &&
      !screen.shared_with_reader) {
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
  if (!write_all(screen.fd, screen.out)) screen.write_failed = true;
  screen.out.clear();
  ++screen.update_number;
}

// A screen shared with the pipe's reader shows no function-key line: its last row is not
// known to be below the reply.
void screen_key_line(Screen& screen, bool shown) {
  if (screen.shared_with_reader) return;
  screen.key_line_shown = shown;
  std::string undo;
  if (shown) {
    undo = cup(screen.height, 1);
    undo += el_whole_line;
  }
  if (screen.undo.update != nullptr) screen.undo.update(screen.undo.key_line_slot, undo);
}

namespace screen_internal {

void put_after_reader(Screen& screen, std::uint8_t row, std::uint8_t column, std::uint8_t code) {
  take_cursor_from_reader(screen, row, column);
  screen_put_char(screen, row, column, code);
}

}  // namespace screen_internal

void screen_output_written(Screen& screen) {
  if (screen.shared_with_reader) screen.reader_may_have_written = true;
}

// A screen shared with the pipe's reader leaves the cursor where the echo left it: the
// console's rows are not the terminal's there.
void screen_leave_at(Screen& screen, std::uint8_t row, std::uint8_t column) {
  if (screen.shared_with_reader) return;
  screen.leave = {row, clamp_column(screen, column)};
  update_region_undo(screen);
}

// The restore left the modes as found, the region whole, the cursor in the style found.
void screen_resume(Screen& screen) {
  if (!screen.started) return;
  send_wanted(screen);
  forget_cells(screen);
  screen.reader_may_have_written = screen.shared_with_reader;  // the shell wrote meanwhile
  if (!screen.shared_with_reader) screen.out += decawm_off;
  screen.out += screen.run_modes;
  apply_region(screen);
  const bool visible = screen.cursor_wanted;
  const CursorShape shape = screen.shape;
  screen.cursor_visible = screen.cursor_visible_as_found;
  screen.shape = CursorShape::terminal_default;
  if (visible) screen_show_cursor(screen, screen.cursor.row, screen.cursor.column, shape);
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
  screen.cursor_known = row != 0 ? CursorKnown::cell : CursorKnown::none;
  screen.cursor = {row, column};
  screen.after_glyph = false;
  screen.leave.row = screen.leave.row > height ? height : screen.leave.row;
  screen.leave.column = clamp_column(screen, screen.leave.column);
  screen.region_undo_kept = false;  // the region found may no longer fit
  if (screen.key_line_shown) screen_key_line(screen, true);
  apply_region(screen);
  screen_flush(screen);
}

}  // namespace easter
