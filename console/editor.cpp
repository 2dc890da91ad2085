// The reply line editor: the basic typing of a reply.
#include "console/console.h"
#include "frame/stop.h"

namespace easter {

namespace {

constexpr std::size_t max_reply_length = 255;

// One position back on the screen; from column 1 to the last column of the row above.
void move_back(ConsoleState& console) {
  if (console.column > 1) {
    --console.column;
  } else if (console.row > 1) {
    --console.row;
    console.column = console.width;
  }
}

KeyPress next_key(ConsoleState& console, bool echo, const CallSite& where) {
  if (echo) screen_show_cursor(console, CursorShape::underline);
  const KeyRead read = read_key(console);
  if (echo) screen_hide_cursor(console);
  if (read.status == KeyStatus::end_of_input) raise_error(error::input_past_end_of_file, where);
  if (read.status == KeyStatus::device_error) {
    raise_error(device_error_code(read.error_number), where);
  }
  return read.key;
}

}  // namespace

std::string edit_reply_line(ConsoleState& console, const CallSite& where) {
  const bool echo = has_screen(console);
  std::string text;
  if (echo && console.column == console.width + 1) {
    screen_write_char(console, ' ');
    move_back(console);
  }
  for (;;) {
    const KeyPress key = next_key(console, echo, where);
    if (key.kind == KeyKind::break_key || (key.kind == KeyKind::character && key.code == 3)) {
      raise_break();
    }
    if (key.kind != KeyKind::character) continue;
    if (key.code == 13) break;
    if (key.code == 8) {
      if (text.empty()) continue;
      text.pop_back();
      if (echo) {
        move_back(console);
        screen_write_char(console, ' ');
        move_back(console);
      }
    } else if (key.code >= 32) {
      if (text.size() == max_reply_length) {
        beep(console);
        continue;
      }
      text.push_back(static_cast<char>(key.code));
      if (echo) screen_write_char(console, key.code);
    }
  }
  if (!console.output_is_console) {
    for (const char c : text) write_char(console, static_cast<std::uint8_t>(c));
  }
  return text;
}

void show_key_line(ConsoleState& console) { console.key_line_shown = true; }

void hide_key_line(ConsoleState& console) { console.key_line_shown = false; }

}  // namespace easter
