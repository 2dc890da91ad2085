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

// The terminal type `term` is `name`, or a variant of it (`name`-something).
bool is_type(std::string_view term, std::string_view name) {
  return term.substr(0, name.size()) == name &&
         (term.size() == name.size() || term[name.size()] == '-');
}

bool set(const char* variable) { return std::getenv(variable) != nullptr; }

// What the terminal is. A multiplexer's type wins over the variables, which its panes
// inherit from the terminal it runs in; among the xterm types a variable that only one
// terminal sets tells which one it is.
TerminalKind kind_of(std::string_view term) {
  if (is_type(term, "linux")) return TerminalKind::linux_console;
  if (is_type(term, "dvtm")) return TerminalKind::dvtm;
  if (is_type(term, "tmux")) return TerminalKind::tmux;
  // GNU screen sets STY; tmux calls itself screen too where its terminfo entry is missing.
  if (is_type(term, "screen"))
    return set("TMUX") && !set("STY") ? TerminalKind::tmux : TerminalKind::screen;
  if (set("INSIDE_EMACS") || is_type(term, "eterm")) return TerminalKind::plain;
  if (is_type(term, "xterm")) {
    if (set("ZUTTY_VERSION")) return TerminalKind::zutty;
    if (set("KONSOLE_VERSION") || set("ALACRITTY_WINDOW_ID") || set("ALACRITTY_SOCKET")) {
      return TerminalKind::plain;
    }
    if (term == "xterm-kitty" || set("KITTY_WINDOW_ID")) return TerminalKind::kitty;
    return TerminalKind::xterm_like;
  }
  for (const std::string_view name : {"vte", "gnome", "foot", "mlterm"}) {
    if (is_type(term, name)) return TerminalKind::xterm_like;
  }
  return TerminalKind::plain;
}

// What the terminal does to its rows at a new width, as its kind, type and variables tell.
// A host with a screen of its own (GNU screen, dvtm, Vim's, Neovim's and Emacs's terminals)
// passes on the variables of the terminal it runs in, and is not known; nor is a terminal
// behind ssh, which passes on only its type. VS Code's terminal (xterm.js) and the like
// name themselves in TERM_PROGRAM.
RowsAtNewWidth rows_by_type(std::string_view term, TerminalKind kind) {
  if (kind == TerminalKind::tmux) return RowsAtNewWidth::reflowed;
  if (kind == TerminalKind::screen || kind == TerminalKind::dvtm || set("VIM_TERMINAL") ||
      set("NVIM") || set("INSIDE_EMACS")) {
    return RowsAtNewWidth::unknown;
  }
  for (const std::string_view name : {"st", "rxvt", "mlterm", "Eterm"}) {
    if (is_type(term, name)) return RowsAtNewWidth::cut;
  }
  if (kind == TerminalKind::kitty || is_type(term, "foot") || is_type(term, "alacritty") ||
      is_type(term, "konsole") || is_type(term, "vte") || is_type(term, "gnome")) {
    return RowsAtNewWidth::reflowed;
  }
  if (!is_type(term, "xterm")) return RowsAtNewWidth::unknown;
  // Under TMUX an xterm type is most often tmux's own (its default-terminal); a terminal
  // started inside tmux tells its own version where it is asked.
  if (set("TMUX") || set("VTE_VERSION") || set("KONSOLE_VERSION") || set("ALACRITTY_WINDOW_ID")) {
    return RowsAtNewWidth::reflowed;
  }
  const char* program = std::getenv("TERM_PROGRAM");
  for (const std::string_view name : {"vscode", "iTerm.app", "Apple_Terminal", "WezTerm"}) {
    if (program != nullptr && name == program) return RowsAtNewWidth::reflowed;
  }
  if (set("ZUTTY_VERSION") || set("XTERM_VERSION")) return RowsAtNewWidth::cut;
  return RowsAtNewWidth::unknown;
}

// The same as the answer to XTVERSION tells it, where it came.
RowsAtNewWidth rows_by_version(const ModesFound& m, RowsAtNewWidth by_type) {
  if (!m.version_seen) return by_type;
  const std::string_view version = text_of(m.version);
  if (version.starts_with("XTerm(")) return RowsAtNewWidth::cut;
  for (const std::string_view name : {"kitty(", "foot(", "Konsole", "tmux "}) {
    if (version.starts_with(name)) return RowsAtNewWidth::reflowed;
  }
  return by_type;
}

// The kinds asked the control strings (DECRQSS, XTVERSION) and the key protocols' queries.
bool takes_control_strings(TerminalKind kind) {
  return kind == TerminalKind::xterm_like || kind == TerminalKind::kitty;
}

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
  const bool linux_console = found.kind == TerminalKind::linux_console;
  const int style =
      found.modes.cursor_style >= 0 ? found.modes.cursor_style : found.unanswered_cursor_style;
  std::string undo = style >= 0 && !linux_console
                         ? decscusr(static_cast<unsigned>(style))
                         : std::string(cursor_shape(linux_console, CursorShape::terminal_default));
  undo += mode_inverse(found.modes.cursor_visible, dectcem_show, dectcem_hide, dectcem_show);
  return undo;
}

