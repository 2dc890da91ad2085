// The console model: cursor, fit rule, pending wrap and scrolling of the text area, over
// the devices of a ConsoleDevices record; and line output on a redirected standard output.
#include "console/console.h"

#include <utility>

namespace easter {

namespace {

void take_pending_scroll(ConsoleState& console) {
  if (!console.scroll_pending) return;
  console.scroll_pending = false;
  console.devices.scroll_text_area(console.devices.self);
  --console.line_row;  // an empty line: it begins where the cursor now stands
}

std::uint8_t text_area_bottom(const ConsoleState& console) {
  return static_cast<std::uint8_t>(console.height - 1);
}

// out_column is an 8-bit count; a line that runs on past it stays at 255.
void advance_out_column(ConsoleState& console, std::size_t n) {
  const std::size_t next = console.out_column + n;
  console.out_column = static_cast<std::uint8_t>(next > 255 ? 255 : next);
}

// The fit rule: a text that does not fit in the rest of the line, and does not start at
// column 1 already, begins a new line.
void fit(ConsoleState& console, std::size_t n) {
  const unsigned c = console.output_is_console ? console.column : console.out_column;
  const unsigned room = c > console.width ? 0u : console.width - c + 1u;
  if (n > room && c != 1) line_end(console);
}

// To column 1 of the next row, scrolling the text area at its bottom: the wrap, and the
// line end.
void next_row(ConsoleState& console) {
  take_pending_scroll(console);
  console.column = 1;
  if (console.row >= text_area_bottom(console)) {
    console.devices.scroll_text_area(console.devices.self);
    --console.line_row;
  } else {
    ++console.row;
  }
}

// A new line begins at the cursor.
void begin_line(ConsoleState& console) {
  console.open_line.clear();
  console.line_row = cursor_row(console);
  console.line_column = console.column;
}

// Where the open line begins after a resize or a continue, from where the terminal now has
// the cursor; 0 when that cannot be known. Every row the program writes is a line of its own
// to the terminal: autowrap is off, and after a change the rows from the line's start on are
// erased before it is shown again, so that no row stays joined to the next by the terminal's
// own wrap at an earlier change. At a new width a terminal then either
// - cuts its rows: they stay as they were, cut at the new width, and the cursor keeps its row
//   (xterm, st, urxvt, PuTTY, mlterm and the others that keep no lines of their own);
// - or reflows them: each row becomes as many rows as its cells need at the new width, and the
//   cursor stays on its cell, or at the new margin of the last row its cells took (tmux, VTE,
//   kitty, foot, alacritty, Konsole, xterm.js).
// Either may also have scrolled the rows, or pulled rows back from the scrollback: the
// cursor's row tells where the line's rows went. The terminal's way is known from what it is
// (rows_on_resize, set at start), else once a change has shown it (a cursor that a narrowing
// moved to another column than the cut would leave it in, or to another row with the height
// kept); till then the rows are taken as cut, which keeps every row above the line. After a stop,
// the shell has usually written: the line stays where it was only when the terminal's cursor has
// not moved.
int line_start_after(ConsoleState& console, const ScreenChange& change, std::uint8_t old_width,
                     std::uint8_t old_height) {
  if (change.row == 0 || change.row > change.height || change.width == 0) return 0;
  if (console.line_column > change.width || console.line_column > old_width) return 0;
  const int row = cursor_row(console);
  const int above = row - console.line_row;
  // The terminal's cursor: in the last column while a wrap pends.
  const unsigned column = console.column > old_width ? old_width : console.column;
  if (above < 0) return 0;
  if (change.continued) {
    const bool in_place = change.row == row && change.column == column;
    const bool same_size = change.width == old_width && change.height == old_height;
    return in_place && same_size ? change.row - above : 0;
  }
  const unsigned width = change.width;
  // A cut leaves the cursor in its column, or at the new margin, and on its row while the
  // height stays.
  const bool moved_sideways = change.column != (column < width ? column : width);
  const bool moved_rows = change.row != row && change.height == old_height;
  if (console.rows_on_resize == RowsOnResize::unknown && (moved_sideways || moved_rows)) {
    console.rows_on_resize = RowsOnResize::reflowed;
  }
  if (console.rows_on_resize != RowsOnResize::reflowed || width >= old_width) {
    return change.row - above;
  }
  // Reflowed narrower: each full row above the cursor's became `parts` rows, and the
  // cursor's own row as many before it as the columns it moved left tell.
  const int parts = static_cast<int>((old_width + width - 1) / width);
  const int part = column > change.column ? static_cast<int>((column - change.column) / width) : 0;
  return change.row - part - above * parts;
}

// Blanks from the cursor to the end of the text area; the cursor stays.
void blank_rest_of_text_area(ConsoleState& console) {
  take_pending_scroll(console);
  unsigned column = console.column;
  for (unsigned row = console.row; row <= text_area_bottom(console); ++row, column = 1) {
    for (; column <= console.width; ++column) {
      console.devices.put_char(console.devices.self, static_cast<std::uint8_t>(row),
                               static_cast<std::uint8_t>(column), ' ');
    }
  }
}

}  // namespace

bool has_screen(const ConsoleState& console) {
  return console.input_is_console || console.output_is_console;
}

void place_cursor(ConsoleState& console, std::uint8_t row, std::uint8_t column) {
  console.scroll_pending = row >= console.height;
  console.row = console.scroll_pending ? text_area_bottom(console) : (row < 1 ? 1 : row);
  console.column = column < 1 ? 1 : (column > console.width ? console.width : column);
  begin_line(console);
}

void take_screen_change(ConsoleState& console, const ScreenChange& change) {
  const std::uint8_t old_width = console.width;
  const std::uint8_t old_height = console.height;
  std::string line = std::move(console.open_line);
  const int found = line_start_after(console, change, old_width, old_height);
  // The line's first rows gone into the scrollback: it is shown whole from the top.
  const int start = found < 1 && found != 0 ? 1 : found;
  const std::uint8_t line_column = found < 1 && found != 0 ? 1 : console.line_column;
  console.width = change.width;
  console.height = change.height;
  if (start > 0) {
    place_cursor(console, static_cast<std::uint8_t>(start), line_column);
  } else {
    // A fresh row: below the cursor, or the cursor's own row when it stands in column 1; the
    // cursor not known is taken to stand on the last row, as at start.
    place_cursor(console, change.row == 0 ? change.height : change.row,
                 change.row == 0 ? 1 : change.column);
    if (console.column != 1 && !console.scroll_pending) next_row(console);
    console.column = 1;
    begin_line(console);
  }
  // Everything from the line's start is erased first, in an update of its own: a terminal
  // that reflows its rows keeps no join of its own there, and nothing of the old rows stays.
  // After a resize the last row may hold what the terminal moved there (a shrink, a reflow):
  // it is blank again, or the function-key line. After a continue it is the shell's.
  blank_rest_of_text_area(console);
  const bool key_line = console.key_line_shown;
  if (!change.continued) hide_key_line(console);
  flush_output(console);
  if (key_line) show_key_line(console);
  for (const char c : line) screen_write_char(console, static_cast<std::uint8_t>(c));
  console.open_line = std::move(line);
}

void screen_write_char(ConsoleState& console, std::uint8_t code) {
  if (console.column == console.width + 1) next_row(console);
  take_pending_scroll(console);
  console.devices.put_char(console.devices.self, console.row, console.column, code);
  ++console.column;
}

void screen_line_end(ConsoleState& console) {
  next_row(console);
  begin_line(console);
}

void show_visible_cursor(ConsoleState& console, CursorShape shape) {
  const std::uint8_t column = console.column > console.width ? console.width : console.column;
  console.devices.show_cursor(console.devices.self, console.row, column, shape);
}

void hide_visible_cursor(ConsoleState& console) {
  console.devices.show_cursor(console.devices.self, console.row, console.column,
                              CursorShape::hidden);
}

void write_char(ConsoleState& console, std::uint8_t code) {
  if (console.output_is_console) {
    console.open_line.push_back(static_cast<char>(code));
    screen_write_char(console, code);
  } else {
    const char byte = static_cast<char>(code);
    console.devices.write_text(console.devices.self, std::string_view(&byte, 1));
    advance_out_column(console, 1);
  }
}

void write_chars(ConsoleState& console, std::string_view text) {
  if (console.output_is_console) {
    console.open_line.append(text);
    for (const char c : text) screen_write_char(console, static_cast<std::uint8_t>(c));
  } else if (!text.empty()) {
    console.devices.write_text(console.devices.self, text);
    advance_out_column(console, text.size());
  }
}

void line_end(ConsoleState& console) {
  if (console.output_is_console) {
    screen_line_end(console);
  } else {
    console.devices.write_out(console.devices.self, "\r\n");
    console.out_column = 1;
  }
}

// BEL goes through standard output: on the console it sounds the bell, on a redirected
// standard output the byte lands there.
void beep(ConsoleState& console) { console.devices.write_out(console.devices.self, "\a"); }

void print_line(ConsoleState& console, std::string_view text) {
  fit(console, text.size());
  write_chars(console, text);
  line_end(console);
  flush_output(console);
}

void print_text(ConsoleState& console, std::string_view text) {
  fit(console, text.size());
  write_chars(console, text);
  flush_output(console);
}

namespace {

// The plain output's line feed: down a row, onto the last row from the text area's bottom,
// the whole screen up from the last row.
void plain_line_feed(ConsoleState& console) {
  if (console.scroll_pending) {
    console.devices.scroll_screen(console.devices.self);
    --console.line_row;
  } else if (console.row >= text_area_bottom(console)) {
    console.scroll_pending = true;
  } else {
    ++console.row;
  }
}

}  // namespace

void write_plain(ConsoleState& console, std::string_view bytes) {
  if (!console.output_is_console) {
    console.devices.write_out(console.devices.self, bytes);
    for (const char c : bytes) {
      if (c == '\r') {
        console.out_column = 1;
      } else if (c != '\n') {
        advance_out_column(console, 1);
      }
    }
    return;
  }
  for (const char c : bytes) {
    if (c == '\r') {
      console.column = 1;
      begin_line(console);
    } else if (c == '\n') {
      plain_line_feed(console);
      begin_line(console);
    } else {
      if (console.column > console.width) {
        console.column = 1;
        plain_line_feed(console);
      }
      console.open_line.push_back(c);
      console.devices.put_char(console.devices.self, cursor_row(console), console.column,
                               static_cast<std::uint8_t>(c));
      ++console.column;
    }
  }
}

std::uint8_t cursor_row(const ConsoleState& console) {
  return console.scroll_pending ? console.height : console.row;
}

void flush_output(ConsoleState& console) { console.devices.flush(console.devices.self); }

}  // namespace easter
