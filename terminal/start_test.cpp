#include "terminal/start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "runtime/pipe_drain.h"
#include "terminal/tty.h"

namespace easter {
namespace {

// An 80x25 screen writing into a pipe, a keyboard reading a second one (what the test
// writes there is what the terminal answered), and the restore's bytes into a third.
struct StartFixture : testing::Test {
  int screen_pipe[2] = {-1, -1};
  int undo_pipe[2] = {-1, -1};
  int key_pipe[2] = {-1, -1};
  Screen screen;
  Keyboard keyboard;
  TerminalFound found;
  void SetUp() override {
    ASSERT_EQ(pipe(screen_pipe), 0);
    ASSERT_EQ(pipe(undo_pipe), 0);
    ASSERT_EQ(pipe(key_pipe), 0);
    for (const int fd : {screen_pipe[0], undo_pipe[0]}) fcntl(fd, F_SETFL, O_NONBLOCK);
    new_start();
  }
  // A new terminal over the same pipes, nothing found and nothing registered yet: for each
  // case of a table.
  void new_start(bool linux_console = false) {
    tty::reset_for_test();
    tty::set_undo_output(undo_pipe[1]);
    found = TerminalFound{};
    found.linux_console = linux_console;
    found.asks_cursor_style = !linux_console;
    screen = make_screen(screen_pipe[1], 80, 25, true, linux_console);
    keyboard = make_keyboard(key_pipe[0], 127, true);
  }
  void TearDown() override {
    tty::reset_for_test();
    for (const int* p : {screen_pipe, undo_pipe, key_pipe}) {
      close(p[0]);
      close(p[1]);
    }
  }
  void answer(std::string_view bytes) {
    ASSERT_EQ(write(key_pipe[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  std::string written() {
    screen_flush(screen);
    return drain_pipe(screen_pipe[0]);
  }
  std::string restored() {
    tty::restore();
    return drain_pipe(undo_pipe[0]);
  }
  // The run set up as the start does it, from what was found: the inverses, then the changes.
  std::string begin(std::uint8_t row, std::uint8_t column) {
    register_run_undo(found, screen);
    screen_start(screen, row, column);
    return drain_pipe(screen_pipe[0]);
  }
};

// The mode questions go out with the cursor position request, before its sentinel, in one
// write; a terminal that answered them is asked the cursor style in a second round with a
// sentinel of its own. The answers are what was found, and the keys typed meanwhile stay
// queued, in order.
TEST_F(StartFixture, TwoRoundTripsAskAndTakeTheAnswers) {
  answer(
      "a\x1b[?7;2$y\x1b[?25;1$y\x1b[5;7R\x1b[0n"
      "b\x1bP1$r4 q\x1b\\\x1b[0nc");
  ask_terminal(found, screen, keyboard);
  EXPECT_EQ(drain_pipe(screen_pipe[0]),
            "\x1b[?7$p\x1b[?25$p\x1b[?1036$p\x1b[6n\x1b[5n"  // the first round
            "\x1bP$q q\x1b\\\x1b[5n");                       // the second
  EXPECT_TRUE(found.reports_cursor);
  EXPECT_EQ(found.row, 5);
  EXPECT_EQ(found.column, 7);
  EXPECT_EQ(found.modes.autowrap, ModeFound::reset);
  EXPECT_EQ(found.modes.cursor_visible, ModeFound::set);
  EXPECT_EQ(found.modes.meta_sends_escape, ModeFound::unknown);
  EXPECT_EQ(found.modes.cursor_style, 4);
  EXPECT_EQ(keyboard_take(keyboard).key, (KeyPress{KeyKind::character, 'a'}));
  EXPECT_EQ(keyboard_take(keyboard).key, (KeyPress{KeyKind::character, 'b'}));
  EXPECT_EQ(keyboard_take(keyboard).status, KeyStatus::end_of_input) << "c is not read yet";
}

// Where no mode question was answered (GNU screen, tmux, alacritty), or the terminal is one
// whose answer is not to be trusted (kitty), the cursor style is not asked: a host that
// cannot parse a control string would show its letters.
TEST_F(StartFixture, TheCursorStyleOnlyWhereTheModesWereAnswered) {
  struct Case {
    std::string_view name;
    const char* term;
    std::string_view answers;
    bool style_asked;
  };
  const Case cases[] = {
      {"no mode answered", "screen", "\x1b[3;1R\x1b[0n", false},
      {"a mode answered, even as not recognized", "xterm", "\x1b[?1036;0$y\x1b[3;1R\x1b[0n", true},
      {"kitty", "xterm-kitty", "\x1b[?7;1$y\x1b[3;1R\x1b[0n", false},
      {"the Linux console", "linux", "\x1b[?7;1$y\x1b[3;1R\x1b[0n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    new_start();
    found = found_by_type(c.term, false);
    answer(c.answers);
    if (c.style_asked) answer("\x1b[0n");
    ask_terminal(found, screen, keyboard);
    const std::string asked = drain_pipe(screen_pipe[0]);
    EXPECT_EQ(asked.find("\x1bP"), c.style_asked ? asked.find("\x1b[5n") + 4 : std::string::npos)
        << asked;
    EXPECT_EQ(found.row, 3);
  }
}

// kitty under another TERM, told by its version: its cursor style answer is not taken, and
// the end gives it back its configured shape (DECSCUSR 0).
TEST_F(StartFixture, KittyToldByItsVersionKeepsItsConfiguredShape) {
  found = found_by_type("xterm-256color", true);
  answer("\x1b[?7;1$y\x1b[3;1R\x1b[0n\x1bP1$r1 q\x1b\\\x1bP>|kitty(0.26.5)\x1b\\\x1b[?0u\x1b[0n");
  ask_terminal(found, screen, keyboard);
  EXPECT_EQ(found.modes.cursor_style, -1);
  EXPECT_EQ(key_protocol(found), KeyProtocol::kitty);
  register_run_undo(found, screen);
  EXPECT_NE(restored().find("\x1b[0 q"), std::string::npos);
}

// xterm, told by its version, takes modifyOtherKeys, and its keys are decoded as xterm
// sends them then (Esc and a key at once are two keys); through tmux, which sends Alt with
// a key as Esc and the key, they are not; kitty's protocol needs none of it.
TEST_F(StartFixture, OnlyXtermItselfHasItsKeysDecodedAsModifyOtherKeysSendsThem) {
  found = found_by_type("xterm", true);
  answer("\x1b[?7;1$y\x1b[3;1R\x1b[0n\x1bP1$r2 q\x1b\\\x1bP>|XTerm(379)\x1b\\\x1b[0n");
  ask_terminal(found, screen, keyboard);
  ASSERT_EQ(key_protocol(found), KeyProtocol::modify_other_keys);
  EXPECT_TRUE(decodes_modify_other_keys(found));
  found.under_tmux = true;
  EXPECT_EQ(key_protocol(found), KeyProtocol::modify_other_keys);
  EXPECT_FALSE(decodes_modify_other_keys(found));
  found.under_tmux = false;
  found.modes.kitty_keyboard_seen = true;
  EXPECT_FALSE(decodes_modify_other_keys(found));
}

// st answers no status request: it is asked DA1 in its place, whose answer ends the wait,
// and nothing past it is read.
TEST_F(StartFixture, StIsAskedItsAttributesForTheSentinel) {
  found = found_by_type("st-256color", false);
  answer("\x1b[3;5R\x1b[?6cx");
  ask_terminal(found, screen, keyboard);
  EXPECT_EQ(drain_pipe(screen_pipe[0]), "\x1b[?7$p\x1b[?25$p\x1b[?1036$p\x1b[6n\x1b[c");
  EXPECT_TRUE(found.reports_cursor);
  EXPECT_EQ(found.row, 3);
  EXPECT_EQ(keyboard_take(keyboard).status, KeyStatus::end_of_input) << "x is not read yet";
}

// Emacs's term answers the status request with a cursor report: the second report, the
// same as the first, ends the wait as the sentinel would, and nothing past it is read.
TEST_F(StartFixture, AStatusAnsweredWithACursorReportEndsTheWait) {
  answer("\x1b[4;2R\x1b[4;2Rx");
  ask_terminal(found, screen, keyboard);
  EXPECT_TRUE(found.reports_cursor);
  EXPECT_EQ(found.row, 4);
  EXPECT_EQ(found.column, 2);
  EXPECT_EQ(keyboard_take(keyboard).status, KeyStatus::end_of_input) << "x is not read yet";
  char rest = 0;
  EXPECT_EQ(read(key_pipe[0], &rest, 1), 1);
  EXPECT_EQ(rest, 'x');
}

// The Linux console is not asked for the cursor style at all; a terminal with keypad
// transmit mode is asked about its two modes too.
TEST_F(StartFixture, TheQuestionsFollowTheTerminal) {
  new_start(true);
  EXPECT_EQ(start_questions(found), "\x1b[?7$p\x1b[?25$p\x1b[?1036$p");
  new_start();
  found.keypad = {"\x1b[?1h\x1b=", "\x1b[?1l\x1b>"};
  EXPECT_EQ(start_questions(found), "\x1b[?7$p\x1b[?25$p\x1b[?1036$p\x1b[?1$p\x1b[?66$p");
}

// A terminal that does not answer: the wait ends at its deadline, and nothing was found.
TEST_F(StartFixture, NoAnswerFindsNothing) {
  close(key_pipe[1]);  // hung up: the wait ends at once
  key_pipe[1] = open("/dev/null", O_WRONLY);
  ask_terminal(found, screen, keyboard);
  EXPECT_FALSE(found.reports_cursor);
  EXPECT_EQ(found.modes, ModesFound{});
}

// The type tells the Linux console, urxvt's own cursor style, and keypad transmit mode
// only where the keys come from the terminal.
TEST_F(StartFixture, FoundByType) {
  EXPECT_TRUE(found_by_type("linux", true).linux_console);
  EXPECT_FALSE(found_by_type("xterm", true).linux_console);
  EXPECT_EQ(found_by_type("rxvt-unicode-256color", false).unanswered_cursor_style, 2);
  EXPECT_EQ(found_by_type("xterm", false).unanswered_cursor_style, -1);
  EXPECT_TRUE(found_by_type("xterm", false).keypad.enter.empty());
}

// The restore undoes everything, newest first; the cursor ends where the output left it.
// What the terminal does to its rows at a new width, from its type and the variables it
// sets (the test's own cleared first), then from its version's answer.
TEST_F(StartFixture, RowsAtANewWidthByTypeAndVersion) {
  static constexpr const char* variables[] = {"TMUX",
                                              "STY",
                                              "VIM_TERMINAL",
                                              "NVIM",
                                              "INSIDE_EMACS",
                                              "DVTM",
                                              "VTE_VERSION",
                                              "KONSOLE_VERSION",
                                              "KITTY_WINDOW_ID",
                                              "ALACRITTY_WINDOW_ID",
                                              "TERM_PROGRAM",
                                              "XTERM_VERSION"};
  struct Case {
    const char* term;
    const char* variable;  // set to "1", or none
    RowsAtNewWidth rows;
  } const cases[] = {
      {"xterm-256color", nullptr, RowsAtNewWidth::unknown},
      {"xterm", "XTERM_VERSION", RowsAtNewWidth::cut},
      {"st-256color", nullptr, RowsAtNewWidth::cut},
      {"mlterm", nullptr, RowsAtNewWidth::cut},
      {"xterm-256color", "VTE_VERSION", RowsAtNewWidth::reflowed},
      {"xterm-kitty", nullptr, RowsAtNewWidth::reflowed},
      {"foot", nullptr, RowsAtNewWidth::reflowed},
      {"tmux-256color", "TMUX", RowsAtNewWidth::reflowed},
      {"screen-256color", "STY", RowsAtNewWidth::unknown},
      {"xterm-256color", "NVIM", RowsAtNewWidth::unknown},
  };
  for (const char* name : variables) unsetenv(name);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    if (c.variable != nullptr) setenv(c.variable, "1", 1);
    EXPECT_EQ(found_by_type(c.term, false).rows_at_new_width, c.rows);
    if (c.variable != nullptr) unsetenv(c.variable);
  }
  // xterm's own answer, wherever it runs; kitty's under another type.
  setenv("VTE_VERSION", "1", 1);
  found = found_by_type("xterm-256color", true);
  answer("\x1b[?7;1$y\x1b[3;1R\x1b[0n\x1bP>|XTerm(379)\x1b\\\x1b[0n");
  ask_terminal(found, screen, keyboard);
  EXPECT_EQ(found.rows_at_new_width, RowsAtNewWidth::cut);
  unsetenv("VTE_VERSION");
  new_start();
  found = found_by_type("xterm-256color", true);
  answer("\x1b[?7;1$y\x1b[3;1R\x1b[0n\x1bP>|kitty(0.26.5)\x1b\\\x1b[0n");
  ask_terminal(found, screen, keyboard);
  EXPECT_EQ(found.rows_at_new_width, RowsAtNewWidth::reflowed);
}

TEST_F(StartFixture, RestoreUndoesEveryChange) {
  EXPECT_EQ(begin(5, 1), "\x1b[?7l\x1b[?1036h\x1b[1;24r\x1b[5;1H");
  screen_key_line(screen, true);
  screen_put_char(screen, 7, 3, 'x');
  screen_flush(screen);
  EXPECT_EQ(restored(),
            "\x1b[25;1H\x1b[2K"      // the function-key line cleared
            "\x1b[0 q\x1b[?25h"      // the user's cursor shape, visible
            "\x1b[r\x1b[7;4H"        // the whole screen scrolls again; the cursor after the x
            "\x1b[?1036l\x1b[?7h");  // meta mode and autowrap as the terminal's defaults
}

// A mode the terminal said it does not know (kitty's 1036) is neither set nor put back.
TEST_F(StartFixture, AModeNotRecognizedIsLeftAlone) {
  found.modes.meta_sends_escape = ModeFound::not_recognized;
  EXPECT_EQ(begin(5, 1), "\x1b[?7l\x1b[1;24r\x1b[5;1H");
  EXPECT_EQ(restored(), "\x1b[0 q\x1b[?25h\x1b[r\x1b[5;1H\x1b[?7h");
}

// Every end puts back what the terminal answered at start; a mode it did not answer gets
// the usual default.
TEST_F(StartFixture, RestorePutsBackTheModesFound) {
  const ModeFound set = ModeFound::set, reset = ModeFound::reset, unknown = ModeFound::unknown;
  struct Found {
    ModesFound modes;
    bool linux_console;
    const char* restored;
    int unanswered_cursor_style = -1;
  };
  const Found cases[] = {
      {{reset, reset, set, 4}, false, "\x1b[4 q\x1b[?25l\x1b[r\x1b[5;1H\x1b[?1036h\x1b[?7l"},
      {{set, set, reset, 2}, false, "\x1b[2 q\x1b[?25h\x1b[r\x1b[5;1H\x1b[?1036l\x1b[?7h"},
      {{reset, unknown, unknown, 1}, false, "\x1b[1 q\x1b[?25h\x1b[r\x1b[5;1H\x1b[?1036l\x1b[?7l"},
      {{}, false, "\x1b[0 q\x1b[?25h\x1b[r\x1b[5;1H\x1b[?1036l\x1b[?7h"},
      // urxvt: no DECRQSS answer, its own default style known.
      {{}, false, "\x1b[2 q\x1b[?25h\x1b[r\x1b[5;1H\x1b[?1036l\x1b[?7h", 2},
      // The Linux console keeps its own shape sequence whatever came.
      {{set, set, unknown, 4}, true, "\x1b[?0c\x1b[?25h\x1b[r\x1b[5;1H\x1b[?1036l\x1b[?7h"},
      {{}, true, "\x1b[?0c\x1b[?25h\x1b[r\x1b[5;1H\x1b[?1036l\x1b[?7h"},
  };
  for (const Found& c : cases) {
    SCOPED_TRACE(c.restored);
    new_start(c.linux_console);
    found.modes = c.modes;
    found.unanswered_cursor_style = c.unanswered_cursor_style;
    begin(5, 1);
    screen_show_cursor(screen, 5, 1, CursorShape::underline);
    screen_show_cursor(screen, 5, 1, CursorShape::hidden);
    screen_flush(screen);
    EXPECT_EQ(restored(), c.restored);
  }
}

// Keypad transmit mode, where the terminal has one: set at start after Alt's mode, put
// back at the end as the terminal answered its two modes, else by the terminal's rmkx.
TEST_F(StartFixture, KeypadTransmitModeSetAndPutBack) {
  const ModeFound set = ModeFound::set, reset = ModeFound::reset, unknown = ModeFound::unknown;
  struct Keypad {
    ModeFound cursor_keys, keypad;
    const char* inverse;
  };
  const Keypad cases[] = {
      {unknown, unknown, "\x1b[?1l\x1b>"},  // rmkx
      {set, unknown, "\x1b[?1l\x1b>"},      // half an answer: rmkx
      {reset, reset, "\x1b[?1l\x1b>"},
      {set, set, "\x1b[?1h\x1b="},  // application mode already: it stays
      {reset, set, "\x1b[?1l\x1b="},
  };
  for (const Keypad& c : cases) {
    SCOPED_TRACE(c.inverse);
    new_start();
    found.keypad = {"\x1b[?1h\x1b=", "\x1b[?1l\x1b>"};
    found.modes.cursor_keys = c.cursor_keys;
    found.modes.keypad = c.keypad;
    EXPECT_EQ(begin(5, 1), "\x1b[?7l\x1b[?1036h\x1b[?1h\x1b=\x1b[1;24r\x1b[5;1H");
    EXPECT_EQ(restored(),
              std::string("\x1b[0 q\x1b[?25h\x1b[r\x1b[5;1H") + c.inverse + "\x1b[?1036l\x1b[?7h");
  }
}

// After a stop the restore left the terminal as found: a cursor found hidden is hidden
// again, and the program's own cursor is shown anew.
TEST_F(StartFixture, ResumeShowsTheCursorFoundHidden) {
  found.modes.cursor_visible = ModeFound::reset;
  begin(5, 1);
  screen_show_cursor(screen, 5, 4, CursorShape::underline);
  written();
  screen_resume(screen);
  EXPECT_EQ(written(), "\x1b[?7l\x1b[?1036h\x1b[1;24r\x1b[5;4H\x1b[4 q\x1b[?25h");
}

}  // namespace
}  // namespace easter
