// The start's questions to the terminal, what it answered, and the undo that follows: one
// record of what was found, the questions asked in one round trip, and one step that
// registers the inverse of every change the run makes to the terminal, so that every end
// (orderly, error, break, fatal signal, a stop) puts the terminal back as it was found.
//
// The round is a cursor position request, the questions, and a second cursor position
// request, in one write: every terminal answers the cursor report, and answers in order,
// so the second report ends the wait, and where the two reports differ the terminal
// printed some of the questions (zutty, qterminal and cool-retro-term print DECRQM's
// final letter; pterm, qterminal and Eterm print DECRQSS), which are then wiped. Which
// questions go out follows from what the terminal is, told by its type and the variables
// it or its host sets, before anything is asked: nothing goes to a terminal that is known
// to show it or pass it on. The sequences, and every end's bytes, are listed in
// screen/sequences.h.
#pragma once

#include <cstdint>
#include <string>

#include "keyboard/answers.h"
#include "keyboard/keyboard.h"
#include "keyboard/terminfo.h"
#include "screen/screen.h"

namespace easter {

// How long the terminal has to answer the start's round, and a resize's question.
inline constexpr int cursor_report_deadline_ms = 1000;

// What the terminal is, as its type and the variables of its host tell, and so which
// questions it takes.
enum class TerminalKind : std::uint8_t {
  // Takes every question, or shows only what a cursor report before and after finds and
  // wipes: xterm and every other type xterm*, VTE, foot, mlterm, Vim's and Neovim's
  // terminals, xterm.js.
  xterm_like,
  kitty,  // the same, but XTQMODKEYS is logged as a parse error, and its style answer is not its
          // shape
  zutty,  // the same, but it prints a letter for each DECRQM
  // DECRQM only, which none of these shows: st (which takes CSI ? u as a cursor restore),
  // urxvt, Konsole, alacritty, Eterm (which shows DECRQSS), Emacs's terminal, any other type.
  plain,
  screen,         // GNU screen, which passes control strings on to the terminal outside
  tmux,           // tmux, which answers none of them but passes modifyOtherKeys on
  dvtm,           // dvtm, whose cursor report counts from 0 and which answers nothing else
  linux_console,  // TERM=linux: its own cursor shapes, and ESC P sets its palette
};

// What the terminal does to its rows when its width changes: cuts them at the new width, or
// reflows them into as many rows as their cells need; not known.
enum class RowsAtNewWidth : std::uint8_t { unknown, cut, reflowed };

struct TerminalFound {
  // Told by the terminal's type and its host's variables before anything is asked.
  TerminalKind kind = TerminalKind::plain;
  KeypadStrings keypad;  // its keypad transmit mode, where standard input is the terminal
  // The DECSCUSR style the end sends when DECRQSS got no answer; -1: DECSCUSR 0, which
  // VTE, tmux and kitty take as the user's own shape.
  int unanswered_cursor_style = -1;
  // The keys come from the terminal: the keyboard protocols that tell every PC key apart
  // are worth turning on.
  bool keys_from_terminal = false;
  // TMUX is set: an xterm type may be tmux's (its default-terminal), or a terminal started
  // inside tmux, which its version, where it tells it, shows.
  bool tmux_variable = false;
  // Told by its type and variables, or its version's answer.
  RowsAtNewWidth rows_at_new_width = RowsAtNewWidth::unknown;
  // Answered: where the cursor stood (1..255 each), and the modes the run changes.
  bool reports_cursor = false;
  std::uint8_t row = 0;
  std::uint8_t column = 0;
  ModesFound modes;
};

// What the terminal type `term` and the environment tell; `keys_from_terminal`: standard
// input is the terminal, whose keypad transmit mode the run then sets.
TerminalFound found_by_type(const char* term, bool keys_from_terminal);

// The questions between the two cursor position requests, as the kind takes them.
std::string start_questions(const TerminalFound& found);

// Where the run starts, from the round's two reports, on a screen `width` x `height`,
// after questions of `asked` bytes: the first report, and the cells up to the second
// wiped, where the terminal's own print of the questions explains the distance (no
// further on than the bytes asked, or behind after a print from the last row wrapped and
// scrolled it); otherwise the first report was a key typed before the answers (Shift-F3
// is CSI 1 ; 2 R), and the run starts at the second.
struct StartPlace {
  std::uint8_t row = 0;  // 0: no report came
  std::uint8_t column = 0;
  bool first_was_key = false;
  // The cells the terminal printed: `wipe_count` from (wipe_row, wipe_column) on.
  std::uint8_t wipe_row = 0;
  std::uint8_t wipe_column = 0;
  unsigned wipe_count = 0;
  friend bool operator==(const StartPlace&, const StartPlace&) = default;
};
StartPlace start_place(const RoundReports& reports, std::uint8_t width, std::uint8_t height,
                       std::size_t asked);

// Asks the round and waits for its answers up to the second report or the deadline,
// through `keyboard`, which keeps every key typed meanwhile, then wipes what the terminal
// printed of the questions. Nothing is asked where the keyboard has no terminal to read.
void ask_terminal(TerminalFound& found, Screen& screen, Keyboard& keyboard);

// kitty's protocol where the flags were answered; else modifyOtherKeys where the terminal
// is xterm (by XTQMODKEYS's answer or XTVERSION's) or tmux; else nothing new.
enum class KeyProtocol : std::uint8_t { legacy, kitty, modify_other_keys };
KeyProtocol key_protocol(const TerminalFound& found);
// The keys come from xterm with modifyOtherKeys on, not through tmux (which sends Alt with
// a character as ESC and the character still): ESC and a character is Esc and the
// character.
bool decodes_modify_other_keys(const TerminalFound& found);

// pterm (DA1's VT102 answer and no DECRQM answered, of the xterm kind) with its cursor keys
// in application mode: Ctrl with an arrow comes as CSI with no parameter.
bool ctrl_arrows_by_csi(const TerminalFound& found);
// zutty with its keypad in application mode: SS3 p .. y and SS3 n are its editing keys.
bool keypad_edits(const TerminalFound& found);

// Registers every inverse, in the order of the changes: autowrap, Alt sending ESC, keypad
// transmit mode, the scroll region, the cursor, the function-key line. Each puts back what
// the terminal answered, else the usual default. The screen gets the run's modes to send
// and the region's and the key line's slots to keep up to date.
void register_run_undo(const TerminalFound& found, Screen& screen);

}  // namespace easter
