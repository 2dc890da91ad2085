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

// One row per sequence a terminal sends (see terminal.md, section 1).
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

TEST(KeyDecoder, LoneEscIsTheEscKeyAfter50ms) {
  KeyDecoder d = make_key_decoder(127, true);
  EXPECT_EQ(decoder_feed(d, 0x1B).what, Decoded::need_more);
  EXPECT_EQ(decoder_time_left(d), 50);
  EXPECT_EQ(decoder_elapsed(d, 49).what, Decoded::need_more);  // 49 ms: could still be a sequence
  EXPECT_EQ(decoder_time_left(d), 1);
  const DecodeResult r = decoder_elapsed(d, 1);  // 50 ms
  EXPECT_EQ(r.what, Decoded::key);
  EXPECT_EQ(r.key, chr(27));
  EXPECT_FALSE(decoder_pending(d));
}

// Each byte restarts the wait: 49 ms after ESC, then x, is Alt-X, not Esc and x.
TEST(KeyDecoder, EscThenLetterWithin49msIsAlt) {
  KeyDecoder d = make_key_decoder(127, true);
  const Fed fed = feed(d, "\x1bx", 49);
  ASSERT_EQ(fed.results.size(), 1u);
  EXPECT_EQ(fed.results[0].key, ext(45));
}

