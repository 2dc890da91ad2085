#include "terminal/screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "terminal/tty.h"

namespace easter {
namespace {

// An 80x25 screen writing into a pipe; the restore's bytes go into a second pipe.
struct ScreenFixture : testing::Test {
  int screen_pipe[2] = {-1, -1};
  int undo_pipe[2] = {-1, -1};
  Screen screen;
  void SetUp() override {
    tty::reset_for_test();
    ASSERT_EQ(pipe(screen_pipe), 0);
    ASSERT_EQ(pipe(undo_pipe), 0);
    for (const int fd : {screen_pipe[0], undo_pipe[0]}) fcntl(fd, F_SETFL, O_NONBLOCK);
    tty::set_undo_output(undo_pipe[1]);
    screen = make_screen(screen_pipe[1], 80, 25, true, false);
  }
  void TearDown() override {
    tty::reset_for_test();
    for (const int fd : {screen_pipe[0], screen_pipe[1], undo_pipe[0], undo_pipe[1]}) close(fd);
  }
  static std::string drain(int fd) {
    std::string all;
    char buffer[512];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
      all.append(buffer, static_cast<std::size_t>(n));
    return all;
  }
  std::string written() {
    screen_flush(screen);
    return drain(screen_pipe[0]);
  }
  std::string restored() {
    tty::restore();
    return drain(undo_pipe[0]);
  }
  void start(std::uint8_t row, std::uint8_t column) {
    screen_start(screen, row, column);
    drain(screen_pipe[0]);
  }
};

TEST_F(ScreenFixture, StartSetsTheRegionAndKeepsThePosition) {
  screen_start(screen, 5, 7);
  EXPECT_EQ(written(), "\x1b[?7l\x1b[?1036h\x1b[1;24r\x1b[5;7H");
}

// On the last row nothing scrolls at start: the cursor stays there, below the region, and
// the console scrolls its text area when its first character comes.
TEST_F(ScreenFixture, StartOnTheLastRowScrollsNothing) {
  screen_start(screen, 25, 3);
  EXPECT_EQ(written(), "\x1b[?7l\x1b[?1036h\x1b[1;24r\x1b[25;3H");
  screen_scroll(screen);
  screen_put_char(screen, 24, 3, 'x');
  EXPECT_EQ(written(), "\x1b[?25l\x1b[24;1H\n\x1b[24;3Hx");
}

TEST_F(ScreenFixture, CupOnlyWhereTheCursorIsNotAlready) {
  start(5, 1);
  screen_put_char(screen, 5, 1, 'a');
  screen_put_char(screen, 5, 2, 'b');
  screen_put_char(screen, 6, 1, 'c');
  // Autowrap is off: after column 80 the terminal's cursor stays on column 80, but VTE
  // shows it there only after a cursor position: the next character gets one.
  screen_put_char(screen, 6, 80, 'd');
  screen_put_char(screen, 6, 80, 'e');
  EXPECT_EQ(written(),
            "\x1b[?25l"
            "ab\x1b[6;1Hc\x1b[6;80Hd\x1b[6;80He");
}

// A reply reaching column 80, then Backspace: the cursor is shown with a cursor position.
TEST_F(ScreenFixture, CursorShownWithAPositionAfterTheLastColumn) {
  start(5, 1);
  screen_put_char(screen, 5, 80, 'x');
  written();
  screen_show_cursor(screen, 5, 80, CursorShape::underline);
  EXPECT_EQ(written().find("\x1b[5;80H"), 0u);
}

TEST_F(ScreenFixture, GlyphsAsUtf8AndQuestionMarksWithoutIt) {
  start(1, 1);
  screen_put_char(screen, 1, 1, 0x01);
  screen_put_char(screen, 1, 2, 0x1B);  // ESC shows as its arrow, never acts
  screen_put_char(screen, 1, 3, 0xC9);
  EXPECT_EQ(written(), "\x1b[?25l\u263A\u2190\u2554");
  screen.utf8 = false;
  screen_put_char(screen, 1, 4, 0xC9);
  screen_put_char(screen, 1, 5, 'x');
  EXPECT_EQ(written(), "?x");
}

TEST_F(ScreenFixture, ScrollIsALineFeedAtTheBottomMargin) {
  start(24, 1);
  screen_put_char(screen, 24, 1, 'a');
  screen_scroll(screen);
  screen_put_char(screen, 24, 2, 'b');  // the column after a line feed is not trusted
  EXPECT_EQ(written(),
            "\x1b[?25l"
            "a\n\x1b[24;2Hb");
  screen_put_char(screen, 3, 1, 'c');
  screen_scroll(screen);
  EXPECT_EQ(written(), "\x1b[3;1Hc\x1b[24;1H\n");
}

TEST_F(ScreenFixture, CursorShapes) {
  start(2, 1);
  screen_put_char(screen, 2, 1, 'a');
  screen_show_cursor(screen, 2, 2, CursorShape::underline);
  screen_show_cursor(screen, 2, 2, CursorShape::underline);  // nothing new
  screen_show_cursor(screen, 2, 2, CursorShape::hidden);
  screen_show_cursor(screen, 2, 3, CursorShape::block);
  EXPECT_EQ(written(),
            "\x1b[?25l"
            "a\x1b[4 q\x1b[?25h\x1b[?25l\x1b[2;3H\x1b[2 q\x1b[?25h");
}

TEST_F(ScreenFixture, LinuxConsoleCursorShapes) {
  screen.linux_console = true;
  start(2, 1);
  screen_show_cursor(screen, 2, 1, CursorShape::underline);
  screen_show_cursor(screen, 2, 1, CursorShape::block);
  EXPECT_EQ(written(), "\x1b[?2c\x1b[?4c");
  EXPECT_EQ(restored(), "\x1b[?0c\x1b[?25h\x1b[r\x1b[2;1H\x1b[?1036l\x1b[?7h");
}

// The restore undoes everything, newest first; the cursor ends where the output left it.
TEST_F(ScreenFixture, RestoreUndoesEveryChange) {
  start(5, 1);
  screen_key_line(screen, true);
  screen_put_char(screen, 7, 3, 'x');
  screen_flush(screen);
  EXPECT_EQ(restored(),
            "\x1b[25;1H\x1b[2K"      // the function-key line cleared
            "\x1b[0 q\x1b[?25h"      // the user's cursor shape, visible
            "\x1b[r\x1b[7;4H"        // the whole screen scrolls again; the cursor after the x
            "\x1b[?1036l\x1b[?7h");  // meta mode and autowrap as the terminal's defaults
}

// The questions about the modes go out with the cursor position request, before its
// sentinel; the Linux console is not asked for the cursor style.
TEST_F(ScreenFixture, TheQuestionsComeBeforeTheSentinel) {
  screen_request_modes(screen);
  screen_request_cursor_position(screen);
  EXPECT_EQ(drain(screen_pipe[0]), "\x1b[?7$p\x1b[?25$p\x1b[?1036$p\x1bP$q q\x1b\\\x1b[6n\x1b[5n");
  screen.linux_console = true;
  screen_request_modes(screen);
  screen_request_cursor_position(screen);
  EXPECT_EQ(drain(screen_pipe[0]), "\x1b[?7$p\x1b[?25$p\x1b[?1036$p\x1b[6n\x1b[5n");
}

// Every end puts back what the terminal answered at start; a mode it did not answer gets
// the usual default.
TEST_F(ScreenFixture, RestorePutsBackTheModesFound) {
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
  };
  for (const Found& c : cases) {
    SCOPED_TRACE(c.restored);
    tty::reset_for_test();
    tty::set_undo_output(undo_pipe[1]);
    screen = make_screen(screen_pipe[1], 80, 25, true, c.linux_console);
    screen.modes = c.modes;
    screen.unanswered_cursor_style = c.unanswered_cursor_style;
    start(5, 1);
    screen_show_cursor(screen, 5, 1, CursorShape::underline);
    screen_show_cursor(screen, 5, 1, CursorShape::hidden);
    screen_flush(screen);
    EXPECT_EQ(restored(), c.restored);
  }
}

// Keypad transmit mode, where the terminal has one: set at start, put back at the end as
// the terminal answered its two modes, else by the terminal's rmkx.
TEST_F(ScreenFixture, KeypadTransmitModeSetAndPutBack) {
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
    tty::reset_for_test();
    tty::set_undo_output(undo_pipe[1]);
    screen = make_screen(screen_pipe[1], 80, 25, true, false);
    screen.keypad = {"\x1b[?1h\x1b=", "\x1b[?1l\x1b>"};
    screen.modes.cursor_keys = c.cursor_keys;
    screen.modes.keypad = c.keypad;
    screen_request_modes(screen);
    EXPECT_NE(written().find("\x1b[?1$p\x1b[?66$p"), std::string::npos);
    std::uint8_t row = 5;
    screen_start(screen, row, 1);
    EXPECT_NE(drain(screen_pipe[0]).find("\x1b[?1h\x1b="), std::string::npos);
    const std::string end = restored();
    EXPECT_EQ(end.substr(end.find("\x1b[5;1H") + 6, std::string_view(c.inverse).size()), c.inverse);
  }
}

