// The decoder on the legacy sequences: every key a terminal sends as a byte or an escape
// sequence, whole, split or back to back; UTF-8; what it drops.
#include "keyboard/decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "keyboard/decoder_test.h"

namespace easter {
namespace {

struct Case {
  const char* bytes;
  KeyPress key;
  const char* what;
};

// One row per sequence a terminal sends: F1 to F4 as SS3 P to S from xterm, VTE and tmux,
// as CSI 11 ~ to 14 ~ from rxvt and as CSI [ A to [ D from the Linux console (F5 there
// CSI [ E); control codes as themselves; UTF-8 characters as their code page 437 codes.
const Case key_cases[] = {
    // F-keys: xterm/VTE/tmux, rxvt, Linux.
    {"\x1bOP", ext(59), "F1 xterm"},
    {"\x1bOS", ext(62), "F4 xterm"},
    {"\x1b[11~", ext(59), "F1 rxvt"},
    {"\x1b[14~", ext(62), "F4 rxvt"},
    {"\x1b[[A", ext(59), "F1 linux"},
    {"\x1b[[E", ext(63), "F5 linux"},
    {"\x1b[15~", ext(63), "F5"},
    {"\x1b[17~", ext(64), "F6"},
    {"\x1b[21~", ext(68), "F10"},
    {"\x1b[23~", ext(133), "F11"},
    {"\x1b[24~", ext(134), "F12"},
    // Modified F-keys, xterm style.
    {"\x1b[1;2P", ext(84), "Shift-F1"},
    {"\x1b[1;2S", ext(87), "Shift-F4"},
    {"\x1b[15;2~", ext(88), "Shift-F5"},
    {"\x1b[21;2~", ext(93), "Shift-F10"},
    {"\x1b[1;5P", ext(94), "Ctrl-F1"},
    {"\x1b[15;5~", ext(98), "Ctrl-F5"},
    {"\x1b[21;5~", ext(103), "Ctrl-F10"},
    {"\x1b[1;3P", ext(104), "Alt-F1"},
    {"\x1b[21;3~", ext(113), "Alt-F10"},
    {"\x1b[23;2~", ext(135), "Shift-F11"},
    {"\x1b[24;2~", ext(136), "Shift-F12"},
    {"\x1b[23;5~", ext(137), "Ctrl-F11"},
    {"\x1b[24;5~", ext(138), "Ctrl-F12"},
    {"\x1b[23;3~", ext(139), "Alt-F11"},
    {"\x1b[24;3~", ext(140), "Alt-F12"},
    {"\x1b[1;6P", ext(94), "Ctrl-Shift-F1: Ctrl"},
    {"\x1b[1;7P", ext(104), "Ctrl-Alt-F1: Alt"},
    {"\x1b[1;9P", ext(104), "Meta-F1 as Alt"},
    {"\x1bO2P", ext(84), "Shift-F1, old modifier form"},
    // rxvt and Linux Shift-F3..F10, rxvt's modifier finals.
    {"\x1b[25~", ext(86), "Shift-F3 rxvt"},
    {"\x1b[26~", ext(87), "Shift-F4 rxvt"},
    {"\x1b[28~", ext(88), "Shift-F5 rxvt"},
    {"\x1b[34~", ext(93), "Shift-F10 rxvt"},
    {"\x1b[11^", ext(94), "Ctrl-F1 rxvt"},
    {"\x1b[24^", ext(138), "Ctrl-F12 rxvt"},
    {"\x1b[23$", ext(135), "Shift-F11 rxvt"},
    {"\x1b[24$", ext(136), "Shift-F12 rxvt"},
    {"\x1b[23@", ext(137), "Ctrl-Shift-F11 rxvt: Ctrl"},
    // The cursor block, every variant of Home and End.
    {"\x1b[H", ext(71), "Home xterm"},
    {"\x1bOH", ext(71), "Home DECCKM"},
    {"\x1b[1~", ext(71), "Home tmux"},
    {"\x1b[7~", ext(71), "Home rxvt"},
    {"\x1b[F", ext(79), "End xterm"},
    {"\x1bOF", ext(79), "End DECCKM"},
    {"\x1b[4~", ext(79), "End tmux"},
    {"\x1b[8~", ext(79), "End rxvt"},
    {"\x1b[2~", ext(82), "Ins"},
    {"\x1b[3~", ext(83), "Del"},
    {"\x1b[5~", ext(73), "PgUp"},
    {"\x1b[6~", ext(81), "PgDn"},
    {"\x1b[A", ext(72), "Up"},
    {"\x1b[B", ext(80), "Down"},
    {"\x1b[C", ext(77), "Right"},
    {"\x1b[D", ext(75), "Left"},
    {"\x1bOA", ext(72), "Up DECCKM"},
    {"\x1bOD", ext(75), "Left DECCKM"},
    // Ctrl with the cursor block.
    {"\x1b[1;5D", ext(115), "Ctrl-Left"},
    {"\x1b[1;5C", ext(116), "Ctrl-Right"},
    {"\x1b[1;5F", ext(117), "Ctrl-End"},
    {"\x1b[6;5~", ext(118), "Ctrl-PgDn"},
    {"\x1b[1;5H", ext(119), "Ctrl-Home"},
    {"\x1b[5;5~", ext(132), "Ctrl-PgUp"},
    {"\x1bOd", ext(115), "Ctrl-Left rxvt"},
    {"\x1bOc", ext(116), "Ctrl-Right rxvt"},
    {"\x1b[8^", ext(117), "Ctrl-End rxvt"},
    {"\x1b[7^", ext(119), "Ctrl-Home rxvt"},
    {"\x1b[5^", ext(132), "Ctrl-PgUp rxvt"},
    {"\x1b[6^", ext(118), "Ctrl-PgDn rxvt"},
    {"\x1b[5D", ext(115), "Ctrl-Left, old modifier form"},
    // Shift with the cursor block gives the plain key, as on the PC.
    {"\x1b[1;2D", ext(75), "Shift-Left"},
    {"\x1b[d", ext(75), "Shift-Left rxvt"},
    {"\x1b[1;2H", ext(71), "Shift-Home"},
    // Keys the PC has no code for in the key poll's table: enhanced-keyboard codes.
    {"\x1b[1;5A", ext(141), "Ctrl-Up"},
    {"\x1b[1;5B", ext(145), "Ctrl-Down"},
    {"\x1b[2;5~", ext(146), "Ctrl-Ins"},
    {"\x1b[3;5~", ext(147), "Ctrl-Del"},
    {"\x1b[1;3H", ext(151), "Alt-Home"},
    {"\x1b[1;3A", ext(152), "Alt-Up"},
    {"\x1b[E", ext(76), "keypad 5"},
    {"\x1bOE", ext(76), "keypad 5 SS3"},
    // Shift-Tab, Alt with keys (ESC prefix), Ctrl-2.
    {"\x1b[Z", ext(15), "Shift-Tab"},
    {"\x1bq", ext(16), "Alt-Q"},
    {"\x1bp", ext(25), "Alt-P"},
    {"\x1b"
     "a",
     ext(30), "Alt-A"},
    {"\x1bL", ext(38), "Alt-L (shifted)"},
    {"\x1bz", ext(44), "Alt-Z"},
    {"\x1bm", ext(50), "Alt-M"},
    {"\x1b"
     "1",
     ext(120), "Alt-1"},
    {"\x1b"
     "9",
     ext(128), "Alt-9"},
    {"\x1b"
     "0",
     ext(129), "Alt-0"},
    {"\x1b-", ext(130), "Alt-minus"},
    {"\x1b=", ext(131), "Alt-equals"},
    {"\x1b\r", ext(28), "Alt-Enter"},
    {"\x1b\x7f", ext(14), "Alt-Backspace"},
    {"\x1b\t", ext(165), "Alt-Tab"},
    {std::string_view("\0", 1).data(), ext(3), "Ctrl-2 (NUL)"},
    // Characters.
    {"a", chr('a'), "a"},
    {"\r", chr(13), "Enter"},
    {"\x7f", chr(8), "Backspace (DEL)"},
    {"\x08", chr(8), "Ctrl-H"},
    {"\x03", chr(3), "Ctrl-C"},
    {"\n", chr(10), "Ctrl-Enter"},
    {"\xc3\xa9", chr(130), "e acute"},
    {"\xce\xb2", chr(225), "beta"},
    {"\xe2\x98\xba", chr(1), "smiley"},
    {"\xe2\x8c\x82", chr(127), "house"},
    {"\xff\xff", chr(255), "marked 255"},
    {"\x1bOM", chr(13), "keypad Enter"},
    {"\x1bOq", chr('1'), "keypad 1"},
};

// A sequence's length in bytes: the cases hold one NUL, whose C string is empty.
std::string_view bytes_of(const Case& c) {
  return *c.bytes == '\0' ? std::string_view("\0", 1) : std::string_view(c.bytes);
}

TEST(KeyDecoder, EverySequenceFedWhole) {
  for (const Case& c : key_cases) {
    SCOPED_TRACE(c.what);
    KeyDecoder d = make_key_decoder(127, true);
    const Fed fed = feed(d, bytes_of(c));
    ASSERT_EQ(fed.results.size(), 1u);
    EXPECT_EQ(fed.results[0].what, Decoded::key);
    EXPECT_EQ(fed.results[0].key, c.key);
    EXPECT_FALSE(fed.pending);
  }
}

// Split over reads that come 49 ms apart: still one key.
TEST(KeyDecoder, EverySequenceFedByteByByte) {
  for (const Case& c : key_cases) {
    SCOPED_TRACE(c.what);
    KeyDecoder d = make_key_decoder(127, true);
    const Fed fed = feed(d, bytes_of(c), esc_timeout_ms - 1);
    ASSERT_EQ(fed.results.size(), 1u);
    EXPECT_EQ(fed.results[0].key, c.key);
  }
}

// All the sequences back to back, as a paste or tmux's send-keys delivers them.
TEST(KeyDecoder, SequencesBackToBack) {
  std::string all;
  for (const Case& c : key_cases) all += bytes_of(c);
  KeyDecoder d = make_key_decoder(127, true);
  const Fed fed = feed(d, all);
  ASSERT_EQ(fed.results.size(), std::size(key_cases));
  for (std::size_t i = 0; i < fed.results.size(); ++i) {
    SCOPED_TRACE(key_cases[i].what);
    EXPECT_EQ(fed.results[i].key, key_cases[i].key);
  }
}

// A control sequence longer than the decoder keeps, or a mouse report the program never
// asked for, loses only itself: a control byte breaks an overlong sequence off and is taken.
TEST(KeyDecoder, OverlongSequenceAndMouseReportLoseOnlyThemselves) {
  struct Lost {
    std::string bytes;
    std::vector<KeyPress> keys;
    const char* what;
  };
  const std::string long_params = "\x1b[" + std::string(2 * max_sequence_length, '1');
  const Lost cases[] = {
      {long_params + "\r", {chr(13)}, "Enter breaks an overlong sequence off"},
      {long_params + "\x03", {chr(3)}, "Ctrl-C too"},
      {long_params + "~k", {chr('k')}, "its final ends it"},
      {long_params + "\x1b[Ak", {ext(pc_key::up), chr('k')}, "a new sequence breaks it off"},
      {"\x1b[M !!k", {chr('k')}, "an X10 mouse report"},
      {"\x1b[M\xe9\xe9\xe9k", {chr('k')}, "an X10 report past column 200"},
      {"\x1b[<0;12;5Mk", {chr('k')}, "an SGR mouse press"},
      {"\x1b[<0;12;5mk", {chr('k')}, "an SGR mouse release"},
      {"\x1b[0;12;5Mk", {chr('k')}, "an urxvt mouse report"},
  };
  for (const Lost& c : cases) {
    SCOPED_TRACE(c.what);
    KeyDecoder d = make_key_decoder(127, true);
    std::vector<KeyPress> keys;
    for (const DecodeResult& r : feed(d, c.bytes).results) {
      if (r.what == Decoded::key) keys.push_back(r.key);
    }
    EXPECT_EQ(keys, c.keys);
    EXPECT_FALSE(decoder_pending(d));
  }
}

TEST(KeyDecoder, Utf8SplitOverFeeds) {
  KeyDecoder d = make_key_decoder(127, true);
  EXPECT_TRUE(feed(d, "\xe2\x95").results.empty());
  EXPECT_TRUE(decoder_pending(d));
  const Fed fed = feed(d, "\x94");  // U+2554, the double top-left corner
  ASSERT_EQ(fed.results.size(), 1u);
  EXPECT_EQ(fed.results[0].key, chr(0xC9));
}

// A character code page 437 lacks is dropped, as any key the PC keyboard lacks.
TEST(KeyDecoder, CharacterThatCp437LacksIsDropped) {
  KeyDecoder d = make_key_decoder(127, true);
  const Fed fed = feed(d,
                       "\xe2\x82\xac"
                       "a");  // the euro sign, then a
  ASSERT_EQ(fed.results.size(), 2u);
  EXPECT_EQ(fed.results[0].what, Decoded::drop);
  EXPECT_EQ(fed.results[1].key, chr('a'));
}

TEST(KeyDecoder, NonUtf8LocaleDropsHighBytes) {
  KeyDecoder d = make_key_decoder(127, false);
  EXPECT_EQ(decoder_feed(d, 0xE9).what, Decoded::drop);
}

TEST(KeyDecoder, TerminalEraseByteIsBackspace) {
  KeyDecoder d = make_key_decoder(8, true);  // stty erase ^H
  const Fed fed = feed(d, "\x08\x7f");
  ASSERT_EQ(fed.results.size(), 2u);
  EXPECT_EQ(fed.results[0].key, chr(8));
  EXPECT_EQ(fed.results[1].key, chr(127));  // DEL is then Ctrl-Backspace
}

TEST(KeyDecoder, MarkedBreakIsCtrlBreak) {
  KeyDecoder d = make_key_decoder(127, true);
  const Fed fed = feed(d, std::string_view("\xff\0\0x", 4));
  ASSERT_EQ(fed.results.size(), 2u);
  EXPECT_EQ(fed.results[0].key.kind, KeyKind::break_key);
  EXPECT_EQ(fed.results[1].key, chr('x'));
}

TEST(KeyDecoder, UnknownSequencesAreDropped) {
  for (const char* bytes :
       {"\x1b[>1;10;0c", "\x1b[200~", "\x1b[1;5X", "\x1b[[Z", "\x1b[3n", "\x1b[ q", "\x1b\x01",
        "\x1b[?7;2$z", "\x1b[?7;2;1$y", "\x1bP1$r0m\x1b\\", "\x1bP1$r4;1 q\x1b\\",
        "\x1bP1$r1000 q\x1b\\", "\x1bP0$r\x1b\\"}) {
    SCOPED_TRACE(bytes + 1);
    KeyDecoder d = make_key_decoder(127, true);
    const Fed fed = feed(d, std::string(bytes) + "k");
    ASSERT_EQ(fed.results.size(), 2u);
    EXPECT_EQ(fed.results[0].what, Decoded::drop);
    EXPECT_EQ(fed.results[1].key, chr('k'));
  }
}

// An endless parameter list is not kept: skipped up to its final byte, bounded memory.
TEST(KeyDecoder, OverlongSequenceIsDropped) {
  KeyDecoder d = make_key_decoder(127, true);
  const Fed fed = feed(d, "\x1b[" + std::string(1000, '1') + "~z");
  ASSERT_EQ(fed.results.size(), 2u);
  EXPECT_EQ(fed.results[0].what, Decoded::drop);
  EXPECT_EQ(fed.results[1].key, chr('z'));
}

// The editing keys as the terminals users pick send them by their documentation, in keypad
// transmit mode (the program sets it from terminfo's smkx): the cursor keys, Home and End
// as SS3, the rest as xterm sends them. One sequence never means two keys.
TEST(KeyDecoder, EditingKeysOfTheTerminalsUsersPick) {
  using namespace pc_key;
  const std::vector<KeyPress> editing = {
      ext(home),       ext(end),      ext(insert), ext(del),
      ext(left),       ext(right),    ext(up),     ext(ctrl_left),
      ext(ctrl_right), ext(ctrl_end), ext(f1),     ext(static_cast<std::uint8_t>(f1 + 4)),
      ext(f12),        ext(shift_tab)};
  const std::string xterm_like =
      "\x1bOH\x1bOF\x1b[2~\x1b[3~\x1bOD\x1bOC\x1bOA\x1b[1;5D\x1b[1;5C\x1b[1;5F\x1bOP\x1b[15~"
      "\x1b[24~\x1b[Z";
  struct Terminal {
    const char* name;
    std::string bytes;
  };
  const Terminal terminals[] = {
      {"kitty (legacy keys)", xterm_like},
      {"alacritty", xterm_like},
      {"foot", xterm_like},
      {"WezTerm", xterm_like},
      {"Konsole", xterm_like},
      {"Windows Terminal", xterm_like},
      // urxvt: Home and End as CSI 7 ~ and CSI 8 ~, the Ctrl forms by their final byte.
      {"urxvt",
       "\x1b[7~\x1b[8~\x1b[2~\x1b[3~\x1bOD\x1bOC\x1bOA\x1bOd\x1bOc\x1b[8^\x1b[11~"
       "\x1b[15~\x1b[24~\x1b[Z"},
      // st in keypad transmit mode.
      {"st",
       "\x1b[1~\x1b[4~\x1b[2~\x1b[3~\x1bOD\x1bOC\x1bOA\x1b[1;5D\x1b[1;5C\x1b[1;5F\x1bOP"
       "\x1b[15~\x1b[24~\x1b[Z"},
  };
  for (const Terminal& t : terminals) {
    SCOPED_TRACE(t.name);
    KeyDecoder d = make_key_decoder(127, true);
    std::vector<KeyPress> keys;
    for (const DecodeResult& r : feed(d, t.bytes).results) {
      if (r.what == Decoded::key) keys.push_back(r.key);
    }
    EXPECT_EQ(keys, editing);
  }
  // The Linux console has no Ctrl forms of the cursor keys; its F1-F5 are CSI [ A-E.
  KeyDecoder d = make_key_decoder(127, true);
  std::vector<KeyPress> keys;
  for (const DecodeResult& r :
       feed(d, "\x1b[1~\x1b[4~\x1b[2~\x1b[3~\x1bOD\x1bOC\x1bOA\x1b[[A\x1b[[E\x1b[24~\x1b[Z")
           .results) {
    if (r.what == Decoded::key) keys.push_back(r.key);
  }
  EXPECT_EQ(keys, (std::vector<KeyPress>{
                      ext(home), ext(end), ext(insert), ext(del), ext(left), ext(right), ext(up),
                      ext(f1), ext(static_cast<std::uint8_t>(f1 + 4)), ext(f12), ext(shift_tab)}));
}

// The keypad with Num Lock off, and the Ctrl-arrows, as the further terminals send them
// with the program's modes (measured): DECCKM alone for pterm and mlterm, whose editing
// keys then send their own sequences; DECCKM and DECKPAM for zutty, whose keypad's codes
// are then the editing keys (keypad_edits); pterm's Ctrl-arrows as CSI D and CSI C
// (ctrl_arrows_by_csi). Elsewhere CSI D is Left and SS3 w the keypad's 7.
TEST(KeyDecoder, KeypadAndCtrlArrowsOfTheFurtherTerminals) {
  using namespace pc_key;
  const std::vector<KeyPress> keys = {ext(home),      ext(end),        ext(insert),
                                      ext(del),       ext(left),       ext(up),
                                      ext(ctrl_left), ext(ctrl_right), chr('7')};
  struct Terminal {
    const char* name;
    bool ctrl_arrows_by_csi, keypad_edits;
    std::string bytes;
  };
  const Terminal terminals[] = {
      {"pterm", true, false, "\x1b[1~\x1b[4~\x1b[2~\x1b[3~\x1bOD\x1bOA\x1b[D\x1b[C7"},
      {"mlterm", false, false, "\x1bOH\x1bOF\x1b[2~\x1b[3~\x1bOD\x1bOA\x1b[1;5D\x1b[1;5C7"},
      {"zutty", false, true, "\x1bOw\x1bOq\x1bOp\x1bOn\x1bOt\x1bOx\x1b[1;5D\x1b[1;5C7"},
      {"qterminal", false, false, "\x1bOH\x1bOF\x1b[2~\x1b[3~\x1bOD\x1bOA\x1b[1;5D\x1b[1;5C7"},
      {"Eterm", false, false, "\x1b[7~\x1b[8~\x1b[2~\x1b[3~\x1b[D\x1b[A\x1bOd\x1bOc7"},
  };
  for (const Terminal& t : terminals) {
    SCOPED_TRACE(t.name);
    KeyDecoder d = make_key_decoder(127, true);
    d.ctrl_arrows_by_csi = t.ctrl_arrows_by_csi;
    d.keypad_edits = t.keypad_edits;
    EXPECT_EQ(keys_of(feed(d, t.bytes)), keys);
  }
  KeyDecoder d = make_key_decoder(127, true);
  EXPECT_EQ(keys_of(feed(d, "\x1b[D\x1bOw")), (std::vector<KeyPress>{ext(left), chr('7')}));
}

}  // namespace
}  // namespace easter
