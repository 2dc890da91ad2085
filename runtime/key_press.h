// One key press as the keyboard delivers it, the result of waiting for one, the shapes of
// the visible cursor, and the PC keyboard's extended key codes by name. Shared by the
// terminal's key decoder, the console's key poll, the reply line editor and the tests.
#pragma once

#include <cstdint>

namespace easter {

enum class CursorShape : std::uint8_t { hidden, underline, block, terminal_default };

enum class KeyKind : std::uint8_t { character, extended, break_key };

// One key press: a character code 1..255, a PC extended key code, or Ctrl-Break.
struct KeyPress {
  KeyKind kind = KeyKind::character;
  std::uint8_t code = 0;
  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

enum class KeyStatus : std::uint8_t { key, end_of_input, device_error, screen_changed };

// What a wait for the next key press brought: a key, the end of a redirected standard input
// (or of a terminal that hung up), a failed read, or a screen that changed under the wait
// (a resize, a continue after a stop) and has been taken over by the console already.
struct KeyRead {
  KeyStatus status = KeyStatus::key;
  KeyPress key;
  int error_number = 0;  // errno, for device_error
};

// The extended key codes of the PC keyboard interface. The codes from ctrl_up on are the
// enhanced keyboard's: neither the key poll nor the editor has a use for them.
namespace pc_key {
inline constexpr std::uint8_t ctrl_2 = 3;
inline constexpr std::uint8_t alt_backspace = 14;
inline constexpr std::uint8_t shift_tab = 15;
inline constexpr std::uint8_t alt_q = 16;  // Alt-Q .. Alt-P: 16 .. 25, keyboard order
inline constexpr std::uint8_t alt_o = 24;
inline constexpr std::uint8_t alt_p = 25;
inline constexpr std::uint8_t alt_left_bracket = 26;
inline constexpr std::uint8_t alt_enter = 28;
inline constexpr std::uint8_t alt_a = 30;  // Alt-A .. Alt-L: 30 .. 38
inline constexpr std::uint8_t alt_l = 38;
inline constexpr std::uint8_t alt_z = 44;  // Alt-Z .. Alt-M: 44 .. 50
inline constexpr std::uint8_t alt_m = 50;
inline constexpr std::uint8_t alt_space = 57;
inline constexpr std::uint8_t f1 = 59;  // F1 .. F10: 59 .. 68
inline constexpr std::uint8_t f10 = 68;
inline constexpr std::uint8_t home = 71;
inline constexpr std::uint8_t up = 72;
inline constexpr std::uint8_t page_up = 73;
inline constexpr std::uint8_t left = 75;
inline constexpr std::uint8_t keypad_5 = 76;
inline constexpr std::uint8_t right = 77;
inline constexpr std::uint8_t end = 79;
inline constexpr std::uint8_t down = 80;
inline constexpr std::uint8_t page_down = 81;
inline constexpr std::uint8_t insert = 82;
inline constexpr std::uint8_t del = 83;
inline constexpr std::uint8_t shift_f1 = 84;  // Shift-F1 .. Shift-F10: 84 .. 93
inline constexpr std::uint8_t ctrl_f1 = 94;   // Ctrl-F1 .. Ctrl-F10: 94 .. 103
inline constexpr std::uint8_t alt_f1 = 104;   // Alt-F1 .. Alt-F10: 104 .. 113
inline constexpr std::uint8_t alt_f10 = 113;
inline constexpr std::uint8_t ctrl_prtsc = 114;
inline constexpr std::uint8_t ctrl_left = 115;
inline constexpr std::uint8_t ctrl_right = 116;
inline constexpr std::uint8_t ctrl_end = 117;
inline constexpr std::uint8_t ctrl_page_down = 118;
inline constexpr std::uint8_t ctrl_home = 119;
inline constexpr std::uint8_t alt_1 = 120;  // Alt-1 .. Alt-0, Alt-minus, Alt-equals: 120 .. 131
inline constexpr std::uint8_t alt_equals = 131;
inline constexpr std::uint8_t ctrl_page_up = 132;
inline constexpr std::uint8_t f11 = 133;
inline constexpr std::uint8_t f12 = 134;
inline constexpr std::uint8_t shift_f11 = 135;
inline constexpr std::uint8_t shift_f12 = 136;
inline constexpr std::uint8_t ctrl_f11 = 137;
inline constexpr std::uint8_t ctrl_f12 = 138;
inline constexpr std::uint8_t alt_f11 = 139;
inline constexpr std::uint8_t alt_f12 = 140;
inline constexpr std::uint8_t ctrl_up = 141;
inline constexpr std::uint8_t ctrl_keypad_5 = 143;
inline constexpr std::uint8_t ctrl_down = 145;
inline constexpr std::uint8_t ctrl_insert = 146;
inline constexpr std::uint8_t ctrl_del = 147;
inline constexpr std::uint8_t alt_home = 151;
inline constexpr std::uint8_t alt_up = 152;
inline constexpr std::uint8_t alt_page_up = 153;
inline constexpr std::uint8_t alt_left = 155;
inline constexpr std::uint8_t alt_right = 157;
inline constexpr std::uint8_t alt_end = 159;
inline constexpr std::uint8_t alt_down = 160;
inline constexpr std::uint8_t alt_page_down = 161;
inline constexpr std::uint8_t alt_insert = 162;
inline constexpr std::uint8_t alt_del = 163;
inline constexpr std::uint8_t alt_tab = 165;
}  // namespace pc_key

}  // namespace easter
