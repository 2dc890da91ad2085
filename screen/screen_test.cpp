// The screen's life on a terminal: the start, the scrolls, the cursor's shapes, the
// inverses it keeps, a continue and a resize; checked on the model terminal.
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/sequences.h"
#include "screen/test_terminal.h"

namespace easter {
namespace {

using namespace testing_screen;

TEST_F(ScreenFixture, StartSetsTheRegionAndKeepsThePosition) {
  start(5, 7);
  EXPECT_FALSE(terminal.modes[7]);  // autowrap off
  EXPECT_TRUE(terminal.modes[1036]);
  EXPECT_EQ(terminal.top, 1);
  EXPECT_EQ(terminal.bottom, 24);
  expect_cursor(5, 7);
  EXPECT_EQ(terminal.rows, ModelTerminal{}.rows);
}

// On the last row nothing scrolls at start: the cursor stays there, below the region, and
// the console scrolls its text area when its first character comes. A line feed keeps the
// column or not (ONLCR): the screen does not count on either.
TEST_F(ScreenFixture, StartOnTheLastRowScrollsNothing) {
  for (const bool adds_cr : {false, true}) {
    SCOPED_TRACE(adds_cr ? "a CR added to the line feed" : "the line feed alone");
    new_screen();
    terminal.adds_cr = adds_cr;
    ModelTerminal expected = terminal;
    start(25, 3);
    EXPECT_EQ(terminal.rows, expected.rows);
    expect_cursor(25, 3);
    screen_scroll(screen);
    put(24, 3, 'x');
    written();
    expected.feed("\x1b[1;24r\x1b[24H\n");
    expected.at(24, 3) = 'x';
    EXPECT_EQ(terminal.rows, expected.rows);
    expect_cursor(24, 4, false);
  }
}

// A cursor position only where the cursor is not already there. Autowrap is off: after
// column 80 the terminal's cursor stays on column 80, but VTE shows it there only after a
// cursor position: the next character gets one.
TEST_F(ScreenFixture, CupOnlyWhereTheCursorIsNotAlready) {
  for (const bool vte : {false, true}) {
    SCOPED_TRACE(vte ? "a pending wrap past the last column" : "the cursor in the last column");
    new_screen();
    terminal.vte = vte;
    start(5, 1);
    put_text(5, 1, "ab");
    put(6, 1, 'c');
    put(6, 80, 'd');
    EXPECT_LE(written().size(), 19u);
    put(6, 80, 'e');
    written();
    EXPECT_EQ(terminal.text(5, 1, 3), "ab3");
    EXPECT_EQ(terminal.at(6, 1), 'c');
    EXPECT_EQ(terminal.at(6, 80), 'e');
    EXPECT_EQ(terminal.text(6, 2, 79), ModelTerminal{}.text(6, 2, 79));
  }
}

// A move is chosen by how long each way is; the CUP and the counted moves are measured
// without being built, and must measure what they build: across one, two and three digits,
// and a column 1 or a count 1 left out.
TEST(Sequences, TheMovesMeasuredAreTheMovesBuilt) {
  const unsigned positions[][2] = {{1, 1},  {9, 1},   {10, 1},   {25, 2},   {1, 9},
                                   {1, 10}, {99, 99}, {100, 80}, {255, 255}};
  for (const auto& p : positions) {
    SCOPED_TRACE(testing::Message() << p[0] << ";" << p[1]);
    EXPECT_EQ(sequence::column_one_cup_size(p[0], p[1]),
              sequence::column_one_cup(p[0], p[1]).size());
    EXPECT_EQ(sequence::csi_count_size(p[1]), sequence::csi_count(p[1], 'C').size());
  }
}

// A reply reaching column 80, then Backspace: the cursor is shown on column 80, which VTE
// does only after a cursor position.
TEST_F(ScreenFixture, CursorShownWithAPositionAfterTheLastColumn) {
  terminal.vte = true;
  start(5, 1);
  put(5, 80, 'x');
  written();
  screen_show_cursor(screen, 5, 80, CursorShape::underline);
  written();
  expect_cursor(5, 80);
}

// The encoding of a glyph is what is tested here: its bytes.
TEST_F(ScreenFixture, GlyphsAsUtf8AndQuestionMarksWithoutIt) {
  start(1, 1);
  put(1, 1, 0x01);
  put(1, 2, 0x1B);  // ESC shows as its arrow, never acts
  screen_put_char(screen, 1, 3, 0xC9);
  EXPECT_NE(written().find("\u263A\u2190\u2554"), std::string::npos);
  screen.utf8 = false;
  screen_put_char(screen, 1, 4, 0xC9);
  put(1, 5, 'x');
  EXPECT_NE(written().find("?x"), std::string::npos);
  EXPECT_EQ(terminal.text(1, 1, 5), "###?x");
}

// The text area scrolls by a line feed at its bottom margin, whatever the line feed does to
// the column, and the copy of the cells moves with it: a cell put again where the terminal
// shows it now is not sent, one put where it was before is.
TEST_F(ScreenFixture, ScrollIsALineFeedAtTheBottomMargin) {
  for (const bool adds_cr : {false, true}) {
    SCOPED_TRACE(adds_cr ? "a CR added to the line feed" : "the line feed alone");
    new_screen();
    terminal.adds_cr = adds_cr;
    start(24, 1);
    put(24, 1, 'a');
    screen_scroll(screen);
    put(24, 2, 'b');
    written();
    EXPECT_EQ(terminal.text(23, 1, 2), "a2");
    EXPECT_EQ(terminal.text(24), " b" + std::string(78, ' '));
    put(3, 1, 'c');
    screen_scroll(screen);
    put(24, 2, 'b');  // the b stands on row 23 now
    written();
    EXPECT_EQ(terminal.text(2, 1, 1), "c");
    EXPECT_EQ(terminal.text(22, 1, 2), "a2");
    EXPECT_EQ(terminal.text(23, 1, 2), " b");
    EXPECT_EQ(terminal.text(24), " b" + std::string(78, ' '));
    EXPECT_EQ(terminal.text(25), ModelTerminal{}.text(25));
  }
}

// The whole screen scrolls by a line feed on the last row with the region made whole; the
// region is set back to the text area only when that scrolls next, and the copy of the cells
// moved with both.
TEST_F(ScreenFixture, TheWholeScreenScrollsWithTheRegionMadeWhole) {
  start(24, 1);
  put(25, 1, 'a');
  screen_scroll_whole(screen);
  screen_scroll_whole(screen);
  written();
  EXPECT_EQ(terminal.at(23, 1), 'a');
  EXPECT_EQ(terminal.text(25), std::string(80, ' '));
  EXPECT_EQ(terminal.bottom, 25);
  put(23, 1, 'a');
  put(25, 1, 'a');  // row 25 is blank now: sent
  written();
  EXPECT_EQ(terminal.at(25, 1), 'a');
  put(24, 1, 'b');
  screen_scroll(screen);
  written();
  EXPECT_EQ(terminal.bottom, 24);
  EXPECT_EQ(terminal.at(22, 1), 'a');
  EXPECT_EQ(terminal.at(23, 1), 'b');
  EXPECT_EQ(terminal.at(25, 1), 'a');  // below the region: it stays
  put(22, 1, 'a');  // the text area moved, the a with it: only the hidden cursor goes after it
  put(23, 1, 'b');
  put(24, 1, 'b');
  written();
  EXPECT_EQ(terminal.at(24, 1), 'b');
  expect_cursor(24, 2, false);
}

// A change of shape goes out while the cursor is hidden, so that the user never sees it
// change as it moves; it is shown in the last shape asked for.
TEST_F(ScreenFixture, CursorShapes) {
  for (const bool linux_console : {false, true}) {
    SCOPED_TRACE(linux_console ? "the Linux console" : "DECSCUSR");
    new_screen(linux_console);
    start(2, 1);
    put(2, 1, 'a');
    screen_show_cursor(screen, 2, 2, CursorShape::underline);
    screen_show_cursor(screen, 2, 2, CursorShape::underline);  // nothing new
    screen_show_cursor(screen, 2, 2, CursorShape::hidden);
    screen_show_cursor(screen, 2, 3, CursorShape::block);
    written();
    EXPECT_EQ(terminal.at(2, 1), 'a');
    expect_cursor(2, 3);
    EXPECT_EQ(terminal.shape, linux_console ? 104 : 2);
    EXPECT_FALSE(terminal.shape_changed_while_shown);
  }
}

// The screen keeps its inverses as it goes: the function-key line cleared once it was
// shown, and the whole screen scrolling again with the cursor where the output left it.
TEST_F(ScreenFixture, TheScreenKeepsItsInverses) {
  start(5, 1);
  ModelTerminal ended = terminal;
  ended.feed(kept());
  EXPECT_EQ(ended.bottom, 25);
  EXPECT_EQ(ended.row, 5);
  EXPECT_EQ(ended.column, 1);
  screen_key_line(screen, true);
  put_text(25, 1, "1Help");
  put(7, 3, 'x');
  written();
  ended = terminal;
  ended.feed(kept());
  EXPECT_EQ(ended.text(25), std::string(80, ' '));  // the function-key line cleared
  EXPECT_EQ(ended.bottom, 25);
  EXPECT_EQ(ended.row, 7);  // after the x
  EXPECT_EQ(ended.column, 4);
  screen_key_line(screen, false);
  ended = terminal;
  ended.feed(kept());
  EXPECT_EQ(ended.text(25, 1, 5), "1Help");
  EXPECT_EQ(ended.row, 7);
  EXPECT_EQ(ended.column, 4);
}

TEST_F(ScreenFixture, LeaveAtMovesTheFinalCursor) {
  start(5, 1);
  screen_leave_at(screen, 9, 81);  // a pending wrap: the cursor stays on the last column
  terminal.feed(kept());
  expect_cursor(9, 80);
}

// The modes the start gives the screen go out after autowrap off, at start and after a
// continue.
TEST_F(ScreenFixture, TheRunModesAfterAutowrapOff) {
  screen.run_modes = std::string(sequence::meta_sends_esc) + std::string(sequence::decckm_set);
  screen_start(screen, 5, 1);
  for (const bool continued : {false, true}) {
    SCOPED_TRACE(continued ? "continue" : "start");
    if (continued) {
      terminal.restore();
      screen_resume(screen);
    }
    const std::string bytes = written();
    EXPECT_LT(bytes.find(sequence::decawm_off), bytes.find(sequence::meta_sends_esc));
    EXPECT_FALSE(terminal.modes[7]);
    EXPECT_TRUE(terminal.modes[1036]);
    EXPECT_TRUE(terminal.modes[1]);
  }
}

// After a stop's restore (the modes as found, the region whole, the cursor shown in the
// user's shape, or hidden where the terminal had it hidden), a continue sets the run's
// settings again and shows the cursor as it was.
TEST_F(ScreenFixture, ResumeTakesTheSettingsBack) {
  for (const bool hidden_as_found : {false, true}) {
    SCOPED_TRACE(hidden_as_found ? "the cursor hidden as found" : "the cursor shown as found");
    new_screen();
    screen.cursor_visible_as_found = !hidden_as_found;
    start(5, 1);
    screen_show_cursor(screen, 5, 4, CursorShape::underline);
    written();
    terminal.restore();
    terminal.cursor_shown = !hidden_as_found;
    terminal.row = terminal.column = 1;
    screen_resume(screen);
    written();
    EXPECT_FALSE(terminal.modes[7]);
    EXPECT_TRUE(terminal.modes[1036]);
    EXPECT_EQ(terminal.bottom, 24);
    expect_cursor(5, 4);
    EXPECT_EQ(terminal.shape, 4);
    EXPECT_FALSE(terminal.shape_changed_while_shown);
  }
}

// The region follows the new height both ways, the cursor goes back where the terminal
// reported it, and the function-key line's clearing moves to the new last row.
TEST_F(ScreenFixture, ResizeTakesTheNewSize) {
  start(5, 1);
  screen_key_line(screen, true);
  put(25, 1, '1');
  written();
  terminal.resize(60, 20);
  terminal.row = 4;
  terminal.column = 9;
  screen_resized(screen, 60, 20, 4, 9);
  written();
  EXPECT_EQ(terminal.bottom, 19);
  expect_cursor(4, 9, false);
  put(4, 60, 'x');
  written();
  EXPECT_EQ(terminal.at(4, 60), 'x');
  put(4, 60, 'y');  // column 60 is the last one now
  written();
  EXPECT_EQ(terminal.at(4, 60), 'y');
  terminal.resize(100, 40);
  screen_resized(screen, 100, 40, 0, 0);  // the cursor not reported: where the output left it
  written();
  EXPECT_EQ(terminal.bottom, 39);
  expect_cursor(4, 60, false);
  put_text(40, 1, "1Help");
  screen_show_cursor(screen, 4, 60, CursorShape::hidden);
  written();
  ModelTerminal ended = terminal;
  ended.feed(kept());
  EXPECT_EQ(ended.text(40), std::string(100, ' '));
  EXPECT_EQ(ended.bottom, 40);
  EXPECT_EQ(ended.row, 4);
  EXPECT_EQ(ended.column, 60);
}

}  // namespace
}  // namespace easter
