// The key table of the reply line editor: what each key press does to the line, and what it
// does to the insert mode before it acts.
#include <array>

#include "console/editor.h"
#include "console/editor_screen.h"

namespace easter {

namespace {

struct Editing {
  ConsoleState& console;
  ReplyLine& line;
  EditorState& editor;
};

using KeyAction = KeyOutcome (*)(Editing&, KeyPress);

// off: insert_mode is set to false before the key acts; toggled: the key switches it;
// kept: the key leaves it as it is.
enum class InsertRule : std::uint8_t { off, toggled, kept };

struct KeyBinding {
  KeyKind kind;
  std::uint8_t first;  // a range of codes of that kind
  std::uint8_t last;
  KeyAction act;
  InsertRule insert;
};

bool is_word_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

void show_change(Editing& e, std::size_t from, std::size_t old_length) {
  show_change(e.console, e.editor.screen, e.line, from, old_length);
}

void move_cursor(Editing& e, std::size_t position) {
  e.line.cursor = position;
  show_cursor_at(e.console, e.editor.screen, e.line);
}

// On a terminal shared with standard output's reader, which writes behind the reply next:
// the terminal's cursor goes where the console's now stands, at the reply's end.
void leave_cursor_for_reader(Editing& e) {
  if (e.console.shared_with_output) hide_visible_cursor(e.console);
}

// --- The actions -------------------------------------------------------------------------

// A character goes into the type-ahead group; a full group is entered first.
KeyOutcome type_character(Editing& e, KeyPress key) {
  if (e.editor.group.size() == type_ahead_size) enter_group(e.console, e.line, e.editor);
  e.editor.group.push_back(static_cast<char>(key.code));
  return KeyOutcome::go_on;
}

// Enter inside a reply that runs over several rows: the cursor goes to the end of the reply
// and stays there, so the line end that read_reply writes next starts behind the reply's
// last row and later output never covers part of the reply.
KeyOutcome accept_line(Editing& e, KeyPress) {
  move_cursor(e, e.line.text.size());
  leave_cursor_for_reader(e);
  // Standard output gets the line only now that Enter accepted it: once, as a whole.
  if (!e.console.output_is_console) {
    write_chars(e.console, e.line.text);
  }
  return KeyOutcome::accept;
}

// At position 0 Backspace deletes the character under the cursor instead.
KeyOutcome backspace(Editing& e, KeyPress) {
  const std::size_t old_length = e.line.text.size();
  if (old_length == 0) return KeyOutcome::go_on;
  const std::size_t at = e.line.cursor > 0 ? e.line.cursor - 1 : 0;
  e.line.text.erase(at, 1);
  e.line.cursor = at;
  show_move(e.console, e.editor.screen, e.line, at, old_length, -1);
  return KeyOutcome::go_on;
}

KeyOutcome delete_character(Editing& e, KeyPress) {
  const std::size_t old_length = e.line.text.size();
  if (e.line.cursor == old_length) return KeyOutcome::go_on;
  e.line.text.erase(e.line.cursor, 1);
  show_move(e.console, e.editor.screen, e.line, e.line.cursor, old_length, -1);
  return KeyOutcome::go_on;
}

KeyOutcome delete_to_end(Editing& e, KeyPress) {
  const std::size_t old_length = e.line.text.size();
  e.line.text.resize(e.line.cursor);
  show_change(e, e.line.cursor, old_length);
  return KeyOutcome::go_on;
}

// Esc: the line is erased and the screen cleared back to behind the prompt's "? ".
KeyOutcome erase_line(Editing& e, KeyPress) {
  const std::size_t old_length = e.line.text.size();
  e.line.text.clear();
  e.line.cursor = 0;
  show_change(e, 0, old_length);
  return KeyOutcome::go_on;
}

KeyOutcome cursor_left(Editing& e, KeyPress) {
  if (e.line.cursor > 0) move_cursor(e, e.line.cursor - 1);
  return KeyOutcome::go_on;
}

// At the end of the text Right types a blank, as the space bar would.
KeyOutcome cursor_right(Editing& e, KeyPress) {
  if (e.line.cursor < e.line.text.size()) {
    move_cursor(e, e.line.cursor + 1);
  } else {
    e.editor.group.push_back(' ');
  }
  return KeyOutcome::go_on;
}

// Left over separators, then over the word: onto the word's first character.
KeyOutcome word_left(Editing& e, KeyPress) {
  const std::string_view text = e.line.text;
  std::size_t p = e.line.cursor;
  while (p > 0 && !is_word_character(text[p - 1])) --p;
  while (p > 0 && is_word_character(text[p - 1])) --p;
  move_cursor(e, p);
  return KeyOutcome::go_on;
}

// Right over the word, then over separators: onto the next word's first character.
KeyOutcome word_right(Editing& e, KeyPress) {
  const std::string_view text = e.line.text;
  std::size_t p = e.line.cursor;
  while (p < text.size() && is_word_character(text[p])) ++p;
  while (p < text.size() && !is_word_character(text[p])) ++p;
  move_cursor(e, p);
  return KeyOutcome::go_on;
}

KeyOutcome cursor_home(Editing& e, KeyPress) {
  move_cursor(e, 0);
  return KeyOutcome::go_on;
}

KeyOutcome cursor_end(Editing& e, KeyPress) {
  move_cursor(e, e.line.text.size());
  return KeyOutcome::go_on;
}

// Blanks up to the next multiple of 8 counted from the start of the text, as one group.
KeyOutcome tab(Editing& e, KeyPress) {
  e.editor.group.assign(8 - e.line.cursor % 8, ' ');
  enter_group(e.console, e.line, e.editor);
  return KeyOutcome::go_on;
}

KeyOutcome toggle_key_line(Editing& e, KeyPress) {
  if (e.console.key_line_shown) {
    hide_key_line(e.console);
  } else {
    show_key_line(e.console);
  }
  return KeyOutcome::go_on;
}

// The break report is written behind the whole typed text.
KeyOutcome break_reply(Editing& e, KeyPress) {
  move_cursor(e, e.line.text.size());
  leave_cursor_for_reader(e);
  raise_break();
}

KeyOutcome sound_bell(Editing& e, KeyPress) {
  beep(e.console);
  return KeyOutcome::go_on;
}

// Also Ins: its whole work, switching insert_mode, is its insert rule.
KeyOutcome do_nothing(Editing&, KeyPress) { return KeyOutcome::go_on; }

// --- The table ----------------------------------------------------------------------------
// The first binding that holds a key press decides. Character keys not named here are typed
// into the line (code 0, which only a redirected standard input delivers, among them); every
// other extended key is ignored without a beep.
// C: a character key, by its character code; X: an extended key, by its extended key code.
constexpr auto C = KeyKind::character;
constexpr auto X = KeyKind::extended;
constexpr auto off = InsertRule::off;
constexpr auto kept = InsertRule::kept;

constexpr KeyBinding key_table[] = {
    {C, 13, 13, accept_line, off},  // Enter, Ctrl-M
    {C, 8, 8, backspace, kept},     // Backspace, Ctrl-H
    {X, pc_key::del, pc_key::del, delete_character, kept},
    {X, pc_key::left, pc_key::left, cursor_left, off},
    {C, 29, 29, cursor_left, off},  // Ctrl-]
    {X, pc_key::right, pc_key::right, cursor_right, off},
    {C, 28, 28, cursor_right, off},  // Ctrl-backslash
    {X, pc_key::ctrl_left, pc_key::ctrl_left, word_left, off},
    {C, 2, 2, word_left, off},  // Ctrl-B
    {X, pc_key::ctrl_right, pc_key::ctrl_right, word_right, off},
    {C, 6, 6, word_right, off},  // Ctrl-F
    {X, pc_key::home, pc_key::home, cursor_home, off},
    {C, 11, 11, cursor_home, off},  // Ctrl-K
    {X, pc_key::end, pc_key::end, cursor_end, off},
    {C, 14, 14, cursor_end, off},  // Ctrl-N
    {X, pc_key::ctrl_end, pc_key::ctrl_end, delete_to_end, off},
    {C, 5, 5, delete_to_end, off},  // Ctrl-E
    {C, 27, 27, erase_line, off},   // Esc
    {C, 21, 21, erase_line, off},   // Ctrl-U
    {C, 9, 9, tab, kept},           // Tab, Ctrl-I
    {X, pc_key::insert, pc_key::insert, do_nothing, InsertRule::toggled},
    {C, 18, 18, do_nothing, InsertRule::toggled},    // Ctrl-R
    {C, 20, 20, toggle_key_line, kept},              // Ctrl-T
    {C, 3, 3, break_reply, off},                     // Ctrl-C
    {KeyKind::break_key, 0, 255, break_reply, off},  // Ctrl-Break
    {C, 10, 10, do_nothing, off},                    // Ctrl-J, Ctrl-Enter
    {X, pc_key::f1, pc_key::f10, do_nothing, kept},
    {X, pc_key::f11, pc_key::f12, do_nothing, kept},
    {C, 7, 7, sound_bell, kept},    // Ctrl-G
    {C, 12, 12, sound_bell, kept},  // Ctrl-L
    {C, 30, 31, sound_bell, kept},  // Ctrl-^, Ctrl-_
    {X, pc_key::ctrl_2, pc_key::ctrl_2, sound_bell, kept},
    {X, pc_key::shift_tab, pc_key::shift_tab, sound_bell, kept},
    {X, pc_key::alt_q, pc_key::alt_p, sound_bell, kept},
    {X, pc_key::alt_a, pc_key::alt_l, sound_bell, kept},
    {X, pc_key::alt_z, pc_key::alt_m, sound_bell, kept},
    {X, pc_key::up, pc_key::page_up, sound_bell, kept},
    {X, pc_key::down, pc_key::page_down, sound_bell, kept},
    {X, pc_key::shift_f1, pc_key::alt_f10, sound_bell, kept},  // Shift-, Ctrl-, Alt-F1 .. F10
    {X, pc_key::ctrl_prtsc, pc_key::ctrl_prtsc, sound_bell, kept},
    {X, pc_key::ctrl_page_down, pc_key::ctrl_home, sound_bell, kept},
    {X, pc_key::alt_1, pc_key::ctrl_page_up, sound_bell, kept},  // Alt-1 .. Alt-equals, Ctrl-PgUp
    {X, pc_key::shift_f11, pc_key::alt_f12, sound_bell, kept},   // Shift-, Ctrl-, Alt-F11, F12
    {C, 0, 255, type_character, kept},                           // every other character key
    {X, 0, 255, do_nothing, kept},                               // every other extended key
};

// The table looked up directly: for each kind and code, the index of the first binding that
// holds it, worked out once at compile time from the table above.
constexpr std::size_t kinds = 3;  // character, extended, break
using BindingIndex = std::array<std::array<std::uint8_t, 256>, kinds>;
constexpr BindingIndex binding_index = [] {
  static_assert(std::size(key_table) < 256);
  BindingIndex index{};
  for (std::size_t kind = 0; kind < kinds; ++kind) {
    for (std::size_t code = 0; code < 256; ++code) {
      std::size_t row = 0;
      while (row + 1 < std::size(key_table) &&
             !(static_cast<std::size_t>(key_table[row].kind) == kind &&
               code >= key_table[row].first && code <= key_table[row].last)) {
        ++row;
      }
      index[kind][code] = static_cast<std::uint8_t>(row);
    }
  }
  return index;
}();

const KeyBinding& binding_of(KeyPress key) {
  return key_table[binding_index[static_cast<std::size_t>(key.kind)][key.code]];
}

// Every key press but a character that joins a group with room.
KeyOutcome act_on(ConsoleState& console, ReplyLine& line, EditorState& editor, KeyPress key,
                  const KeyBinding& binding) {
  Editing e{console, line, editor};
  if (binding.act == type_character) return type_character(e, key);
  enter_group(console, line, editor);
  if (binding.insert == InsertRule::off) line.insert_mode = false;
  if (binding.insert == InsertRule::toggled) line.insert_mode = !line.insert_mode;
  return binding.act(e, key);
}

}  // namespace

// A typed character joins the group; every other key press enters the group first, under
// the insert mode it was typed in, and only then changes the mode and acts.
KeyOutcome apply_key(ConsoleState& console, ReplyLine& line, EditorState& editor, KeyPress key) {
  const KeyBinding& binding = binding_of(key);
  if (binding.act == type_character && editor.group.size() < type_ahead_size) {
    editor.group.push_back(static_cast<char>(key.code));
    return KeyOutcome::go_on;
  }
  return act_on(console, line, editor, key, binding);
}

}  // namespace easter
