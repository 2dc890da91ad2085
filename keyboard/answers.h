// The terminal's answers to the start's questions as the keyboard sees them: DECRPM, the
// answer to a DECRQM about one of the private modes the program changes, and DECRQSS's
// answer for the cursor style, noted in one record of what was found. The decoder tells
// these, the cursor position report and the status report from keys by their form.
#pragma once

#include <cstdint>

#include "keyboard/decoder.h"

namespace easter {

// The private modes the program changes (DECSET and DECRST numbers), which the start asks
// the terminal about (DECRQM).
inline constexpr std::uint16_t mode_autowrap = 7;              // DECAWM
inline constexpr std::uint16_t mode_cursor_visible = 25;       // DECTCEM
inline constexpr std::uint16_t mode_meta_sends_escape = 1036;  // xterm: Alt sends ESC first
// Keypad transmit mode sets these two where the terminal's smkx says so.
inline constexpr std::uint16_t mode_cursor_keys = 1;  // DECCKM: cursor keys send SS3
inline constexpr std::uint16_t mode_keypad = 66;      // DECNKM: the keypad's application mode

// Not recognized: the terminal said it has no such mode (DECRPM's 0).
enum class ModeFound : std::uint8_t { unknown, set, reset, not_recognized };

// What the terminal answered at start about what the program changes: every end puts it
// back so. Unknown (no answer): the end sends the usual defaults. A mode the terminal does
// not recognize is neither set nor put back.
struct ModesFound {
  ModeFound autowrap = ModeFound::unknown;
  ModeFound cursor_visible = ModeFound::unknown;
  ModeFound meta_sends_escape = ModeFound::unknown;
  int cursor_style = -1;  // DECSCUSR's parameter as DECRQSS answered it; -1: no answer
  ModeFound cursor_keys = ModeFound::unknown;  // asked only where keypad transmit mode is set
  ModeFound keypad = ModeFound::unknown;
  // Some DECRPM came: the terminal parses the control sequences it is asked and answers
  // them, so a control string (DECRQSS) may be asked too.
  bool answered = false;
  friend bool operator==(const ModesFound&, const ModesFound&) = default;
};

// Notes a mode_report or style_report in `found`. DECRPM's setting 1 or 3 is set, 2 or 4
// reset, 0 not recognized; modes not asked about leave `found` as it was.
void note_answer(ModesFound& found, const DecodeResult& answer);

}  // namespace easter
