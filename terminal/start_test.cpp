#include "terminal/start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "terminal/start_fixture.h"
#include "terminal/tty.h"

namespace easter {
namespace {

// One round: a cursor report, the questions, a second cursor report, in one write. The
// answers are what was found, and the keys typed meanwhile stay queued, in order; nothing
// past the second report is read.
TEST_F(StartFixture, OneRoundAsksAndTakesTheAnswers) {
  const Environment environment;
  found = found_by_type("xterm", false);
  answer(
      "a\x1b[5;7R\x1b[?7;2$y\x1b[?25;1$y"
      "b\x1bP1$r4 q\x1b\\\x1bP1$r3;20r\x1b\\\x1b[5;7Rc");
  ask_terminal(found, screen, keyboard);
  EXPECT_EQ(drain_pipe(screen_pipe[0]),
            "\x1b[6n\x1b[?7$p\x1b[?25$p\x1b[?1036$p\x1bP$q q\x1b\\\x1bP$qr\x1b\\\x1b[>q\x1b[c"
            "\x1b[6n");
  EXPECT_TRUE(found.reports_cursor);
  EXPECT_EQ(found.row, 5);
  EXPECT_EQ(found.column, 7);
  EXPECT_EQ(found.modes.autowrap, ModeFound::reset);
  EXPECT_EQ(found.modes.cursor_visible, ModeFound::set);
  EXPECT_EQ(found.modes.meta_sends_escape, ModeFound::unknown);
  EXPECT_EQ(found.modes.cursor_style, 4);
  EXPECT_EQ(found.modes.region_top, 3);
  EXPECT_EQ(found.modes.region_bottom, 20);
  EXPECT_EQ(keyboard_take(keyboard).key, (KeyPress{KeyKind::character, 'a'}));
  EXPECT_EQ(keyboard_take(keyboard).key, (KeyPress{KeyKind::character, 'b'}));
  EXPECT_EQ(keyboard_take(keyboard).status, KeyStatus::end_of_input) << "c is not read yet";
}

// What goes between the two reports follows from what the terminal is, by its type and
// its host's variables: nothing a terminal is known to show or pass on.
TEST_F(StartFixture, TheQuestionsFollowWhatTheTerminalIs) {
  const Environment environment;
  const std::string modes = "\x1b[?7$p\x1b[?25$p\x1b[?1036$p";
  const std::string strings = "\x1bP$q q\x1b\\\x1bP$qr\x1b\\\x1b[>q";
  const std::string xterm = strings + "\x1b[c";  // DA1, which tells pterm
  struct Case {
    const char* term;
    const char* variable;  // set to "1" for the case
    bool keys_from_terminal;
    TerminalKind kind;
    std::string questions;
  };
  const Case cases[] = {
      {"xterm-256color", nullptr, true, TerminalKind::xterm_like,
       modes + xterm + "\x1b[?u\x1b[?4m"},
      {"xterm-256color", nullptr, false, TerminalKind::xterm_like, modes + xterm},
      {"foot", nullptr, true, TerminalKind::xterm_like, modes + xterm + "\x1b[?u\x1b[?4m"},
      {"mlterm", nullptr, false, TerminalKind::xterm_like, modes + xterm},
      // kitty logs a parse error for XTQMODKEYS.
      {"xterm-kitty", nullptr, true, TerminalKind::kitty, modes + strings + "\x1b[?u"},
      {"xterm-256color", "KITTY_WINDOW_ID", true, TerminalKind::kitty, modes + strings + "\x1b[?u"},
      // zutty prints a letter for each DECRQM.
      {"xterm-256color", "ZUTTY_VERSION", false, TerminalKind::zutty, ""},
      // GNU screen passes control strings on; st takes CSI ? u as a cursor restore; Eterm
      // shows DECRQSS.
      {"screen", nullptr, true, TerminalKind::screen, modes},
      {"screen-256color", "STY", true, TerminalKind::screen, modes},
      {"screen-256color", "TMUX", true, TerminalKind::tmux, modes},
      {"tmux-256color", "TMUX", true, TerminalKind::tmux, modes},
      // An xterm type with TMUX: tmux's default-terminal, or a terminal inside tmux.
      {"xterm-256color", "TMUX", true, TerminalKind::xterm_like, modes + xterm + "\x1b[?u\x1b[?4m"},
      // dvtm inherits TMUX from the tmux it runs in, and is not tmux.
      {"dvtm-256color", "TMUX", true, TerminalKind::dvtm, modes},
      {"st-256color", nullptr, true, TerminalKind::plain, modes},
      {"rxvt-unicode-256color", nullptr, true, TerminalKind::plain, modes},
      {"Eterm", nullptr, true, TerminalKind::plain, modes},
      {"eterm-color", nullptr, true, TerminalKind::plain, modes},
      {"xterm-256color", "INSIDE_EMACS", true, TerminalKind::plain, modes},
      {"xterm-256color", "KONSOLE_VERSION", true, TerminalKind::plain, modes},
      {"alacritty", nullptr, true, TerminalKind::plain, modes},
      {"linux", nullptr, true, TerminalKind::linux_console, modes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + (c.variable ? c.variable : ""));
    if (c.variable != nullptr) setenv(c.variable, "1", 1);
    TerminalFound f = found_by_type(c.term, c.keys_from_terminal);
    f.keypad = {};  // the machine's terminfo is not the point here
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(start_questions(f), c.questions);
    if (c.variable != nullptr) unsetenv(c.variable);
  }
}

// Where the two reports differ, the terminal printed some of the questions (zutty's and
// qterminal's DECRQM letters, pterm's DECRQSS): the cells between are wiped, and the run
// starts at the first. Two reports too far apart for that: the first was a key typed.
TEST_F(StartFixture, TheStartPlaceFromTheTwoReports) {
  const auto reports = [](int seen, CursorReport first, CursorReport last) {
    RoundReports r;
    r.seen = seen;
    r.first = first;
    r.last = last;
    return r;
  };
  struct Case {
    const char* what;
    RoundReports reports;
    StartPlace place;
  };
  const Case cases[] = {
      {"no report", reports(0, {}, {}), {}},
      {"only one", reports(1, {5, 7}, {5, 7}), {5, 7}},
      {"the same twice", reports(2, {5, 7}, {5, 7}), {5, 7}},
      {"five letters printed", reports(2, {5, 7}, {5, 12}), {5, 7, false, 5, 7, 5}},
      {"printed over the row's end", reports(2, {5, 78}, {6, 3}), {5, 78, false, 5, 78, 5}},
      {"printed from the last row, which scrolled",
       reports(2, {25, 78}, {25, 3}),
       {24, 78, false, 24, 78, 5}},
      {"more than was asked: Shift-F3 typed", reports(2, {1, 2}, {24, 1}), {24, 1, true}},
      {"behind, not on the last row", reports(2, {5, 7}, {5, 3}), {5, 3, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(start_place(c.reports, 80, 25, 40), c.place);
  }
}

// The letters zutty prints for its DECRQMs: wiped with spaces from the first report on,
// and the run starts there.
TEST_F(StartFixture, WhatTheTerminalPrintedIsWiped) {
  answer("\x1b[5;7R\x1b[5;9R");
  ask_terminal(found, screen, keyboard);
  const std::string asked = drain_pipe(screen_pipe[0]);
  EXPECT_EQ(asked.substr(asked.rfind("\x1b[6n") + 4), "\x1b[5;7H  ");
  EXPECT_EQ(found.row, 5);
  EXPECT_EQ(found.column, 7);
}

// dvtm counts its rows and columns from 0: its report of the top left is row 1, column 1.
TEST_F(StartFixture, DvtmCountsFromZero) {
  const Environment environment;
  found = found_by_type("dvtm-256color", false);
  answer("\x1b[0;0R\x1b[0;0R");
  ask_terminal(found, screen, keyboard);
  EXPECT_EQ(found.row, 1);
  EXPECT_EQ(found.column, 1);
  new_start();
  found = found_by_type("dvtm", false);
  answer("\x1b[9;4R\x1b[9;4R");
  ask_terminal(found, screen, keyboard);
  EXPECT_EQ(found.row, 10);
  EXPECT_EQ(found.column, 5);
}

// kitty's cursor style answer is not its shape: the end gives it back its configured shape
// (DECSCUSR 0), whether its type or its version tells it is kitty; xterm under
// TERM=xterm-kitty tells its own version, and its answer is taken.
TEST_F(StartFixture, TheVersionToldWinsOverTheType) {
  const Environment environment;
  struct Case {
    const char* term;
    const char* answers;
    int style;
    KeyProtocol protocol;
  };
  const Case cases[] = {
      {"xterm-256color", "\x1bP1$r1 q\x1b\\\x1bP>|kitty(0.26.5)\x1b\\\x1b[?0u", -1,
       KeyProtocol::kitty},
      {"xterm-kitty", "\x1bP1$r1 q\x1b\\\x1b[?0u", -1, KeyProtocol::kitty},
      {"xterm-kitty", "\x1bP1$r2 q\x1b\\\x1bP>|XTerm(379)\x1b\\", 2,
       KeyProtocol::modify_other_keys},
      {"xterm-256color", "\x1bP1$r2 q\x1b\\", 2, KeyProtocol::legacy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    new_start();
    found = found_by_type(c.term, true);
    found.keypad = {};
    answer(std::string("\x1b[3;1R") + c.answers + "\x1b[3;1R");
    ask_terminal(found, screen, keyboard);
    EXPECT_EQ(found.modes.cursor_style, c.style);
    EXPECT_EQ(key_protocol(found), c.protocol);
  }
  register_run_undo(found, screen);
  EXPECT_NE(restored().find("\x1b[2 q"), std::string::npos);
}

// xterm, told by its version, takes modifyOtherKeys, and its keys are decoded as xterm
// sends them then (Esc and a key at once are two keys); through tmux, which sends Alt with
// a key as Esc and the key, they are not; kitty's protocol needs none of it.
TEST_F(StartFixture, OnlyXtermItselfHasItsKeysDecodedAsModifyOtherKeysSendsThem) {
  const Environment environment;
  found = found_by_type("xterm", true);
  answer("\x1b[3;1R\x1b[?7;1$y\x1bP1$r2 q\x1b\\\x1bP>|XTerm(379)\x1b\\\x1b[3;1R");
  ask_terminal(found, screen, keyboard);
  ASSERT_EQ(key_protocol(found), KeyProtocol::modify_other_keys);
  EXPECT_TRUE(decodes_modify_other_keys(found));
  found.kind = TerminalKind::tmux;
  EXPECT_EQ(key_protocol(found), KeyProtocol::modify_other_keys);
  EXPECT_FALSE(decodes_modify_other_keys(found));
  // An xterm type with TMUX set: tmux, unless the terminal named itself.
  found.kind = TerminalKind::xterm_like;
  found.tmux_variable = true;
  EXPECT_TRUE(decodes_modify_other_keys(found)) << "xterm said it is xterm";
  found.modes = {};
  EXPECT_EQ(key_protocol(found), KeyProtocol::modify_other_keys);
  EXPECT_FALSE(decodes_modify_other_keys(found));
  found.modes.version_seen = true;
  found.modes.version.length = 0;
  EXPECT_EQ(key_protocol(found), KeyProtocol::legacy);
  found.tmux_variable = false;
  found.kind = TerminalKind::dvtm;
  found.modes = {};
  EXPECT_EQ(key_protocol(found), KeyProtocol::legacy);
  found.kind = TerminalKind::xterm_like;
  found.modes.kitty_keyboard_seen = true;
  EXPECT_FALSE(decodes_modify_other_keys(found));
}

// pterm tells itself by DA1's VT102 answer and no DECRQM answered: with its cursor keys in
// application mode, its Ctrl-arrows come as CSI D and CSI C. zutty keeps its keypad's
// DECKPAM, under which its keypad's codes are the editing keys.
TEST_F(StartFixture, PtermsCtrlArrowsAndZuttysKeypad) {
  const Environment environment;
  found = found_by_type("xterm", true);
  found.keypad = {"\x1b[?1h", "\x1b[?1l"};
  answer("\x1b[3;1R\x1b[?6c\x1b[3;8R");
  ask_terminal(found, screen, keyboard);
  EXPECT_TRUE(ctrl_arrows_by_csi(found));
  found.modes.autowrap = ModeFound::set;  // a DECRQM answered: not pterm
  EXPECT_FALSE(ctrl_arrows_by_csi(found));
  found.modes = {};
  EXPECT_FALSE(ctrl_arrows_by_csi(found)) << "no VT102 answer";
  setenv("ZUTTY_VERSION", "0.14", 1);
  found = found_by_type("xterm-256color", true);
  found.keypad = {"\x1b[?1h\x1b=", "\x1b[?1l\x1b>"};
  EXPECT_TRUE(keypad_edits(found));
  EXPECT_FALSE(ctrl_arrows_by_csi(found));
}

// A terminal that does not answer: the wait ends at its deadline, and nothing was found.
TEST_F(StartFixture, NoAnswerFindsNothing) {
  close(key_pipe[1]);  // hung up: the wait ends at once
  key_pipe[1] = open("/dev/null", O_WRONLY);
  ask_terminal(found, screen, keyboard);
  EXPECT_FALSE(found.reports_cursor);
  EXPECT_EQ(found.modes, ModesFound{});
}

// The type tells urxvt's own cursor style, and keypad transmit mode only where the keys
// come from the terminal; smkx's DECKPAM is left out where it sets DECCKM too, but for st,
// whose Ins and Del need it.
TEST_F(StartFixture, FoundByType) {
  EXPECT_EQ(found_by_type("rxvt-unicode-256color", false).unanswered_cursor_style, 2);
  EXPECT_EQ(found_by_type("xterm", false).unanswered_cursor_style, -1);
  EXPECT_TRUE(found_by_type("xterm", false).keypad.enter.empty());
  const KeypadStrings xterm{"\x1b[?1h\x1b=", "\x1b[?1l\x1b>"};
  EXPECT_EQ(cursor_keys_only(xterm).enter, "\x1b[?1h");
  EXPECT_EQ(cursor_keys_only(xterm).leave, "\x1b[?1l");
  const KeypadStrings urxvt{"\x1b=", "\x1b>"};
  EXPECT_EQ(cursor_keys_only(urxvt).enter, "\x1b=");
}

// What the terminal does to its rows at a new width, from its type and the variables it
// sets (the test's own cleared first), then from its version's answer.
TEST_F(StartFixture, RowsAtANewWidthByTypeAndVersion) {
  const Environment environment;
  static constexpr const char* more[] = {"VIM_TERMINAL", "NVIM", "VTE_VERSION", "TERM_PROGRAM",
                                         "XTERM_VERSION"};
  std::vector<std::pair<std::string, std::string>> kept;
  for (const char* name : more) {
    if (const char* value = std::getenv(name)) kept.emplace_back(name, value);
    unsetenv(name);
  }
  struct Case {
    const char* term;
    const char* variable;  // set to "1", or none
    const char* value;
    RowsAtNewWidth rows;
  } const cases[] = {
      {"xterm-256color", nullptr, nullptr, RowsAtNewWidth::unknown},
      {"xterm", "XTERM_VERSION", "1", RowsAtNewWidth::cut},
      {"st-256color", nullptr, nullptr, RowsAtNewWidth::cut},
      {"mlterm", nullptr, nullptr, RowsAtNewWidth::cut},
      {"xterm-256color", "VTE_VERSION", "1", RowsAtNewWidth::reflowed},
      {"xterm-256color", "TERM_PROGRAM", "vscode", RowsAtNewWidth::reflowed},
      {"xterm-kitty", nullptr, nullptr, RowsAtNewWidth::reflowed},
      {"foot", nullptr, nullptr, RowsAtNewWidth::reflowed},
      {"tmux-256color", nullptr, nullptr, RowsAtNewWidth::reflowed},
      {"screen-256color", "TMUX", "1", RowsAtNewWidth::reflowed},
      {"xterm-256color", "TMUX", "1", RowsAtNewWidth::reflowed},
      {"screen-256color", nullptr, nullptr, RowsAtNewWidth::unknown},
      {"xterm-256color", "NVIM", "1", RowsAtNewWidth::unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    if (c.variable != nullptr) setenv(c.variable, c.value, 1);
    EXPECT_EQ(found_by_type(c.term, false).rows_at_new_width, c.rows);
    if (c.variable != nullptr) unsetenv(c.variable);
  }
  // xterm's own answer, wherever it runs; kitty's under another type.
  for (const auto& [version, rows] : {std::pair{"XTerm(379)", RowsAtNewWidth::cut},
                                      std::pair{"kitty(0.26.5)", RowsAtNewWidth::reflowed}}) {
    SCOPED_TRACE(version);
    setenv("VTE_VERSION", "1", 1);
    new_start();
    found = found_by_type("xterm-256color", true);
    found.keypad = {};
    answer(std::string("\x1b[3;1R\x1bP>|") + version + "\x1b\\\x1b[3;1R");
    ask_terminal(found, screen, keyboard);
    EXPECT_EQ(found.rows_at_new_width, rows);
    unsetenv("VTE_VERSION");
  }
  for (const auto& [name, value] : kept) setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace
}  // namespace easter
