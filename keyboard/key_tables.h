// The key tables of the decoder: which sequence is which PC key. Keys are data; the
// decoder only parses the sequences, and key_sequences.cpp looks them up here.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/key_press.h"

namespace easter::key_tables {

// The keys that arrive as sequences, before their modifiers are applied.
enum class KeyId : std::uint8_t {
  up,
  down,
  right,
  left,
  home,
  end,
  page_up,
  page_down,
  insert,
  del,
  keypad_5,
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
  back_tab,
  count
};

// The PC extended key code of a key alone and with Shift, Ctrl or Alt held; 0: the PC
// keyboard has no code for it and the press is dropped. Codes outside the key poll's and
// the editor's tables (Ctrl-Up 141, Alt-Home 151 ...) are those of the enhanced keyboard:
// the key poll drops them and the editor ignores them, as the PC does.
struct PcCodes {
  std::uint8_t plain, shift, ctrl, alt;
};

namespace pc = pc_key;
constexpr std::array<PcCodes, static_cast<std::size_t>(KeyId::count)> pc_codes = {{
    {pc::up, pc::up, pc::ctrl_up, pc::alt_up},
    {pc::down, pc::down, pc::ctrl_down, pc::alt_down},
    {pc::right, pc::right, pc::ctrl_right, pc::alt_right},
    {pc::left, pc::left, pc::ctrl_left, pc::alt_left},
    {pc::home, pc::home, pc::ctrl_home, pc::alt_home},
    {pc::end, pc::end, pc::ctrl_end, pc::alt_end},
    {pc::page_up, pc::page_up, pc::ctrl_page_up, pc::alt_page_up},
    {pc::page_down, pc::page_down, pc::ctrl_page_down, pc::alt_page_down},
    {pc::insert, pc::insert, pc::ctrl_insert, pc::alt_insert},
    {pc::del, pc::del, pc::ctrl_del, pc::alt_del},
    {pc::keypad_5, pc::keypad_5, pc::ctrl_keypad_5, 0},
    {pc::f1, pc::shift_f1, pc::ctrl_f1, pc::alt_f1},
    {pc::f1 + 1, pc::shift_f1 + 1, pc::ctrl_f1 + 1, pc::alt_f1 + 1},
    {pc::f1 + 2, pc::shift_f1 + 2, pc::ctrl_f1 + 2, pc::alt_f1 + 2},
    {pc::f1 + 3, pc::shift_f1 + 3, pc::ctrl_f1 + 3, pc::alt_f1 + 3},
    {pc::f1 + 4, pc::shift_f1 + 4, pc::ctrl_f1 + 4, pc::alt_f1 + 4},
    {pc::f1 + 5, pc::shift_f1 + 5, pc::ctrl_f1 + 5, pc::alt_f1 + 5},
    {pc::f1 + 6, pc::shift_f1 + 6, pc::ctrl_f1 + 6, pc::alt_f1 + 6},
    {pc::f1 + 7, pc::shift_f1 + 7, pc::ctrl_f1 + 7, pc::alt_f1 + 7},
    {pc::f1 + 8, pc::shift_f1 + 8, pc::ctrl_f1 + 8, pc::alt_f1 + 8},
    {pc::f10, pc::shift_f1 + 9, pc::ctrl_f1 + 9, pc::alt_f10},
    {pc::f11, pc::shift_f11, pc::ctrl_f11, pc::alt_f11},
    {pc::f12, pc::shift_f12, pc::ctrl_f12, pc::alt_f12},
    {pc::shift_tab, pc::shift_tab, pc::shift_tab, pc::shift_tab},
}};

// Modifier bits, as xterm's parameter m encodes them in m - 1 (Meta counts as Alt).
inline constexpr unsigned mod_shift = 1, mod_alt = 2, mod_ctrl = 4, mod_meta = 8;
// kitty's further bits: mod_meta's is its Super; then Hyper and its Meta (as Alt too).
// Its locks, Caps 64 and Num 128, change no key.
inline constexpr unsigned mod_hyper = 16, mod_kitty_meta = 32;

// Keys named by the final byte of CSI or SS3: ESC [ A, ESC O A, ESC [ 1 ; 5 A ...
struct LetterKey {
  char final;
  KeyId key;
  unsigned modifiers;  // implied by the final (rxvt's lower-case arrows)
};
constexpr LetterKey csi_letters[] = {
    {'A', KeyId::up, 0},           {'B', KeyId::down, 0},         {'C', KeyId::right, 0},
    {'D', KeyId::left, 0},         {'H', KeyId::home, 0},         {'F', KeyId::end, 0},
    {'E', KeyId::keypad_5, 0},     {'P', KeyId::f1, 0},           {'Q', KeyId::f2, 0},
    {'R', KeyId::f3, 0},           {'S', KeyId::f4, 0},           {'Z', KeyId::back_tab, 0},
    {'a', KeyId::up, mod_shift},   {'b', KeyId::down, mod_shift}, {'c', KeyId::right, mod_shift},
    {'d', KeyId::left, mod_shift},  // rxvt: Shift-arrows
};
constexpr LetterKey ss3_letters[] = {
    {'A', KeyId::up, 0},          {'B', KeyId::down, 0},
    {'C', KeyId::right, 0},       {'D', KeyId::left, 0},
    {'H', KeyId::home, 0},        {'F', KeyId::end, 0},
    {'E', KeyId::keypad_5, 0},    {'P', KeyId::f1, 0},
    {'Q', KeyId::f2, 0},          {'R', KeyId::f3, 0},
    {'S', KeyId::f4, 0},          {'a', KeyId::up, mod_ctrl},
    {'b', KeyId::down, mod_ctrl}, {'c', KeyId::right, mod_ctrl},
    {'d', KeyId::left, mod_ctrl},  // rxvt: Ctrl-arrows
};

// The keypad in application mode (SS3 p .. y, SS3 M): the characters its keys carry.
struct KeypadKey {
  char final;
  char character;
};
constexpr KeypadKey ss3_keypad[] = {
    {'M', '\r'}, {'X', '='}, {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'},
    {'n', '.'},  {'o', '/'}, {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'},
    {'t', '4'},  {'u', '5'}, {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'},
};

// The same codes where the terminal sends them for the keypad's editing keys, Num Lock off
// (zutty in application keypad mode, which sends the digits themselves with Num Lock on).
struct KeypadEditingKey {
  char final;
  KeyId key;
};
constexpr KeypadEditingKey ss3_keypad_editing[] = {
    {'p', KeyId::insert}, {'q', KeyId::end},      {'r', KeyId::down},  {'s', KeyId::page_down},
    {'t', KeyId::left},   {'u', KeyId::keypad_5}, {'v', KeyId::right}, {'w', KeyId::home},
    {'x', KeyId::up},     {'y', KeyId::page_up},  {'n', KeyId::del},
};

// The VT220-style numbered keys, CSI n ~. The variants of one key share a row's key:
// Home is 1 (tmux, Linux) or 7 (rxvt), End 4 or 8, and rxvt and the Linux console send
// Shift-F3 .. Shift-F10 as 25 .. 34 (their Shift-F1/F2 are the bytes of F11/F12). kitty
// sends the keypad 5 as 57427 ~ where it does not send CSI E.
struct NumberedKey {
  std::uint16_t number;
  KeyId key;
  unsigned modifiers;
};
constexpr NumberedKey numbered_keys[] = {
    {1, KeyId::home, 0},         {7, KeyId::home, 0},         {4, KeyId::end, 0},
    {8, KeyId::end, 0},          {2, KeyId::insert, 0},       {3, KeyId::del, 0},
    {5, KeyId::page_up, 0},      {6, KeyId::page_down, 0},    {11, KeyId::f1, 0},
    {12, KeyId::f2, 0},          {13, KeyId::f3, 0},          {14, KeyId::f4, 0},
    {15, KeyId::f5, 0},          {17, KeyId::f6, 0},          {18, KeyId::f7, 0},
    {19, KeyId::f8, 0},          {20, KeyId::f9, 0},          {21, KeyId::f10, 0},
    {23, KeyId::f11, 0},         {24, KeyId::f12, 0},         {25, KeyId::f3, mod_shift},
    {26, KeyId::f4, mod_shift},  {28, KeyId::f5, mod_shift},  {29, KeyId::f6, mod_shift},
    {31, KeyId::f7, mod_shift},  {32, KeyId::f8, mod_shift},  {33, KeyId::f9, mod_shift},
    {34, KeyId::f10, mod_shift}, {57427, KeyId::keypad_5, 0},
};

// rxvt marks modifiers by the final byte instead of a parameter.
struct ModifierFinal {
  char final;
  unsigned modifiers;
};
constexpr ModifierFinal modifier_finals[] = {
    {'~', 0}, {'^', mod_ctrl}, {'$', mod_shift}, {'@', mod_ctrl | mod_shift}};

// Alt with a character key (ESC prefix): the PC scan code of the key that carries the
// character on a US keyboard. Letters and digits, minus and equals are in the key poll's
// table; the punctuation keys' codes (Alt-[ 26 ...) are the enhanced keyboard's.
constexpr std::array<std::uint8_t, 128> alt_scan_codes = [] {
  std::array<std::uint8_t, 128> codes{};
  const auto row = [&codes](std::string_view keys, std::string_view shifted, int first) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const auto code = static_cast<std::uint8_t>(first + static_cast<int>(i));
      codes[static_cast<std::size_t>(keys[i])] = code;
      codes[static_cast<std::size_t>(shifted[i])] = code;
    }
  };
  row("qwertyuiop[]", "QWERTYUIOP{}", pc_key::alt_q);
  row("asdfghjkl;'`", "ASDFGHJKL:\"~", pc_key::alt_a);
  row("\\zxcvbnm,./", "|ZXCVBNM<>?", pc_key::alt_z - 1);  // Alt-backslash is 43
  row("1234567890-=", "!@#$%^&*()_+", pc_key::alt_1);
  codes[' '] = pc_key::alt_space;
  return codes;
}();

// Alt with a control key: Alt-Tab 165, Alt-Backspace 14, Alt-Enter 28 (none is in the
// key poll's table, so all are dropped there).
// ESC [ and ESC O left alone are Alt-[ and Alt-O; NUL is Ctrl-2 (Ctrl-@, Ctrl-Space).

// --- Keys by their code: kitty's CSI code ; m u, xterm's CSI 27 ; m ; code ~ -------------
// A code below 57344 is the key's character (kitty: the unshifted one; xterm: as typed);
// from 57344 on, kitty's functional keys in Unicode's Private Use Area.

inline constexpr KeyPress no_key{};  // character 0: the PC has no code; dropped
inline constexpr KeyPress chr_key(std::uint8_t c) { return {KeyKind::character, c}; }
inline constexpr KeyPress ext_key(std::uint8_t c) { return {KeyKind::extended, c}; }
inline constexpr KeyPress break_press{KeyKind::break_key, 0};

// Ctrl with a character key, as the PC's keyboard gives it: the letters 1 to 26 (either
// case: Ctrl-Shift-A is Ctrl-A), Ctrl-[ 27, Ctrl-\ 28, Ctrl-] 29, Ctrl-6 (Ctrl-^) 30,
// Ctrl-minus (Ctrl-_) 31, Ctrl-2 (Ctrl-@) extended 3, Ctrl-Space a blank. Ctrl with any
// other character key gives the PC nothing.
constexpr std::array<KeyPress, 128> ctrl_keys = [] {
  std::array<KeyPress, 128> keys{};
  for (std::uint8_t c = 1; c <= 26; ++c) {
    keys[static_cast<std::size_t>('a' + c - 1)] = keys[static_cast<std::size_t>('A' + c - 1)] =
        chr_key(c);
  }
  keys['['] = chr_key(27);
  keys['\\'] = chr_key(28);
  keys[']'] = chr_key(29);
  keys['6'] = keys['^'] = chr_key(30);
  keys['-'] = keys['_'] = chr_key(31);
  keys['2'] = keys['@'] = ext_key(pc_key::ctrl_2);
  keys[' '] = chr_key(' ');
  return keys;
}();

// Keys whose PC codes follow no rule: the press alone and with Shift, Ctrl or Alt held
// (Alt before Ctrl before Shift, as for the cursor block).
struct CodedKey {
  std::uint16_t code;
  KeyPress plain, shift, ctrl, alt;
};
// kitty's codes of the keys of its Private Use Area named here.
inline constexpr std::uint16_t kitty_scroll_lock = 57359, kitty_print_screen = 57361,
                               kitty_pause = 57362, kitty_keypad_0 = 57399,
                               kitty_keypad_enter = 57414;
constexpr CodedKey coded_keys[] = {
    // Enter: Ctrl-Enter is character 10; Alt-Enter has an enhanced code only.
    {13, chr_key(13), chr_key(13), chr_key(10), ext_key(pc_key::alt_enter)},
    {kitty_keypad_enter, chr_key(13), chr_key(13), chr_key(10), ext_key(pc_key::alt_enter)},
    // Tab: Shift-Tab is back tab; Ctrl-Tab's enhanced code (148) would be dropped by all.
    {9, chr_key(9), ext_key(pc_key::shift_tab), no_key, ext_key(pc_key::alt_tab)},
    // Backspace (DEL, or BS where the terminal's Backspace sends it): Ctrl-Backspace 127.
    {127, chr_key(8), chr_key(8), chr_key(127), ext_key(pc_key::alt_backspace)},
    {8, chr_key(8), chr_key(8), chr_key(127), ext_key(pc_key::alt_backspace)},
    // Esc, at once (no wait for a sequence); Alt-Esc has no code.
    {27, chr_key(27), chr_key(27), chr_key(27), no_key},
    // Ctrl-Pause is Ctrl-Break, and so is Ctrl-Scroll Lock (the PC/XT keyboard's Break);
    // Ctrl-PrtSc is 114. Alone or otherwise held, the PC gives the program nothing.
    {kitty_pause, no_key, no_key, break_press, no_key},
    {kitty_scroll_lock, no_key, no_key, break_press, no_key},
    {kitty_print_screen, no_key, no_key, ext_key(pc_key::ctrl_prtsc), no_key},
    // The keypad with Num Lock on: its characters; Ctrl or Alt with them have no code here
    // (Alt and the keypad's digits compose a character on the PC, which is not done).
    {kitty_keypad_0 + 10, chr_key('.'), chr_key('.'), no_key, no_key},
    {kitty_keypad_0 + 11, chr_key('/'), chr_key('/'), no_key, no_key},
    {kitty_keypad_0 + 12, chr_key('*'), chr_key('*'), no_key, no_key},
    {kitty_keypad_0 + 13, chr_key('-'), chr_key('-'), no_key, no_key},
    {kitty_keypad_0 + 14, chr_key('+'), chr_key('+'), no_key, no_key},
    {kitty_keypad_0 + 16, chr_key('='), chr_key('='), no_key, no_key},
    {kitty_keypad_0 + 17, chr_key(','), chr_key(','), no_key, no_key},
};

// The keypad's digits, 57399 .. 57408, as the characters 0 .. 9 (alone or with Shift).
inline constexpr std::uint16_t kitty_keypad_digits = 10;

// The keypad with Num Lock off, 57417 ..: the cursor block's keys, with their modifiers.
inline constexpr std::uint16_t kitty_keypad_left = 57417;
constexpr KeyId keypad_cursor_keys[] = {
    KeyId::left, KeyId::right, KeyId::up,     KeyId::down, KeyId::page_up,  KeyId::page_down,
    KeyId::home, KeyId::end,   KeyId::insert, KeyId::del,  KeyId::keypad_5,
};
// Every other code from kitty's Private Use Area is dropped: Caps Lock and Num Lock,
// Menu, F13 to F35, the media keys, and the modifier keys' own presses (57441 on).

}  // namespace easter::key_tables
