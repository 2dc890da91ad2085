// The decoder on control strings (DCS, OSC, APC, PM, SOS): dropped whole however long,
// and one broken off or cut off by the timeout loses only itself.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "keyboard/decoder.h"
#include "keyboard/decoder_test.h"

namespace easter {
namespace {

// A control string broken off, never ended or too long loses only itself: the byte that
// broke it off, and what follows, are keys.
TEST(KeyDecoder, BrokenControlStringLosesOnlyItself) {
  struct Broken {
    std::string bytes;
    std::vector<KeyPress> keys;
    const char* what;
  };
  const Broken cases[] = {
      {"\x1bP1$r4 q\rk", {chr(13), chr('k')}, "Enter typed into it"},
      {"\x1bP1$r4 q\x1b[Ak", {ext(72), chr('k')}, "a new sequence before its ST"},
      {"\x1bP1$r4 q\x1b\x1bk", {chr('k')}, "ESC ESC: Alt-Esc, dropped, then k"},
      {"\x1bP1$r4 q\xc3\xa9k", {chr(130), chr('k')}, "a typed character"},
      {"\x1bP1$r" + std::string(200, '4') + " q\x1b\\k", {chr('k')}, "overlong, skipped whole"},
      // However long, a string is never given up: what follows is not typed.
      {"\x1bP1$r" + std::string(4 * max_string_kept, 'x') + "\rk",
       {chr(13), chr('k')},
       "no ST, however long: dropped up to the Enter that breaks it off"},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.what);
    KeyDecoder d = make_key_decoder(127, true);
    std::vector<KeyPress> keys;
    for (const DecodeResult& r : feed(d, c.bytes).results) {
      EXPECT_NE(r.what, Decoded::style_report);
      if (r.what == Decoded::key) keys.push_back(r.key);
    }
    EXPECT_EQ(keys, c.keys);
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

// A control string cut off, by a control byte or by the timeout, loses only itself: the
// byte is taken as it is, and what is typed after the quiet are keys.
TEST(KeyDecoder, ControlStringCutOffLosesOnlyItself) {
  KeyDecoder d = make_key_decoder(127, true);
  EXPECT_EQ(keys_of(feed(d, "\x1b]lunended title\x03")), std::vector<KeyPress>{chr(3)});
  EXPECT_EQ(keys_of(feed(d, "\x1b_unended")), std::vector<KeyPress>{});
  EXPECT_EQ(decoder_elapsed(d, esc_timeout_ms).what, Decoded::drop);
  EXPECT_EQ(keys_of(feed(d, "19")), (std::vector<KeyPress>{chr('1'), chr('9')}));
}

}  // namespace
}  // namespace easter
