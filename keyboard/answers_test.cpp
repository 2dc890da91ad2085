#include "keyboard/answers.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "keyboard/decoder_test.h"

namespace easter {
namespace {

// tmux's answer to CSI 6n CSI 5n after "abc", F1 and Shift-F3 were typed.
TEST(Answers, CursorReportAmidTypedKeys) {
  KeyDecoder d = make_key_decoder(127, true);
  const Fed fed = feed(d, "abc\x1bOP\x1b[1;2R\x1b[24;1R\x1b[0n");
  // Three letters, F1, two cursor reports and the closing status report make seven; the assertion
  // stops the test here, as the indexing below needs them all.
  ASSERT_EQ(fed.results.size(), 7u);
  EXPECT_EQ(fed.results[0].key, chr('a'));
  EXPECT_EQ(fed.results[3].key, ext(59));
  // CSI 1;2R: a report of row 1, column 2, and also Shift-F3.
  EXPECT_EQ(fed.results[4].what, Decoded::cursor_report);
  // The result stays a cursor_report and carries the key beside it, so the caller can choose the
  // reading by whether it awaits a report.
  EXPECT_TRUE(fed.results[4].is_key);
  EXPECT_EQ(fed.results[4].key, ext(86));
  EXPECT_EQ(fed.results[5].what, Decoded::cursor_report);
  // Row 24 rules out the F3 reading whatever the column.
  EXPECT_FALSE(fed.results[5].is_key);
  EXPECT_EQ(fed.results[5].row, 24);
  EXPECT_EQ(fed.results[5].column, 1);
  EXPECT_EQ(fed.results[6].what, Decoded::report_end);
}

// The terminal's answers to the start's questions: DECRQM's CSI ? mode ; Pm $ y (Pm 0 not
// recognized, 1 set, 2 reset, 3 and 4 permanently set and reset), DECRQSS's DCS Ps $ r Pt ST
// for the cursor style (Ps 1, 0 from very old xterms), kitty's CSI ? flags u, XTQMODKEYS's
// CSI > resource ; value m, XTVERSION's DCS > | text ST: one answer each, never a key, fed
// whole or a byte at a time 49 ms apart.
struct AnswerCase {
  // Read as a C string, so a sequence with a NUL byte inside would be cut short there.
  const char* bytes;
  DecodeResult expected;
  const char* what;
};
DecodeResult mode_answer(std::uint16_t mode, std::uint8_t setting) {
  DecodeResult r{Decoded::mode_report, {}, false, 0, 0};
  r.mode = mode;
  r.setting = setting;
  return r;
}
DecodeResult style_answer(std::uint8_t style) {
  DecodeResult r{Decoded::style_report, {}, false, 0, 0};
  r.setting = style;
  return r;
}
DecodeResult region_answer(std::uint8_t top, std::uint8_t bottom) {
  DecodeResult r{Decoded::region_report, {}, false, top, bottom};
  return r;
}
DecodeResult flags_answer(std::uint8_t flags) {
  DecodeResult r{Decoded::keyboard_flags, {}, false, 0, 0};
  r.setting = flags;
  return r;
}
DecodeResult modify_keys_answer(std::uint16_t resource, std::uint8_t value, bool valued) {
  DecodeResult r{Decoded::modify_keys, {}, false, 0, 0};
  r.mode = resource;
  r.setting = value;
  r.valued = valued;
  return r;
}
VersionText version_text(std::string_view text) {
  VersionText v;
  for (std::size_t i = 0; i < text.size(); ++i) v.bytes[i] = text[i];
  v.length = static_cast<std::uint8_t>(text.size());
  return v;
}
DecodeResult version_answer(std::string_view text) {
  DecodeResult r{Decoded::version_report, {}, false, 0, 0};
  r.version = version_text(text);
  return r;
}
const std::string long_version = "\x1bP>|" + std::string(2 * max_version_length, 'v') + "\x1b\\";
const AnswerCase answer_cases[] = {
    {"\x1b[?7;2$y", mode_answer(7, 2), "autowrap reset"},
    {"\x1b[?7;1$y", mode_answer(7, 1), "autowrap set"},
    {"\x1b[?25;2$y", mode_answer(25, 2), "cursor hidden"},
    {"\x1b[?1036;1$y", mode_answer(1036, 1), "Alt sends ESC"},
    {"\x1b[?1036;0$y", mode_answer(1036, 0), "not recognized"},
    {"\x1b[?1036;4$y", mode_answer(1036, 4), "permanently reset"},
    {"\x1b[?99999;3$y", mode_answer(65535, 3), "a mode number out of range, clamped"},
    {"\x1bP1$r4 q\x1b\\", style_answer(4), "steady underline"},
    {"\x1bP1$r2 q\x1b\\", style_answer(2), "steady block"},
    {"\x1bP0$r6 q\x1b\\", style_answer(6), "very old xterm: Ps 0"},
    {"\x1bP1$r q\x1b\\", style_answer(0), "DECSCUSR's parameter left out: 0"},
    {"\x1bP1$r3;20r\x1b\\", region_answer(3, 20), "the scroll region, rows 3 to 20"},
    {"\x1bP1$r1;24r\x1b\\", region_answer(1, 24), "the scroll region, the whole screen"},
    {"\x1b[?0u", flags_answer(0), "kitty's keyboard protocol, no flags pushed"},
    {"\x1b[?1u", flags_answer(1), "kitty's keyboard protocol, disambiguate"},
    {"\x1b[?31u", flags_answer(31), "kitty's keyboard protocol, every flag"},
    {"\x1b[>4;2m", modify_keys_answer(4, 2, true), "modifyOtherKeys at level 2"},
    {"\x1b[>4;0m", modify_keys_answer(4, 0, true), "modifyOtherKeys off"},
    {"\x1b[>4m", modify_keys_answer(4, 0, false), "modifyOtherKeys, no level"},
    {"\x1b[>1;2m", modify_keys_answer(1, 2, true), "modifyCursorKeys"},
    {"\x1bP>|XTerm(379)\x1b\\", version_answer("XTerm(379)"), "xterm's version"},
    {"\x1bP>|kitty(0.26.5)\x1b\\", version_answer("kitty(0.26.5)"), "kitty's version"},
    {"\x1bP>|Konsole 22.12.3\x1b\\", version_answer("Konsole 22.12.3"), "with a blank"},
    {"\x1bP>|\x1b\\", version_answer(""), "an empty version"},
    {long_version.c_str(), version_answer(std::string(max_version_length, 'v')),
     "a long version, cut"},
};

TEST(Answers, AnswersAreAnswersNeverKeys) {
  // The longer gap is one millisecond short of the timeout, the widest pause in which a lone ESC
  // must still wait for the rest of its sequence.
  for (const int gap : {0, esc_timeout_ms - 1}) {
    for (const AnswerCase& c : answer_cases) {
      SCOPED_TRACE(std::string(c.what) + (gap ? ", byte by byte" : ", whole"));
      KeyDecoder d = make_key_decoder(127, true);
      // The trailing k shows where the answer ended: ended too early, its remaining bytes would
      // add results; too late, the k would be swallowed.
      const Fed fed = feed(d, std::string(c.bytes) + "k", gap);
      ASSERT_EQ(fed.results.size(), 2u);
      EXPECT_EQ(fed.results[0], c.expected);
      EXPECT_EQ(fed.results[1].key, chr('k'));
      EXPECT_FALSE(fed.pending);
    }
  }
}

// The answers as a terminal sends them, between keys typed ahead: every key in its order.
TEST(Answers, AnswersAmidTypedKeys) {
  KeyDecoder d = make_key_decoder(127, true);
  // Typed digits stand directly against the answers, so one drawn into a neighbour's parameters
  // would be missing from the keys.
  const Fed fed = feed(d,
                       "1\x1b[?7;2$y9\x1bP1$r4 q\x1b\\\x1bOP\x1b[?25;1$y8\x1b[?1u\x1b[>4;2m"
                       "\x1bP>|XTerm(379)\x1b\\\x1b[24;1R1\x1b[0n\x1b[?62;22c\r");
  // Keys and answers are collected apart, so this checks the order within each list, not how the
  // two interleave.
  std::vector<KeyPress> keys;
  std::vector<Decoded> answers;
  for (const DecodeResult& r : fed.results) {
    if (r.what == Decoded::key) {
      keys.push_back(r.key);
    } else {
      answers.push_back(r.what);
    }
  }
  EXPECT_EQ(keys,
            (std::vector<KeyPress>{chr('1'), chr('9'), ext(59), chr('8'), chr('1'), chr(13)}));
  EXPECT_EQ(answers, (std::vector<Decoded>{
                         Decoded::mode_report, Decoded::style_report, Decoded::mode_report,
                         Decoded::keyboard_flags, Decoded::modify_keys, Decoded::version_report,
                         Decoded::cursor_report, Decoded::report_end, Decoded::attributes_report}));
}

TEST(Answers, AnswersNotedAsTheModesFound) {
  struct Noted {
    DecodeResult answer;
    ModesFound expected;
  };
  const ModeFound set = ModeFound::set, reset = ModeFound::reset, unknown = ModeFound::unknown;
  const Noted cases[] = {
      {mode_answer(7, 2), {reset, unknown, unknown, -1}},
      {mode_answer(7, 1), {set, unknown, unknown, -1}},
      {mode_answer(25, 4), {unknown, reset, unknown, -1}},  // permanently reset
      {mode_answer(1036, 3), {unknown, unknown, set, -1}},  // permanently set
      {mode_answer(1036, 0), {unknown, unknown, ModeFound::not_recognized, -1}},
      {mode_answer(7, 9), {unknown, unknown, unknown, -1}},                   // no such setting
      {mode_answer(1, 1), {unknown, unknown, unknown, -1, set}},              // DECCKM
      {mode_answer(66, 2), {unknown, unknown, unknown, -1, unknown, reset}},  // DECNKM
      {mode_answer(2004, 1), {unknown, unknown, unknown, -1}},                // not asked about
      {style_answer(4), {unknown, unknown, unknown, 4}},
      {style_answer(0), {unknown, unknown, unknown, 0}},
  };
  for (const Noted& c : cases) {
    SCOPED_TRACE(testing::Message() << c.answer.mode << ";" << int(c.answer.setting));
    ModesFound found;
    note_answer(found, c.answer);
    EXPECT_EQ(found, c.expected);
  }
}

// kitty's flags, XTQMODKEYS's level of modifyOtherKeys and XTVERSION's text, as the start
// finds them; an XTQMODKEYS answer about another resource is no answer about modifyOtherKeys.
TEST(Answers, KeyboardProtocolAnswersNoted) {
  struct Noted {
    DecodeResult answer;
    ModesFound expected;
    const char* what;
  };
  // Applies a change to a default record, so a row names only the fields that differ from "no
  // answer".
  const auto with = [](auto change) {
    ModesFound m;
    change(m);
    return m;
  };
  // Flags 0 must still mark the protocol as seen, which tells "none pushed" from silence. For >4m
  // the level stays -1 although `setting` is 0, and resource 1 must leave the record untouched.
  const Noted cases[] = {
      {flags_answer(0), with([](ModesFound& m) { m.kitty_keyboard_seen = true; }), "?0u"},
      {flags_answer(1), with([](ModesFound& m) {
         m.kitty_keyboard_seen = true;
         m.kitty_keyboard_flags = 1;
       }),
       "?1u"},
      {modify_keys_answer(4, 2, true), with([](ModesFound& m) {
         m.modify_other_keys_seen = true;
         m.modify_other_keys = 2;
       }),
       ">4;2m"},
      {modify_keys_answer(4, 0, true), with([](ModesFound& m) {
         m.modify_other_keys_seen = true;
         m.modify_other_keys = 0;
       }),
       ">4;0m"},
      {modify_keys_answer(4, 0, false),
       with([](ModesFound& m) { m.modify_other_keys_seen = true; }), ">4m: no level, -1"},
      {modify_keys_answer(1, 2, true), ModesFound{}, ">1;2m: modifyCursorKeys"},
      {version_answer("XTerm(379)"), with([](ModesFound& m) {
         m.version_seen = true;
         m.version = version_text("XTerm(379)");
       }),
       "XTVERSION"},
  };
  for (const Noted& c : cases) {
    SCOPED_TRACE(c.what);
    ModesFound found;
    note_answer(found, c.answer);
    EXPECT_EQ(found, c.expected);
  }
  ModesFound found;
  note_answer(found, version_answer("foot(1.13.1)"));
  EXPECT_EQ(text_of(found.version), "foot(1.13.1)");
}

// A cursor report on row 1 is also F3 with xterm's modifier parameter 2 .. 16 (Shift-F3 is
// CSI 1 ; 2 R); with the column 1, or beyond 16, no terminal's F3: a report only. CSI R and
// CSI 1 R are F3 and no report.
TEST(Answers, CursorReportsThatAreAlsoKeys) {
  struct Report {
    const char* bytes;
    bool is_key;
    KeyPress key;
  };
  // xterm's parameter is 1 plus a bit sum of Shift 1, Alt 2, Ctrl 4 and Meta 8: 5 - 1 = 4 is Ctrl,
  // and 16 - 1 = 15 is all four, where Alt decides the code. 16 and 17 test both sides of the
  // upper limit; 2;2 has a fitting column but the wrong row.
  const Report cases[] = {
      {"\x1b[1;2R", true, ext(86)},    // Shift-F3
      {"\x1b[1;5R", true, ext(96)},    // Ctrl-F3
      {"\x1b[1;3R", true, ext(106)},   // Alt-F3
      {"\x1b[1;16R", true, ext(106)},  // Meta-Ctrl-Alt-Shift-F3: as Alt
      {"\x1b[1;1R", false, {}},        // the top left corner
      {"\x1b[1;17R", false, {}},
      {"\x1b[1;24R", false, {}},  // behind the prompt "What year do you want? "
      {"\x1b[2;2R", false, {}},
      {"\x1b[25;80R", false, {}},
  };
  for (const Report& c : cases) {
    // Skips the ESC, which would garble the trace.
    SCOPED_TRACE(c.bytes + 1);
    KeyDecoder d = make_key_decoder(127, true);
    const Fed fed = feed(d, c.bytes);
    ASSERT_EQ(fed.results.size(), 1u);
    EXPECT_EQ(fed.results[0].what, Decoded::cursor_report);
    EXPECT_EQ(fed.results[0].is_key, c.is_key);
    // For a plain report the row's key is only a filler and isn't compared.
    if (c.is_key) {
      EXPECT_EQ(fed.results[0].key, c.key);
    }
  }
  // With fewer than two parameters there is no position to report, so the plain F3 code 61 is
  // expected.
  for (const char* f3 : {"\x1b[R", "\x1b[1R"}) {
    KeyDecoder d = make_key_decoder(127, true);
    const Fed fed = feed(d, f3);
    ASSERT_EQ(fed.results.size(), 1u);
    EXPECT_EQ(fed.results[0].what, Decoded::key);
    EXPECT_EQ(fed.results[0].key, ext(61));
  }
}

}  // namespace
}  // namespace easter
