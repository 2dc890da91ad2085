// The terminal's answers to the start's questions as the keyboard sees them: DECRPM, the
// answer to a DECRQM about one of the private modes the program changes, DECRQSS's answers
// for the cursor style and the scroll region, kitty's keyboard flags, XTQMODKEYS's level of
// modifyOtherKeys and XTVERSION's name and version, noted in one record of what was found.
// The decoder tells these and the cursor position report from keys by their form.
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
// XTMODKEYS's resource number of modifyOtherKeys (CSI > 4 ; level m, asked by CSI ? 4 m).
inline constexpr std::uint16_t modify_other_keys_resource = 4;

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
  // The scroll region as DECRQSS answered it (DECSTBM's top and bottom); 0: no answer.
  std::uint8_t region_top = 0;
  std::uint8_t region_bottom = 0;
  // CSI ? flags u came: the terminal speaks kitty's keyboard protocol, with these flags
  // in force (0: none pushed).
  bool kitty_keyboard_seen = false;
  int kitty_keyboard_flags = 0;
  // CSI > 4 ; level m came (XTQMODKEYS): xterm's modifyOtherKeys at that level; -1 where
  // the answer held no level (CSI > 4 m), which CSI > 4 m puts back.
  bool modify_other_keys_seen = false;
  int modify_other_keys = -1;
  // DCS > | text ST came (XTVERSION): the terminal's name and version, cut to
  // max_version_length (text_of gives it).
  bool version_seen = false;
  VersionText version{};
  // DA1 answered CSI ? 6 c, a VT102 with no options: among the terminals asked, pterm.
  bool vt102_attributes = false;
  friend bool operator==(const ModesFound&, const ModesFound&) = default;
};

// Notes an answer in `found`. DECRPM's setting 1 or 3 is set, 2 or 4 reset, 0 not
// recognized; modes not asked about leave `found` as it was, and so does an XTQMODKEYS
// answer about another resource than modifyOtherKeys.
void note_answer(ModesFound& found, const DecodeResult& answer);

}  // namespace easter
