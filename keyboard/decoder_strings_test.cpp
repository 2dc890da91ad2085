// The decoder on control strings (DCS, OSC, APC, PM, SOS): dropped whole however long,
// broken ones too, and one never ended is dropped by the timeout.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "keyboard/decoder.h"
#include "keyboard/decoder_test.h"

namespace easter {
namespace {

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

}  // namespace
}  // namespace easter
