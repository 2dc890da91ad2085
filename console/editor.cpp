// The reply line editor's loop: the type-ahead group, the wait for a key with the cursor
// shown, and the ends of a reply (Enter, the end of a redirected standard input).
#include "console/editor.h"

#include <algorithm>
#include <string>

#include "console/editor_screen.h"

namespace easter {

namespace {

bool key_waiting(const ConsoleState& console) {
  return console.devices.key_waiting(console.devices.self);
}

// The cursor shape tells the mode: an underline while typing overwrites, a block over the
// lower half of the cell while it inserts.
CursorShape cursor_shape(const ReplyLine& line) {
  return line.insert_mode ? CursorShape::block : CursorShape::underline;
}

// The cursor is shown only while the editor waits for a key.
KeyRead read_key_with_cursor(ConsoleState& console, const ReplyLine& line,
                             const EditorState& editor) {
  if (editor.screen.shown) show_visible_cursor(console, cursor_shape(line));
  const KeyRead read = read_key(console);
  if (editor.screen.shown) hide_visible_cursor(console);
  return read;
}

// A reply that the terminal's line discipline edited arrives finished: its characters are
// the reply as typed, up to the line's end (CR, or LF where ICRNL made Enter into it). Past
// 255 characters the rest is dropped with one beep. Standard output gets the line as Enter
// gives it to a redirected one, unless the terminal there has echoed it already.
void take_edited_line(ConsoleState& console, ReplyText& text, const CallSite& where) {
  const ReadingFor reply(console, ReadKind::reply_line);
  bool refused = false;
  for (;;) {
    const KeyRead read = read_key(console);
    if (read.status == KeyStatus::end_of_input) raise_error(error::input_past_end_of_file, where);
    if (read.status == KeyStatus::screen_changed) continue;  // the terminal's own line stays
    if (read.status != KeyStatus::key) raise_error(device_error_code(read.error_number), where);
    if (read.key.kind == KeyKind::break_key) raise_break();
    if (read.key.kind != KeyKind::character) continue;
    if (read.key.code == '\r' || read.key.code == '\n') break;
    if (text.size() < max_reply_length) {
      text.push_back(static_cast<char>(read.key.code));
    } else {
      refused = true;
    }
  }
  if (refused) beep(console);
  if (!console.reply_echoed) {
    write_chars(console, text);
  }
}

// The reply starts at the cursor, behind the open line; on a terminal shared with standard
// output's reader, in the column where the reader leaves the cursor (its rows wrapped at
// the screen's width).
void place_reply(ConsoleState& console, EditorState& editor) {
  if (console.shared_with_output) {
    console.column = static_cast<std::uint8_t>((console.out_column - 1u) % console.width + 1u);
  }
  if (editor.screen.shown && console.column > console.width) {
    reply_put(console, editor.screen, ' ');
    console.column = 1;
  }
  editor.screen.start_row = console.row;
  editor.screen.start_column = console.column;
}

}  // namespace

EditorState start_reply_editor(ConsoleState& console) {
  EditorState editor;
  editor.screen.shown = has_screen(console);
  place_reply(console, editor);
  return editor;
}

void enter_group_if_idle(ConsoleState& console, ReplyLine& line, EditorState& editor) {
  if (console.input_is_console && !key_waiting(console)) enter_group(console, line, editor);
}

// Insert mode refuses when the whole line would pass the limit; overwrite mode only when the
// group would run past it from the cursor, so typing over the line is always possible.
void enter_group(ConsoleState& console, ReplyLine& line, EditorState& editor) {
  if (editor.group.empty()) return;
  const std::string_view group = editor.group;
  const std::size_t at = line.cursor;
  const std::size_t old_length = line.text.size();
  const std::size_t reach = line.insert_mode ? old_length + group.size() : at + group.size();
  if (reach > max_reply_length) {
    editor.group.clear();
    beep(console);
    return;
  }
  if (line.insert_mode) {
    line.text.insert(at, group);
  } else {
    line.text.replace(at, std::min(group.size(), old_length - at), group);
  }
  const std::size_t count = group.size();
  editor.group.clear();  // only now: `group` reads its characters
  line.cursor = at + count;
  if (line.insert_mode) {
    show_move(console, editor.screen, line, at, old_length, static_cast<int>(count));
  } else {
    show_change(console, editor.screen, line, at, old_length);
  }
}

namespace {

// A read that brought no key press. A change of the screen: the console has shown the prompt
// again; the whole reply follows it, the cursor at its place in the reply. The end of the
// input, or a read that fails, ends the reply: the cursor goes to the end of the text first,
// as End takes it there, so that the report follows the whole line; the characters of a
// group still waiting are lost.
KeyOutcome take_no_key(ConsoleState& console, ReplyLine& line, EditorState& editor,
                       const KeyRead& read, const CallSite& where) {
  if (read.status == KeyStatus::screen_changed) {
    place_reply(console, editor);
    show_change(console, editor.screen, line, 0, 0);
    return KeyOutcome::go_on;
  }
  line.cursor = line.text.size();
  show_cursor_at(console, editor.screen, line);
  if (read.status == KeyStatus::end_of_input) raise_error(error::input_past_end_of_file, where);
  raise_error(device_error_code(read.error_number), where);
}

}  // namespace

KeyOutcome edit_next_key(ConsoleState& console, ReplyLine& line, EditorState& editor,
                         const CallSite& where) {
  const KeyRead read = read_key_with_cursor(console, line, editor);
  if (read.status == KeyStatus::key) return apply_key(console, line, editor, read.key);
  return take_no_key(console, line, editor, read, where);
}

void edit_reply_line(ConsoleState& console, ReplyLine& line, const CallSite& where) {
  if (console.reply_edited_by_terminal) {
    take_edited_line(console, line.text, where);
    return;
  }
  EditorState editor = start_reply_editor(console);
  do {
    enter_group_if_idle(console, line, editor);
  } while (edit_next_key(console, line, editor, where) != KeyOutcome::accept);
}

std::string edit_reply_line(ConsoleState& console, const CallSite& where) {
  ReplyLine line;
  edit_reply_line(console, line, where);
  return std::string(line.text.view());
}

}  // namespace easter
