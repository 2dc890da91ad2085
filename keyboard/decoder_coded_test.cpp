// The decoder on the keys a legacy terminal cannot tell apart, as kitty's keyboard
// protocol and xterm's modifyOtherKeys send them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "keyboard/decoder.h"
#include "keyboard/decoder_test.h"

namespace easter {
namespace {

// The keys a legacy terminal cannot tell apart, as kitty's keyboard protocol (CSI code ; m u
// and its forms of the cursor block and the function keys) and xterm's modifyOtherKeys
// (CSI 27 ; m ; code ~) send them, against the PC's codes: one row per PC key, its kitty
// form and its xterm form where xterm has one. No key: dropped. Codes from 141 on are the
// enhanced keyboard's, which the key poll drops and the editor ignores.
struct CodedCase {
  const char* what;
  const char* kitty;
  const char* xterm;
  std::vector<KeyPress> keys;
};
const KeyPress break_press{KeyKind::break_key, 0};
const CodedCase coded_cases[] = {
    // Enter, Tab, Backspace and Esc with their modifiers.
    {"Ctrl-Enter: Ctrl-J", "\x1b[13;5u", "\x1b[27;5;13~", {chr(10)}},
    {"Shift-Enter: Enter", "\x1b[13;2u", "\x1b[27;2;13~", {chr(13)}},
    {"Alt-Enter: its enhanced code", "\x1b[13;3u", "\x1b[27;3;13~", {ext(pc_key::alt_enter)}},
    {"Ctrl-Backspace: 127", "\x1b[127;5u", "\x1b[27;5;127~", {chr(127)}},
    {"Shift-Backspace: Backspace", "\x1b[127;2u", "\x1b[27;2;8~", {chr(8)}},
    {"Alt-Backspace: its enhanced code",
     "\x1b[127;3u",
     "\x1b[27;3;127~",
     {ext(pc_key::alt_backspace)}},
    {"Ctrl-Tab: none", "\x1b[9;5u", "\x1b[27;5;9~", {}},
    {"Ctrl-Shift-Tab: none", "\x1b[9;6u", "\x1b[27;6;9~", {}},
    {"Shift-Tab", "\x1b[9;2u", "\x1b[27;2;9~", {ext(pc_key::shift_tab)}},
    {"Alt-Tab: its enhanced code", "\x1b[9;3u", "\x1b[27;3;9~", {ext(pc_key::alt_tab)}},
    {"Esc at once", "\x1b[27u", nullptr, {chr(27)}},
    {"Shift-Esc, Ctrl-Esc: Esc", "\x1b[27;2u\x1b[27;5u", nullptr, {chr(27), chr(27)}},
    {"Alt-Esc: none", "\x1b[27;3u", nullptr, {}},
    // Ctrl with character keys, as the PC's Ctrl table has them.
    {"Ctrl-2", "\x1b[50;5u", "\x1b[27;5;50~", {ext(pc_key::ctrl_2)}},
    {"Ctrl-@", "\x1b[50;6u\x1b[64;5u", "\x1b[27;6;64~\x1b[27;5;64~", {ext(3), ext(3)}},
    {"Ctrl-A", "\x1b[97;5u", "\x1b[27;5;97~", {chr(1)}},
    {"Ctrl-Shift-A: Ctrl-A", "\x1b[97;6u", "\x1b[27;6;65~", {chr(1)}},
    {"Ctrl-C", "\x1b[99;5u", "\x1b[27;5;99~", {chr(3)}},
    {"Ctrl-H", "\x1b[104;5u", "\x1b[27;5;104~", {chr(8)}},
    {"Ctrl-I, Ctrl-J, Ctrl-M",
     "\x1b[105;5u\x1b[106;5u\x1b[109;5u",
     nullptr,
     {chr(9), chr(10), chr(13)}},
    {"Ctrl-Z", "\x1b[122;5u", "\x1b[27;5;122~", {chr(26)}},
    {"Ctrl-[ Ctrl-\\ Ctrl-]",
     "\x1b[91;5u\x1b[92;5u\x1b[93;5u",
     nullptr,
     {chr(27), chr(28), chr(29)}},
    {"Ctrl-6, Ctrl-minus",
     "\x1b[54;5u\x1b[45;5u",
     "\x1b[27;5;94~\x1b[27;5;95~",
     {chr(30), chr(31)}},
    {"Ctrl-Space: a blank", "\x1b[32;5u", "\x1b[27;5;32~", {chr(' ')}},
    {"Ctrl-1, Ctrl-semicolon: none", "\x1b[49;5u\x1b[59;5u", "\x1b[27;5;49~", {}},
    {"Ctrl-Alt-A: none", "\x1b[97;7u", "\x1b[27;7;97~", {}},
    // Alt with letters and with 1 .. equals: their scan codes.
    {"Alt-A", "\x1b[97;3u", "\x1b[27;3;97~", {ext(pc_key::alt_a)}},
    {"Alt-Shift-A: Alt-A", "\x1b[97;4u", "\x1b[27;4;65~", {ext(pc_key::alt_a)}},
    {"Alt-Q Alt-P Alt-L Alt-Z Alt-M",
     "\x1b[113;3u\x1b[112;3u\x1b[108;3u\x1b[122;3u\x1b[109;3u",
     nullptr,
     {ext(16), ext(25), ext(38), ext(44), ext(50)}},
    {"Alt-1 Alt-9 Alt-0 Alt-minus Alt-equals",
     "\x1b[49;3u\x1b[57;3u\x1b[48;3u\x1b[45;3u\x1b[61;3u",
     "\x1b[27;3;49~\x1b[27;3;57~\x1b[27;3;48~\x1b[27;3;45~\x1b[27;3;61~",
     {ext(120), ext(128), ext(129), ext(130), ext(131)}},
    {"Meta-A, Super-A: as Alt", "\x1b[97;33u\x1b[97;9u", nullptr, {ext(30), ext(30)}},
    // Characters by their code: capital with Shift, code page 437's.
    {"a, A, e acute",
     "\x1b[97u\x1b[97;2u\x1b[233u",
     "\x1b[27;1;97~\x1b[27;2;65~\x1b[27;1;233~",
     {chr('a'), chr('A'), chr(130)}},
    {"a character code page 437 lacks", "\x1b[8364u", nullptr, {}},
    // Pause, PrtSc and Scroll Lock.
    {"Ctrl-Pause: Ctrl-Break", "\x1b[57362;5u", nullptr, {break_press}},
    {"Ctrl-Scroll Lock: Ctrl-Break", "\x1b[57359;5u", nullptr, {break_press}},
    {"Pause, Shift-Pause, Alt-Pause: none", "\x1b[57362u\x1b[57362;2u\x1b[57362;3u", nullptr, {}},
    {"Ctrl-PrtSc", "\x1b[57361;5u", nullptr, {ext(pc_key::ctrl_prtsc)}},
    {"PrtSc, Alt-PrtSc: none", "\x1b[57361u\x1b[57361;3u", nullptr, {}},
    // What the PC has no key for.
    {"Menu, F13, F35: none", "\x1b[57363u\x1b[57376u\x1b[57398;5u", nullptr, {}},
    {"media keys: none", "\x1b[57428u\x1b[57430u\x1b[57439u\x1b[57440u", nullptr, {}},
    {"the modifiers' own presses: none",
     "\x1b[57441;2u\x1b[57442;5u\x1b[57449;3u\x1b[57454u",
     nullptr,
     {}},
    {"the locks: none", "\x1b[57358u\x1b[57360u", nullptr, {}},
    // The keypad: Num Lock on, its characters; off, the cursor block.
    {"keypad 0 5 9 . + Enter",
     "\x1b[57399u\x1b[57404u\x1b[57408u\x1b[57409u\x1b[57413u\x1b[57414u",
     nullptr,
     {chr('0'), chr('5'), chr('9'), chr('.'), chr('+'), chr(13)}},
    {"Ctrl-keypad Enter: Ctrl-J", "\x1b[57414;5u", nullptr, {chr(10)}},
    {"Alt-keypad 5: none", "\x1b[57404;3u", nullptr, {}},
    {"keypad Left, Ctrl-keypad Home, keypad Del",
     "\x1b[57417u\x1b[57423;5u\x1b[57426u",
     nullptr,
     {ext(pc_key::left), ext(pc_key::ctrl_home), ext(pc_key::del)}},
    {"keypad 5: its enhanced code",
     "\x1b[57427u\x1b[57427~\x1b[E",
     nullptr,
     {ext(pc_key::keypad_5), ext(pc_key::keypad_5), ext(pc_key::keypad_5)}},
    // The cursor block and the function keys with the disambiguate flag, as ever.
    {"Ctrl-Up Ctrl-Down Ctrl-Ins Ctrl-Del",
     "\x1b[1;5A\x1b[1;5B\x1b[2;5~\x1b[3;5~",
     nullptr,
     {ext(pc_key::ctrl_up), ext(pc_key::ctrl_down), ext(pc_key::ctrl_insert),
      ext(pc_key::ctrl_del)}},
    {"F3, Shift-F3, Ctrl-F1, F12",
     "\x1b[13~\x1b[13;2~\x1b[1;5P\x1b[24~",
     nullptr,
     {ext(61), ext(86), ext(94), ext(134)}},
    // The locks change nothing: Caps (64) and Num (128).
    {"Ctrl-Enter with Caps Lock, with Num Lock",
     "\x1b[13;69u\x1b[13;133u",
     nullptr,
     {chr(10), chr(10)}},
    {"Ctrl-Up with Caps Lock, F5 with Num Lock",
     "\x1b[1;69A\x1b[15;129~",
     nullptr,
     {ext(pc_key::ctrl_up), ext(63)}},
    {"Alt-A with Caps and Num Lock", "\x1b[97;195u", nullptr, {ext(30)}},
    // Event types: a repeat is a press; a release is dropped, in every form.
    {"press, repeat, release", "\x1b[13;5:1u\x1b[13;5:2u\x1b[13;5:3u", nullptr, {chr(10), chr(10)}},
    {"releases", "\x1b[1;1:3A\x1b[3;1:3~\x1b[27;1:3u\x1b[57441;2:3u\x1b[1;2:3R", nullptr, {}},
    {"repeats", "\x1b[1;1:2A\x1b[3;1:2~", nullptr, {ext(pc_key::up), ext(pc_key::del)}},
    // Alternate keys are left out: the key's own code counts.
    {"Ctrl-Shift-A with its shifted key", "\x1b[97:65;6u", nullptr, {chr(1)}},
    // Behind a second ESC (a host's Alt prefix): Alt.
    {"ESC, then kitty's a", "\x1b\x1b[97u", nullptr, {ext(30)}},
};

TEST(KeyDecoder, KittyAndModifyOtherKeysAgainstThePcCodes) {
  for (const CodedCase& c : coded_cases) {
    for (const char* bytes : {c.kitty, c.xterm}) {
      if (bytes == nullptr) continue;
      SCOPED_TRACE(std::string(c.what) + ": " + testing::PrintToString(std::string(bytes)));
      for (const int gap : {0, esc_timeout_ms - 1}) {
        KeyDecoder d = make_key_decoder(127, true);
        const Fed fed = feed(d, bytes, gap);
        EXPECT_EQ(keys_of(fed), c.keys) << "gap " << gap;
        EXPECT_FALSE(fed.pending);  // Esc too: no wait for more
      }
    }
  }
}

// A paste or a fast typist: every row's bytes back to back, the keys in their order.
TEST(KeyDecoder, KittyAndModifyOtherKeysBackToBack) {
  std::string all;
  std::vector<KeyPress> expected;
  for (const CodedCase& c : coded_cases) {
    for (const char* bytes : {c.kitty, c.xterm}) {
      if (bytes == nullptr) continue;
      all += bytes;
      expected.insert(expected.end(), c.keys.begin(), c.keys.end());
    }
    all += "k";
    expected.push_back(chr('k'));
  }
  KeyDecoder d = make_key_decoder(127, true);
  EXPECT_EQ(keys_of(feed(d, all)), expected);
}

// Esc in kitty's form then a digit at once: Esc and the digit, never Alt with it.
TEST(KeyDecoder, KittyEscThenADigitAtOnce) {
  KeyDecoder d = make_key_decoder(127, true);
  EXPECT_EQ(keys_of(feed(d, "19\x1b[27u5")),
            (std::vector<KeyPress>{chr('1'), chr('9'), chr(27), chr('5')}));
}

}  // namespace
}  // namespace easter