TEST_F(ScreenFixture, LeaveAtMovesTheFinalCursor) {
  start(5, 1);
  screen_leave_at(screen, 9, 81);  // a pending wrap: the cursor stays on the last column
  EXPECT_EQ(restored(), "\x1b[0 q\x1b[?25h\x1b[r\x1b[9;80H\x1b[?1036l\x1b[?7h");
}

TEST_F(ScreenFixture, ResumeTakesTheSettingsBack) {
  start(5, 1);
  screen_show_cursor(screen, 5, 4, CursorShape::underline);
  written();
  screen_resume(screen);
  EXPECT_EQ(written(), "\x1b[?7l\x1b[?1036h\x1b[1;24r\x1b[5;4H\x1b[4 q");
}

// A terminal whose cursor was hidden at start has it hidden again after the stop's
// restore: the cursor the program shows must be shown again.
TEST_F(ScreenFixture, ResumeShowsTheCursorFoundHidden) {
  screen.modes.cursor_visible = ModeFound::reset;
  start(5, 1);
  screen_show_cursor(screen, 5, 4, CursorShape::underline);
  written();
  screen_resume(screen);
  EXPECT_EQ(written(), "\x1b[?7l\x1b[?1036h\x1b[1;24r\x1b[5;4H\x1b[4 q\x1b[?25h");
}

// The region follows the new height both ways, the cursor goes back where the terminal
// reported it, and the function-key line's clearing moves to the new last row.
TEST_F(ScreenFixture, ResizeTakesTheNewSize) {
  start(5, 1);
  screen_put_char(screen, 25, 1, '1');
  written();
  screen_resized(screen, 60, 20, 4, 9);
  EXPECT_EQ(written(), "\x1b[1;19r\x1b[4;9H");
  screen_put_char(screen, 4, 60, 'x');
  screen_put_char(screen, 4, 60, 'y');  // column 60 is the last one now: positioned again
  EXPECT_EQ(written(), "\x1b[4;60Hx\x1b[4;60Hy");
  screen_resized(screen, 100, 40, 0, 0);  // the cursor not reported: where the output left it
  EXPECT_EQ(written(), "\x1b[1;39r\x1b[4;60H");
  EXPECT_EQ(restored(), "\x1b[40;1H\x1b[2K\x1b[0 q\x1b[?25h\x1b[r\x1b[4;60H\x1b[?1036l\x1b[?7h");
}

}  // namespace
}  // namespace easter