// xterm with modifyOtherKeys at level 2 sends Alt-7 as CSI 27 ; 3 ; 55 ~ and Ctrl-H as
// CSI 27 ; 5 ; 104 ~, but Esc as ESC and Ctrl-Backspace as 08: ESC and a byte that came at
// once are Esc and that byte's key, and 08 is Ctrl-Backspace, unless it is the Backspace.
TEST(KeyDecoder, UnderModifyOtherKeysEscAndAByteAreTwoKeys) {
  struct Row {
    const char* what;
    std::uint8_t erase;
    std::string_view bytes;
    std::vector<KeyPress> keys;
  };
  const Row rows[] = {
      {"Esc, 7",
       127,
       "\x1b"
       "7",
       {chr(27), chr('7')}},
      {"Esc, x", 127, "\x1bx", {chr(27), chr('x')}},
      {"Esc, Esc, 5",
       127,
       "\x1b\x1b"
       "5",
       {chr(27), chr(27), chr('5')}},
      {"Esc, Enter", 127, "\x1b\r", {chr(27), chr(13)}},
      {"Esc, \u00e9", 127, "\x1b\xc3\xa9", {chr(27), chr(0x82)}},
      {"Ctrl-Backspace", 127, "\x08", {chr(127)}},
      {"Backspace where it is 08", 8, "\x08", {chr(8)}},
      {"Alt-7 as modifyOtherKeys sends it", 127, "\x1b[27;3;55~", {ext(126)}},
      {"Ctrl-Up still a sequence", 127, "\x1b[1;5A", {ext(141)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    KeyDecoder d = make_key_decoder(row.erase, true);
    d.modify_other_keys = true;
    const Fed fed = feed(d, row.bytes);
    std::vector<KeyPress> keys;
    for (const DecodeResult& r : fed.results) {
      if (r.what == Decoded::key) keys.push_back(r.key);
    }
    EXPECT_EQ(keys, row.keys);
    EXPECT_FALSE(fed.pending);
  }
}

TEST(KeyDecoder, EscapeLeftAloneAfterBracketOrO) {
  struct Timed {
    const char* bytes;
    DecodeResult expected;
  };
  const Timed cases[] = {
      {"\x1b[", {Decoded::key, ext(26), false, 0, 0}},  // Alt-[
      {"\x1bO", {Decoded::key, ext(24), false, 0, 0}},  // Alt-O
      {"\x1b[1;5", {Decoded::drop, {}, false, 0, 0}},   // a broken-off sequence
      {"\xc3", {Decoded::drop, {}, false, 0, 0}},       // half a character
  };
  for (const Timed& c : cases) {
    SCOPED_TRACE(c.bytes + 1);
    KeyDecoder d = make_key_decoder(127, true);
    EXPECT_TRUE(feed(d, c.bytes).results.empty());
    EXPECT_EQ(decoder_elapsed(d, 50), c.expected);
  }
}

// ESC ESC is Alt-Esc, which has no PC code and is dropped, not two Esc presses that would
// erase the reply; before ESC [ or ESC O it is the Alt of the sequence (rxvt's Alt-Up).
TEST(KeyDecoder, TwoEscapesAreAltEscOrAnAltSequence) {
  struct Escapes {
    std::string_view bytes;
    std::vector<KeyPress> keys;
  };
  const Escapes cases[] = {
      {"\x1b\x1b", {}},  // Alt-Esc, settled by the timeout
      {"\x1b\x1b"
       "5",
       {chr('5')}},                             // Alt-Esc, then a digit typed
      {"\x1b\x1b[A", {ext(pc_key::alt_up)}},    // rxvt: Alt-Up
      {"\x1b\x1bOd", {ext(pc_key::alt_left)}},  // rxvt: Alt with its Ctrl-Left
      {"\x1b\x1b[3~", {ext(pc_key::alt_del)}},  // rxvt: Alt-Del
      {"\x1b\x1b\x1b", {chr(27)}},  // Alt-Esc, then an ESC that the timeout makes the Esc key
  };
  for (const Escapes& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    KeyDecoder d = make_key_decoder(127, true);
    std::vector<KeyPress> keys;
    for (const DecodeResult& r : feed(d, c.bytes).results) {
      if (r.what == Decoded::key) keys.push_back(r.key);
    }
    const DecodeResult settled = decoder_elapsed(d, esc_timeout_ms);
    if (settled.what == Decoded::key) keys.push_back(settled.key);
    EXPECT_EQ(keys, c.keys);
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

// ESC P is also Alt-P (Alt-Shift-P): alone after the timeout, or with a byte after it that
// starts no control string, which is then a key of its own.
TEST(KeyDecoder, EscPThatStartsNoStringIsAltP) {
  struct AltP {
    const char* bytes;
    std::vector<KeyPress> keys;
  };
  const AltP cases[] = {
      {"\x1bPk", {ext(25), chr('k')}},
      {"\x1bP\r", {ext(25), chr(13)}},
      {"\x1bP\x1b[A", {ext(25), ext(72)}},
      {"\x1bP\x1bP\x1bPa", {ext(25), ext(25), ext(25), chr('a')}},
  };
  for (const AltP& c : cases) {
    SCOPED_TRACE(c.bytes + 1);
    KeyDecoder d = make_key_decoder(127, true);
    std::vector<KeyPress> keys;
    for (const DecodeResult& r : feed(d, c.bytes).results) keys.push_back(r.key);
    EXPECT_EQ(keys, c.keys);
  }
  KeyDecoder d = make_key_decoder(127, true);
  EXPECT_TRUE(feed(d, "\x1bP").results.empty());
  EXPECT_EQ(decoder_elapsed(d, esc_timeout_ms).key, ext(25));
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

// The key presses among what was fed.
std::vector<KeyPress> keys_of(const Fed& fed) {
  std::vector<KeyPress> keys;
  for (const DecodeResult& r : fed.results) {
    if (r.what == Decoded::key) keys.push_back(r.key);
  }
  return keys;
}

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

// Everything up to a control string's ST belongs to it: a control byte or an ESC inside
// (a string smuggled into an answer, a key sequence) breaks it, and the broken string is
// dropped whole at its ST, no tail of it typed. CAN ends it at once.
TEST(KeyDecoder, BrokenControlStringIsDroppedWhole) {
  struct Broken {
    std::string bytes;
    const char* what;
  };
  const Broken cases[] = {
      {"\x1bP1$r2;\x1b]0;PWNED\x07 q\x1b\\", "an OSC inside a DECRQSS answer"},
      {"\x1bP1$r4 q\r\x1b\\", "a control byte inside"},
      {"\x1bP1$r4 q\x1b[A\x1b\\", "a key's sequence inside"},
      {"\x1bP1$r4 q\x1b\x1b\\", "ESC ESC \\"},
      {"\x1bP1$r4 q\x18", "CAN"},
      {"\x1b]0;title\x1b[31m\x07", "an OSC with a CSI inside"},
      {"\x1bP1$r" + std::string(200, '4') + " q\x1b\\", "overlong, skipped whole"},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.what);
    KeyDecoder d = make_key_decoder(127, true);
    const Fed fed = feed(d, c.bytes + "k");
    for (const DecodeResult& r : fed.results) EXPECT_NE(r.what, Decoded::style_report);
    EXPECT_EQ(keys_of(fed), std::vector<KeyPress>{chr('k')});
    EXPECT_FALSE(decoder_pending(d));
  }
}

// Control strings a terminal or a paste sends are dropped whole, however long, and the
// key after each comes as typed; fed whole or a byte at a time.
TEST(KeyDecoder, ControlStringsAreDroppedWhole) {
  struct Dropped {
    std::string bytes;
    const char* what;
  };
  const std::string many(40 * max_string_kept, 'x');
  const Dropped cases[] = {
      {"\x1b]lxterm title\x1b\\", "xterm's title report (OSC l)"},
      {"\x1b]Licon label\x1b\\", "xterm's icon label report (OSC L)"},
      {"\x1b]0;caf\xc3\xa9 menu\x07", "an OSC with UTF-8, ended by BEL"},
      {"\x1b]11;rgb:0000/0000/0000\x1b\\", "a colour report"},
      {"\x1b]52;c;" + many + "\x07", "a long OSC 52"},
      {"\x1b]l" + many + "\x1b\\", "a long title"},
      {"\x1bP1+r" + many + "\x1b\\", "a long DCS (XTGETTCAP's answer)"},
      {"\x1bP1$r" + std::string(300, '4') + " q\x1b\\", "a DCS of 300 bytes"},
      {"\x1bP>|" + many + "\x1b\\", "a long XTVERSION answer: cut, not typed"},
      {"\x1b_Gi=1;OK\x1b\\", "an APC (kitty's graphics answer)"},
      {"\x1b_" + many + "\x1b\\", "a long APC"},
      {"\x1b^private\x1b\\", "a PM"},
      {"\x1bXa string \xc3\xa9\x1b\\", "an SOS"},
      {"\x1b[4;2$y", "DECRPM without the ?"},
      {"\x1b[12;1$y", "DECRPM without the ?, another mode"},
      {"\x1b[?1;2c", "DA1"},
      {"\x1b[>1;4000;29c", "DA2"},
  };
  for (const Dropped& c : cases) {
    SCOPED_TRACE(c.what);
    for (const int gap : {0, esc_timeout_ms - 1}) {
      KeyDecoder d = make_key_decoder(127, true);
      const Fed fed = feed(d, c.bytes + "k", gap);
      EXPECT_EQ(keys_of(fed), std::vector<KeyPress>{chr('k')}) << "gap " << gap;
      EXPECT_FALSE(fed.pending);
    }
  }
}

// ESC and a control string's introducer, left alone for the timeout or followed by a byte
// that begins no such string, is Alt with the introducer's key, as ESC P is Alt-P: Alt-],
// Alt-_ (Alt-minus's key), Alt-^ (Alt-6's), Alt-X.
TEST(KeyDecoder, IntroducerThatStartsNoStringIsAnAltKey) {
  struct Introduced {
    const char* bytes;
    std::vector<KeyPress> keys;
  };
  const Introduced cases[] = {
      {"\x1b]", {ext(27)}},
      {"\x1b_", {ext(130)}},
      {"\x1b^", {ext(125)}},
      {"\x1bX", {ext(45)}},
      {"\x1b]x", {ext(27), chr('x')}},
      {"\x1b]\r", {ext(27), chr(13)}},
      {"\x1b_\x1b[A", {ext(130), ext(72)}},
      {"\x1bX\x7f", {ext(45), chr(8)}},
  };
  for (const Introduced& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    KeyDecoder d = make_key_decoder(127, true);
    std::vector<KeyPress> keys = keys_of(feed(d, c.bytes));
    const DecodeResult settled = decoder_elapsed(d, esc_timeout_ms);
    if (settled.what == Decoded::key) keys.push_back(settled.key);
    EXPECT_EQ(keys, c.keys);
    EXPECT_FALSE(decoder_pending(d));
  }
}

// A control string never ended, however long, is dropped by the timeout: what is typed
// after the quiet are keys.
TEST(KeyDecoder, ControlStringNeverEndedIsDroppedByTheTimeout) {
  for (const std::string& unended :
       {std::string("\x1b]lunended title\x03"), std::string("\x1b_unended"),
        "\x1bP1$r" + std::string(4 * max_string_kept, 'x') + "\r"}) {
    SCOPED_TRACE(testing::PrintToString(unended));
    KeyDecoder d = make_key_decoder(127, true);
    EXPECT_EQ(keys_of(feed(d, unended)), std::vector<KeyPress>{});
    EXPECT_EQ(decoder_elapsed(d, esc_timeout_ms).what, Decoded::drop);
    EXPECT_EQ(keys_of(feed(d, "19")), (std::vector<KeyPress>{chr('1'), chr('9')}));
  }
}

// A lone ESC held while an answer is owed (escape_hold_ms) is the Esc key only once its
// hold is over; held or not, decoder_escape_key settles it at once.
TEST(KeyDecoder, AHeldEscapeWaitsItsHold) {
  KeyDecoder d = make_key_decoder(127, true);
  d.escape_hold_ms = answer_split_ms;
  EXPECT_TRUE(feed(d, "\x1b").results.empty());
  EXPECT_EQ(decoder_elapsed(d, esc_timeout_ms).what, Decoded::need_more);
  EXPECT_EQ(decoder_time_left(d), answer_split_ms - esc_timeout_ms);
  EXPECT_EQ(decoder_elapsed(d, answer_split_ms).key, chr(27));
  EXPECT_TRUE(feed(d, "\x1b").results.empty());
  EXPECT_TRUE(decoder_escape_alone(d));
  EXPECT_EQ(decoder_escape_key(d).key, chr(27));
  EXPECT_FALSE(decoder_pending(d));
}

}  // namespace
}  // namespace easter
