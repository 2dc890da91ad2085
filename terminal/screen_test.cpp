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
  // Autowrap is off: after column 80 the terminal's cursor stays on column 80.
  screen_put_char(screen, 6, 80, 'd');
  screen_put_char(screen, 6, 80, 'e');
  EXPECT_EQ(written(),
            "\x1b[?25l"
            "ab\x1b[6;1Hc\x1b[6;80Hde");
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

// The region follows the new height both ways, the cursor goes back where the terminal
// reported it, and the function-key line's clearing moves to the new last row.
TEST_F(ScreenFixture, ResizeTakesTheNewSize) {
  start(5, 1);
  screen_put_char(screen, 25, 1, '1');
  written();
  screen_resized(screen, 60, 20, 4, 9);
  EXPECT_EQ(written(), "\x1b[1;19r\x1b[4;9H");
  screen_put_char(screen, 4, 60, 'x');
  screen_put_char(screen, 4, 60, 'y');  // column 60 is the last one now
  EXPECT_EQ(written(), "\x1b[4;60Hxy");
  screen_resized(screen, 100, 40, 0, 0);  // the cursor not reported: where the output left it
  EXPECT_EQ(written(), "\x1b[1;39r\x1b[4;60H");
  EXPECT_EQ(restored(), "\x1b[40;1H\x1b[2K\x1b[0 q\x1b[?25h\x1b[r\x1b[4;60H\x1b[?1036l\x1b[?7h");
}

}  // namespace
}  // namespace easter