// The longest inverse a slot may get from the answers, DECSCUSR 255 and DECTCEM, fits.
static_assert(decscusr_longest.size() + dectcem_show.size() <= tty::max_undo_bytes);

bool holds(const std::string& s, std::string_view part) {
  return s.find(part) != std::string::npos;
}

// Keypad transmit mode's inverse: each mode its enter string sets (DECCKM, DECKPAM) as the
// terminal answered it, else the terminal's own rmkx (without DECKPNM where DECKPAM is
// not set).
std::string keypad_inverse(const TerminalFound& found) {
  const ModesFound& m = found.modes;
  const auto known = [](ModeFound mode) {
    return mode == ModeFound::set || mode == ModeFound::reset;
  };
  const bool cursor_keys = holds(found.keypad.enter, decckm_set);
  const bool keypad = holds(found.keypad.enter, deckpam);
  if ((cursor_keys && !known(m.cursor_keys)) || (keypad && !known(m.keypad)) ||
      (!cursor_keys && !keypad)) {
    return found.keypad.leave;
  }
  std::string undo;
  if (cursor_keys) undo += m.cursor_keys == ModeFound::set ? decckm_set : decckm_reset;
  if (keypad) undo += m.keypad == ModeFound::set ? deckpam : deckpnm;
  return undo;
}

// The terminal said what it is (XTVERSION), which wins over its type.
bool version_says(const ModesFound& m, std::string_view name) {
  return m.version_seen && text_of(m.version).starts_with(name);
}

// The cells `count` on from (row, column) as spaces, row by row.
std::string wipe(std::uint8_t row, std::uint8_t column, unsigned count, std::uint8_t width) {
  std::string out;
  while (count > 0 && row != 0) {
    const unsigned here = width - column + 1u < count ? width - column + 1u : count;
    out += cup(row, column);
    out.append(here, wipe_blank);
    count -= here;
    column = 1;
    row = static_cast<std::uint8_t>(row + 1);
  }
  return out;
}

}  // namespace

TerminalFound found_by_type(const char* term, bool keys_from_terminal) {
  TerminalFound found;
  found.keys_from_terminal = keys_from_terminal;
  found.kind = kind_of(term);
  found.tmux_variable = set("TMUX");
  found.rows_at_new_width = rows_by_type(term, found.kind);
  // Keypad transmit mode when standard input is the terminal: its editing keys then send
  // the standard sequences (st's Ins, Del and Ctrl-End do only then, and only under
  // DECKPAM; elsewhere DECKPAM would turn the keypad's editing keys into digits).
  if (keys_from_terminal) {
    found.keypad = keypad_strings(term);
    // zutty sends digits for its keypad's editing keys without it, and under it the codes
    // that keypad_edits reads as those keys.
    if (!is_type(term, "st") && found.kind != TerminalKind::zutty) {
      found.keypad = cursor_keys_only(found.keypad);
    }
  }
  // urxvt answers no DECRQSS, and takes DECSCUSR 0 as a blinking block; its own cursor,
  // unless the user set cursorBlink, is a steady block.
  if (std::strncmp(term, "rxvt", 4) == 0) found.unanswered_cursor_style = 2;
  return found;
}

std::string start_questions(const TerminalFound& found) {
  std::string questions;
  if (found.kind != TerminalKind::zutty) {
    for (const unsigned mode : {mode_autowrap, mode_cursor_visible, mode_meta_sends_escape}) {
      questions += decrqm(mode);
    }
    if (holds(found.keypad.enter, decckm_set)) questions += decrqm(mode_cursor_keys);
    if (holds(found.keypad.enter, deckpam)) questions += decrqm(mode_keypad);
  }
  if (!takes_control_strings(found.kind)) return questions;
  questions += decrqss_cursor_style;
  questions += decrqss_region;
  questions += xtversion;
  if (found.kind == TerminalKind::xterm_like) questions += da1;  // tells pterm
  if (found.keys_from_terminal) {
    questions += kitty_keyboard_query;
    if (found.kind != TerminalKind::kitty) questions += modify_other_keys_query;
  }
  return questions;
}

