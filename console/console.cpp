// The console model: cursor, fit rule, pending wrap and scrolling of the text area, over
// the devices of a ConsoleDevices record; and line output on a redirected standard output.
#include "console/console.h"

namespace easter {

namespace {

void take_pending_scroll(ConsoleState& console) {
  if (!console.scroll_pending) return;
  console.scroll_pending = false;
  console.devices.scroll_text_area(console.devices.self);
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

void write_text(ConsoleState& console, std::string_view text) {
  if (console.output_is_console) {
    for (const char c : text) screen_write_char(console, static_cast<std::uint8_t>(c));
  } else {
    console.devices.write_out(console.devices.self, text);
    advance_out_column(console, text.size());
  }
}

}  // namespace

bool has_screen(const ConsoleState& console) {
  return console.input_is_console || console.output_is_console;
}

void screen_write_char(ConsoleState& console, std::uint8_t code) {
  if (console.column == console.width + 1) screen_line_end(console);
  take_pending_scroll(console);
  console.devices.put_char(console.devices.self, console.row, console.column, code);
  ++console.column;
}

void screen_line_end(ConsoleState& console) {
  take_pending_scroll(console);
  console.column = 1;
  if (console.row >= text_area_bottom(console)) {
    console.devices.scroll_text_area(console.devices.self);
  } else {
    ++console.row;
  }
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
    screen_write_char(console, code);
  } else {
    const char byte = static_cast<char>(code);
    console.devices.write_out(console.devices.self, std::string_view(&byte, 1));
    advance_out_column(console, 1);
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
  write_text(console, text);
  line_end(console);
  flush_output(console);
}

void print_text(ConsoleState& console, std::string_view text) {
  fit(console, text.size());
  write_text(console, text);
  flush_output(console);
}

// On the console the characters go where the cursor stands and the console wraps a line
// that runs past its margin by itself; CR and LF move the cursor as a line end does.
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
      take_pending_scroll(console);
      console.column = 1;
    } else if (c == '\n') {
      const std::uint8_t column = console.column;
      screen_line_end(console);
      console.column = column;
    } else {
      screen_write_char(console, static_cast<std::uint8_t>(c));
    }
  }
}

void flush_output(ConsoleState& console) { console.devices.flush(console.devices.self); }

}  // namespace easter
