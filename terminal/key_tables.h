// The key tables of the decoder: which sequence is which PC key. Keys are data; the
// decoder in keys.cpp only parses the sequences and looks them up here.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace easter::key_tables {

// The keys that arrive as sequences, before their modifiers are applied.
enum class KeyId : std::uint8_t {
  up, down, right, left, home, end, page_up, page_down, insert, del, keypad_5,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, back_tab, count
};

// The PC extended key code of a key alone and with Shift, Ctrl or Alt held; 0: the PC
// keyboard has no code for it and the press is dropped. Codes outside the key poll's and
// the editor's tables (Ctrl-Up 141, Alt-Home 151 ...) are those of the enhanced keyboard:
// the key poll drops them and the editor ignores them, as the PC does.
struct PcCodes {
  std::uint8_t plain, shift, ctrl, alt;
};

// clang-format off
constexpr std::array<PcCodes, static_cast<std::size_t>(KeyId::count)> pc_codes = {{
    {72, 72, 141, 152},   {80, 80, 145, 160},   {77, 77, 116, 157},   {75, 75, 115, 155},
    {71, 71, 119, 151},   {79, 79, 117, 159},   {73, 73, 132, 153},   {81, 81, 118, 161},
    {82, 82, 146, 162},   {83, 83, 147, 163},   {76, 76, 143, 0},
    {59, 84, 94, 104},    {60, 85, 95, 105},    {61, 86, 96, 106},    {62, 87, 97, 107},
    {63, 88, 98, 108},    {64, 89, 99, 109},    {65, 90, 100, 110},   {66, 91, 101, 111},
    {67, 92, 102, 112},   {68, 93, 103, 113},   {133, 135, 137, 139}, {134, 136, 138, 140},
    {15, 15, 15, 15},
}};
// clang-format on

// Modifier bits, as xterm's parameter m encodes them in m - 1 (Meta counts as Alt).
inline constexpr unsigned mod_shift = 1, mod_alt = 2, mod_ctrl = 4, mod_meta = 8;

// Keys named by the final byte of CSI or SS3: ESC [ A, ESC O A, ESC [ 1 ; 5 A ...
struct LetterKey {
  char final;
  KeyId key;
  unsigned modifiers;  // implied by the final (rxvt's lower-case arrows)
};
constexpr LetterKey csi_letters[] = {
    {'A', KeyId::up, 0},       {'B', KeyId::down, 0},     {'C', KeyId::right, 0},
    {'D', KeyId::left, 0},     {'H', KeyId::home, 0},     {'F', KeyId::end, 0},
    {'E', KeyId::keypad_5, 0}, {'P', KeyId::f1, 0},       {'Q', KeyId::f2, 0},
    {'R', KeyId::f3, 0},       {'S', KeyId::f4, 0},       {'Z', KeyId::back_tab, 0},
    {'a', KeyId::up, mod_shift}, {'b', KeyId::down, mod_shift}, {'c', KeyId::right, mod_shift},
    {'d', KeyId::left, mod_shift},  // rxvt: Shift-arrows
};
constexpr LetterKey ss3_letters[] = {
    {'A', KeyId::up, 0},       {'B', KeyId::down, 0},    {'C', KeyId::right, 0},
    {'D', KeyId::left, 0},     {'H', KeyId::home, 0},    {'F', KeyId::end, 0},
    {'E', KeyId::keypad_5, 0}, {'P', KeyId::f1, 0},      {'Q', KeyId::f2, 0},
    {'R', KeyId::f3, 0},       {'S', KeyId::f4, 0},
    {'a', KeyId::up, mod_ctrl}, {'b', KeyId::down, mod_ctrl}, {'c', KeyId::right, mod_ctrl},
    {'d', KeyId::left, mod_ctrl},  // rxvt: Ctrl-arrows
};

// The keypad in application mode (SS3 p .. y, SS3 M): the characters its keys carry.
struct KeypadKey {
  char final;
  char character;
};
constexpr KeypadKey ss3_keypad[] = {
    {'M', '\r'}, {'X', '='}, {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'},
    {'o', '/'},  {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'},
    {'v', '6'},  {'w', '7'}, {'x', '8'}, {'y', '9'},
};

// The VT220-style numbered keys, CSI n ~. The variants of one key share a row's key:
// Home is 1 (tmux, Linux) or 7 (rxvt), End 4 or 8, and rxvt and the Linux console send
// Shift-F3 .. Shift-F10 as 25 .. 34 (their Shift-F1/F2 are the bytes of F11/F12).
struct NumberedKey {
  std::uint8_t number;
  KeyId key;
  unsigned modifiers;
};
constexpr NumberedKey numbered_keys[] = {
    {1, KeyId::home, 0},   {7, KeyId::home, 0},  {4, KeyId::end, 0},   {8, KeyId::end, 0},
    {2, KeyId::insert, 0}, {3, KeyId::del, 0},   {5, KeyId::page_up, 0}, {6, KeyId::page_down, 0},
    {11, KeyId::f1, 0},    {12, KeyId::f2, 0},   {13, KeyId::f3, 0},   {14, KeyId::f4, 0},
    {15, KeyId::f5, 0},    {17, KeyId::f6, 0},   {18, KeyId::f7, 0},   {19, KeyId::f8, 0},
    {20, KeyId::f9, 0},    {21, KeyId::f10, 0},  {23, KeyId::f11, 0},  {24, KeyId::f12, 0},
    {25, KeyId::f3, mod_shift}, {26, KeyId::f4, mod_shift}, {28, KeyId::f5, mod_shift},
    {29, KeyId::f6, mod_shift}, {31, KeyId::f7, mod_shift}, {32, KeyId::f8, mod_shift},
    {33, KeyId::f9, mod_shift}, {34, KeyId::f10, mod_shift},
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
  row("qwertyuiop[]", "QWERTYUIOP{}", 16);
  row("asdfghjkl;'`", "ASDFGHJKL:\"~", 30);
  row("\\zxcvbnm,./", "|ZXCVBNM<>?", 43);
  row("1234567890-=", "!@#$%^&*()_+", 120);
  codes[' '] = 57;
  return codes;
}();

// Alt with a control key: Alt-Tab 165, Alt-Backspace 14, Alt-Enter 28 (none is in the
// key poll's table, so all are dropped there).
constexpr std::uint8_t alt_tab = 165, alt_backspace = 14, alt_enter = 28;
constexpr std::uint8_t alt_bracket = 26, alt_o = 24;  // ESC [ and ESC O left alone
constexpr std::uint8_t ctrl_2 = 3;                    // NUL: Ctrl-2 (Ctrl-@, Ctrl-Space)

}  // namespace easter::key_tables
