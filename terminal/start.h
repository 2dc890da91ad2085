// The start's questions to the terminal, what it answered, and the undo that follows: one
// record of what was found, the questions asked in one round trip (and a second one only
// where the first was answered), and one step that
// registers the inverse of every change the run makes to the terminal, so that every end
// (orderly, error, break, fatal signal, a stop) puts the terminal back as it was found.
//
// The questions go out with the cursor position request, before its sentinel: DECRQM about
// each private mode the run changes; then, where they were answered, DECRQSS for the cursor
// style with a sentinel of its own. The sequences, and every end's bytes, are listed in
// screen/sequences.h.
#pragma once

#include <cstdint>
#include <string>

#include "keyboard/answers.h"
#include "keyboard/keyboard.h"
#include "keyboard/terminfo.h"
#include "screen/screen.h"

namespace easter {

// How long the terminal has to answer the cursor position request.
inline constexpr int cursor_report_deadline_ms = 1000;

// What the terminal does to its rows when its width changes: cuts them at the new width, or
// reflows them into as many rows as their cells need; not known.
enum class RowsAtNewWidth : std::uint8_t { unknown, cut, reflowed };

struct TerminalFound {
  // Told by the terminal's type before anything is asked.
  bool linux_console = false;  // TERM=linux: its own cursor shapes, and no DECRQSS
  KeypadStrings keypad;        // its keypad transmit mode, where standard input is the terminal
  // The DECSCUSR style the end sends when DECRQSS got no answer; -1: DECSCUSR 0, which
  // VTE, tmux and kitty take as the user's own shape.
  int unanswered_cursor_style = -1;
  // Whether DECRQSS is asked for the cursor style, where the mode questions were answered.
  // kitty answers it with a block whatever its shape is, and the Linux console has none.
  bool asks_cursor_style = true;
  // The keys come from the terminal: the keyboard protocols that tell every PC key apart
  // are worth turning on. Under tmux (which answers no question) modifyOtherKeys is asked
  // for all the same: tmux passes it on where its extended-keys option is on.
  bool keys_from_terminal = false;
  bool under_tmux = false;
  // st answers no status request: DA1 stands in for it as the sentinel.
  bool status_by_attributes = false;
  // Told by its type, or its version's answer (which a host between passes on).
  RowsAtNewWidth rows_at_new_width = RowsAtNewWidth::unknown;
  // Answered: where the cursor stood (1..255 each), and the modes the run changes.
  bool reports_cursor = false;
  std::uint8_t row = 0;
  std::uint8_t column = 0;
  ModesFound modes;
};

// What the terminal type `term` tells; `keys_from_terminal`: standard input is the terminal,
// whose keypad transmit mode the run then sets.
TerminalFound found_by_type(const char* term, bool keys_from_terminal);

// The questions about the modes the run changes (DECRQM).
std::string start_questions(const TerminalFound& found);

// Asks the questions and the cursor position, and waits for the answers up to the sentinel
// or the deadline, through `keyboard`, which keeps every key typed meanwhile. Only where
// the terminal answered a mode question does a second round ask the cursor style, kitty's
// keyboard flags, the terminal's version and xterm's modifyOtherKeys: a host that cannot
// parse a control string (GNU screen, which passes it on to the terminal outside) would
// show its letters, and st takes CSI ? u as a cursor restore. Nothing is asked where the
// keyboard has no terminal to read.
//
// kitty's protocol where the flags were answered; else modifyOtherKeys where the terminal
// is xterm (by XTQMODKEYS's answer or XTVERSION's) or tmux; else nothing new.
enum class KeyProtocol : std::uint8_t { legacy, kitty, modify_other_keys };
KeyProtocol key_protocol(const TerminalFound& found);
// The keys come from xterm with modifyOtherKeys on, not through tmux (which sends Alt with
// a character as ESC and the character still): ESC and a character is Esc and the
// character.
bool decodes_modify_other_keys(const TerminalFound& found);
void ask_terminal(TerminalFound& found, Screen& screen, Keyboard& keyboard);

// Registers every inverse, in the order of the changes: autowrap, Alt sending ESC, keypad
// transmit mode, the scroll region, the cursor, the function-key line. Each puts back what
// the terminal answered, else the usual default. The screen gets the run's modes to send
// and the region's and the key line's slots to keep up to date.
void register_run_undo(const TerminalFound& found, Screen& screen);

}  // namespace easter
