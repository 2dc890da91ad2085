// The decoder on ESC: the lone Esc and its timeout, Alt as ESC before a key, ESC before
// an introducer that starts no sequence or control string, and the two keys of ESC and a
// byte under modifyOtherKeys.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "keyboard/decoder.h"
#include "keyboard/decoder_test.h"

namespace easter {
namespace {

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