StartPlace start_place(const RoundReports& reports, std::uint8_t width, std::uint8_t height,
                       std::size_t asked) {
  StartPlace place;
  if (reports.seen == 0) return place;
  place.row = reports.first.row;
  place.column = reports.first.column;
  if (reports.seen == 1 || reports.first == reports.last) return place;
  const auto at = [width](const CursorReport& r) {
    return static_cast<long>(r.row - 1) * width + (r.column - 1);
  };
  long printed = at(reports.last) - at(reports.first);
  int scrolled = 0;
  // A print from the last row that wrapped scrolled the screen: the first cell moved up.
  while (printed <= 0 && reports.first.row == height && reports.last.row == height &&
         scrolled + 1 < reports.first.row) {
    printed += width;
    ++scrolled;
  }
  if (printed <= 0 || static_cast<std::size_t>(printed) > asked) {
    place.row = reports.last.row;
    place.column = reports.last.column;
    place.first_was_key = true;
    return place;
  }
  place.row = static_cast<std::uint8_t>(reports.first.row - scrolled);
  place.wipe_row = place.row;
  place.wipe_column = place.column;
  place.wipe_count = static_cast<unsigned>(printed);
  return place;
}

void ask_terminal(TerminalFound& found, Screen& screen, Keyboard& keyboard) {
  if (keyboard.fd < 0) return;
  keyboard.zero_based_reports = found.kind == TerminalKind::dvtm;
  const std::string questions = start_questions(found);
  std::string round(dsr_cursor);
  round += questions;
  round += dsr_cursor;
  screen_write_raw(screen, round);
  screen_flush(screen);
  // Asked again (after a stop during the first wait), what the first round found stands
  // where the second is not answered.
  keyboard.modes = found.modes;
  keyboard_await_round(keyboard, cursor_report_deadline_ms);
  found.modes = keyboard.modes;
  const StartPlace place =
      start_place(keyboard.round, screen.width, screen.height, questions.size());
  if (place.first_was_key) keyboard_release_first_report(keyboard);
  found.reports_cursor = place.row != 0;
  found.row = place.row;
  found.column = place.column;
  if (place.wipe_count > 0) {
    screen_write_raw(screen,
                     wipe(place.wipe_row, place.wipe_column, place.wipe_count, screen.width));
    screen_flush(screen);
  }
  // The style kitty answers is not its shape: told by its version, or by its type where it
  // gave none (xterm under TERM=xterm-kitty tells its own).
  const bool kitty = found.modes.version_seen ? version_says(found.modes, "kitty(")
                                              : found.kind == TerminalKind::kitty;
  if (kitty) found.modes.cursor_style = -1;
  found.rows_at_new_width = rows_by_version(found.modes, found.rows_at_new_width);
}

namespace {

// The keys come through tmux: by its type, or by an xterm type with TMUX set (tmux's
// default-terminal set so), unless the terminal named itself otherwise (a terminal or a
// host started inside tmux inherits TMUX).
bool through_tmux(const TerminalFound& found) {
  if (found.kind == TerminalKind::tmux) return true;
  return found.kind == TerminalKind::xterm_like && found.tmux_variable &&
         (!found.modes.version_seen || version_says(found.modes, "tmux "));
}

}  // namespace

KeyProtocol key_protocol(const TerminalFound& found) {
  const ModesFound& m = found.modes;
  if (!found.keys_from_terminal || found.kind == TerminalKind::linux_console) {
    return KeyProtocol::legacy;
  }
  if (m.kitty_keyboard_seen) return KeyProtocol::kitty;
  // Under tmux (which answers no question) modifyOtherKeys is set all the same: tmux
  // passes it on where its extended-keys option is on.
  if (m.modify_other_keys_seen || version_says(m, "XTerm(") || through_tmux(found)) {
    return KeyProtocol::modify_other_keys;
  }
  return KeyProtocol::legacy;
}

bool decodes_modify_other_keys(const TerminalFound& found) {
  return key_protocol(found) == KeyProtocol::modify_other_keys && !through_tmux(found);
}

bool ctrl_arrows_by_csi(const TerminalFound& found) {
  const ModesFound& m = found.modes;
  const bool no_mode_answered = m.autowrap == ModeFound::unknown &&
                                m.cursor_visible == ModeFound::unknown &&
                                m.meta_sends_escape == ModeFound::unknown;
  return found.keys_from_terminal && found.kind == TerminalKind::xterm_like && m.vt102_attributes &&
         no_mode_answered && holds(found.keypad.enter, decckm_set);
}

bool keypad_edits(const TerminalFound& found) {
  return found.keys_from_terminal && found.kind == TerminalKind::zutty &&
         holds(found.keypad.enter, deckpam);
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
  // The region as the terminal told it, where it is not the whole screen.
  if (m.region_top >= 1 && !(m.region_top == 1 && m.region_bottom >= screen.height)) {
    screen.region_found = true;
    screen.region_found_top = m.region_top;
    screen.region_found_bottom = m.region_bottom;
  }
  screen.undo.update = tty::update_undo;
  screen.undo.row_open = tty::set_row_open;
  screen.undo.region_slot = tty::register_undo({});
  tty::register_undo(cursor_inverse(found));
  screen.undo.key_line_slot = tty::register_undo({});
  screen.cursor_visible_as_found = m.cursor_visible != ModeFound::reset;
}

}  // namespace easter
