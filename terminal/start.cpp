// The start's questions, the answers, and the undo they imply.
#include "terminal/start.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "screen/sequences.h"
#include "terminal/tty.h"

namespace easter {

namespace {

using namespace sequence;

// The inverse of a mode's change: the mode as the terminal said it was, else `fallback`.
std::string_view mode_inverse(ModeFound found, std::string_view set, std::string_view reset,
                              std::string_view fallback) {
  if (found == ModeFound::set) return set;
  return found == ModeFound::reset ? reset : fallback;
}

// The cursor's inverse: the style DECRQSS gave (the Linux console has its own shapes and
// is not asked), else the terminal's own default style where it is known, else the user's
// default; then the visibility found, else shown.
std::string cursor_inverse(const TerminalFound& found) {
  const int style =
      found.modes.cursor_style >= 0 ? found.modes.cursor_style : found.unanswered_cursor_style;
  std::string undo =
      style >= 0 && !found.linux_console
          ? decscusr(static_cast<unsigned>(style))
          : std::string(cursor_shape(found.linux_console, CursorShape::terminal_default));
  undo += mode_inverse(found.modes.cursor_visible, dectcem_show, dectcem_hide, dectcem_show);
  return undo;
}

// The longest inverse a slot may get from the answers, DECSCUSR 255 and DECTCEM, fits.
static_assert(decscusr_longest.size() + dectcem_show.size() <= tty::max_undo_bytes);

// Keypad transmit mode's inverse: both of its modes as the terminal answered them, else the
// terminal's own rmkx.
std::string keypad_inverse(const TerminalFound& found) {
  const ModesFound& m = found.modes;
  const auto known = [](ModeFound mode) {
    return mode == ModeFound::set || mode == ModeFound::reset;
  };
  if (!known(m.cursor_keys) || !known(m.keypad)) {
    return found.keypad.leave;
  }
  std::string undo(m.cursor_keys == ModeFound::set ? decckm_set : decckm_reset);
  undo += m.keypad == ModeFound::set ? deckpam : deckpnm;
  return undo;
}

bool starts_with_name(std::string_view type, std::string_view name) {
  return type.substr(0, name.size()) == name &&
         (type.size() == name.size() || type[name.size()] == '-');
}

// What the terminal does to its rows at a new width, as its type and the variables it sets
// tell. A host with a screen of its own (GNU screen, Vim's, Neovim's and Emacs's terminals,
// dvtm) passes on the variables of the terminal it runs in, and is not known; nor is a
// terminal behind ssh, which passes on only its type.
RowsAtNewWidth rows_by_type(std::string_view type, bool under_tmux) {
  const auto set = [](const char* name) { return std::getenv(name) != nullptr; };
  if (under_tmux && (starts_with_name(type, "tmux") || starts_with_name(type, "screen"))) {
    return RowsAtNewWidth::reflowed;
  }
  if (set("STY") || set("VIM_TERMINAL") || set("NVIM") || set("INSIDE_EMACS") || set("DVTM")) {
    return RowsAtNewWidth::unknown;
  }
  for (const std::string_view name : {"st", "rxvt", "mlterm", "Eterm"}) {
    if (starts_with_name(type, name)) return RowsAtNewWidth::cut;
  }
  for (const std::string_view name : {"xterm-kitty", "foot", "alacritty", "konsole"}) {
    if (starts_with_name(type, name)) return RowsAtNewWidth::reflowed;
  }
  if (!starts_with_name(type, "xterm")) return RowsAtNewWidth::unknown;
  if (set("VTE_VERSION") || set("KONSOLE_VERSION") || set("KITTY_WINDOW_ID") ||
      set("ALACRITTY_WINDOW_ID")) {
    return RowsAtNewWidth::reflowed;
  }
  // The terminals of editors and of other systems that name themselves here (VS Code's is
  // xterm.js).
  const char* program = std::getenv("TERM_PROGRAM");
  for (const std::string_view name : {"vscode", "iTerm.app", "Apple_Terminal", "WezTerm"}) {
    if (program != nullptr && name == program) return RowsAtNewWidth::reflowed;
  }
  return set("XTERM_VERSION") ? RowsAtNewWidth::cut : RowsAtNewWidth::unknown;
}

// The same as the answer to XTVERSION tells it.
RowsAtNewWidth rows_by_version(std::string_view version, RowsAtNewWidth by_type) {
  if (version.starts_with("XTerm(")) return RowsAtNewWidth::cut;
  for (const std::string_view name : {"kitty(", "foot(", "Konsole", "tmux "}) {
    if (version.starts_with(name)) return RowsAtNewWidth::reflowed;
  }
  return by_type;
}

}  // namespace

TerminalFound found_by_type(const char* term, bool keys_from_terminal) {
  TerminalFound found;
  found.keys_from_terminal = keys_from_terminal;
  found.under_tmux = std::getenv("TMUX") != nullptr;
  found.linux_console = std::strcmp(term, "linux") == 0;
  // Keypad transmit mode when standard input is the terminal: its editing keys then send
  // the standard sequences (st's Ins, Del and Ctrl-End do only then).
  if (keys_from_terminal) found.keypad = keypad_strings(term);
  // urxvt answers no DECRQSS, and takes DECSCUSR 0 as a blinking block; its own cursor,
  // unless the user set cursorBlink, is a steady block.
  if (std::strncmp(term, "rxvt", 4) == 0) found.unanswered_cursor_style = 2;
  // kitty answers DECRQSS with a block whatever its shape, and with DECSCUSR 0 after a
  // DECSCUSR 1: DECSCUSR 0 gives it back its configured shape.
  if (std::strcmp(term, "xterm-kitty") == 0) found.asks_cursor_style = false;
  // st sends no answer to the status request, but answers DA1.
  found.status_by_attributes = std::strcmp(term, "st") == 0 || std::strncmp(term, "st-", 3) == 0;
  // The Linux console has no DECRQSS: ESC P sets its palette there.
  if (found.linux_console) found.asks_cursor_style = false;
  found.rows_at_new_width = rows_by_type(term, found.under_tmux);
  return found;
}

std::string start_questions(const TerminalFound& found) {
  std::string questions;
  for (const unsigned mode : {mode_autowrap, mode_cursor_visible, mode_meta_sends_escape}) {
    questions += decrqm(mode);
  }
  if (!found.keypad.enter.empty()) {
    questions += decrqm(mode_cursor_keys);
    questions += decrqm(mode_keypad);
  }
  return questions;
}

void ask_terminal(TerminalFound& found, Screen& screen, Keyboard& keyboard) {
  screen.status_by_attributes = found.status_by_attributes;
  if (keyboard.fd < 0) return;
  screen_write_raw(screen, start_questions(found));
  screen_request_cursor_position(screen);
  found.reports_cursor =
      keyboard_cursor_report(keyboard, cursor_report_deadline_ms, found.row, found.column);
  if (keyboard.modes.answered && !found.linux_console &&
      (found.asks_cursor_style || found.keys_from_terminal)) {
    std::string more;
    if (found.asks_cursor_style) more += decrqss_cursor_style;
    if (found.keys_from_terminal) {
      more += kitty_keyboard_query;
      more += xtversion;
      more += modify_other_keys_query;
    }
    screen_write_raw(screen, more);
    screen_request_status(screen);
    keyboard_await_answers(keyboard, cursor_report_deadline_ms);
  }
  found.modes = keyboard.modes;
  // kitty under another TERM, told by its version: its style answer is not its shape.
  if (found.modes.version_seen && text_of(found.modes.version).starts_with("kitty(")) {
    found.modes.cursor_style = -1;
  }
  if (found.modes.version_seen) {
    found.rows_at_new_width =
        rows_by_version(text_of(found.modes.version), found.rows_at_new_width);
  }
}

KeyProtocol key_protocol(const TerminalFound& found) {
  const ModesFound& m = found.modes;
  if (!found.keys_from_terminal || found.linux_console) return KeyProtocol::legacy;
  if (m.kitty_keyboard_seen) return KeyProtocol::kitty;
  const bool xterm = m.version_seen && text_of(m.version).starts_with("XTerm(");
  if (m.modify_other_keys_seen || xterm || found.under_tmux) {
    return KeyProtocol::modify_other_keys;
  }
  return KeyProtocol::legacy;
}

bool decodes_modify_other_keys(const TerminalFound& found) {
  return key_protocol(found) == KeyProtocol::modify_other_keys && !found.under_tmux;
}

void register_run_undo(const TerminalFound& found, Screen& screen) {
  const ModesFound& m = found.modes;
  tty::register_undo(mode_inverse(m.autowrap, decawm_on, decawm_off, decawm_on));
  // A mode the terminal said it does not know is left alone (kitty has no 1036, and logs
  // every set and reset of it).
  if (m.meta_sends_escape != ModeFound::not_recognized) {
    tty::register_undo(
        mode_inverse(m.meta_sends_escape, meta_sends_esc, meta_default, meta_default));
    screen.run_modes = meta_sends_esc;
  }
  if (!found.keypad.enter.empty()) {
    screen.run_modes += found.keypad.enter;
    tty::register_undo(keypad_inverse(found));
  }
  // The keyboard protocol that tells every PC key apart: pushed or set with the run's modes
  // (again after a continue), popped or put back as found at every end.
  switch (key_protocol(found)) {
    case KeyProtocol::kitty:
      screen.run_modes += kitty_keyboard_push;
      tty::register_undo(kitty_keyboard_pop);
      break;
    case KeyProtocol::modify_other_keys:
      screen.run_modes += modify_other_keys_on;
      tty::register_undo(m.modify_other_keys >= 0
                             ? csi_modify_other_keys(static_cast<unsigned>(m.modify_other_keys))
                             : std::string(modify_other_keys_default));
      break;
    case KeyProtocol::legacy:
      break;
  }
  screen.undo.update = tty::update_undo;
  screen.undo.row_open = tty::set_row_open;
  screen.undo.region_slot = tty::register_undo({});
  tty::register_undo(cursor_inverse(found));
  screen.undo.key_line_slot = tty::register_undo({});
  screen.cursor_visible_as_found = m.cursor_visible != ModeFound::reset;
}

}  // namespace easter
