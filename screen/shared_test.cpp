// A screen shared with the pipe's reader (tee), which writes on the same terminal between
// the program's updates: no scroll region, no absolute move; the reply's echo is edited by
// relative moves from where the reader left the cursor, and the end leaves it there.
#include <gtest/gtest.h>

#include <string>

#include "screen/screen.h"
#include "screen/sequences.h"
#include "screen/test_terminal.h"

namespace easter {
namespace {

using namespace testing_screen;

// The reader's copy of the dialogue so far: the rows scroll past the bottom, and the cursor
// ends behind the prompt on the last row.
const std::string reader_text = [] {
  std::string s;
  for (int i = 0; i < 30; ++i) s += "\r\nline " + std::to_string(i);
  return s + "\r\nWhat year do you want? ";
}();

struct SharedScreen : ScreenFixture {
  void SetUp() override {
    ScreenFixture::SetUp();
    screen.shared_with_reader = true;
    screen.raw_output = true;
    screen.shifts_cells = true;
  }
  // The reader writes what the program gave standard output.
  void reader_writes(const std::string& text) {
    screen_output_written(screen);
    written();
    terminal.feed(text);
  }
};

// The start sets no region and moves nothing; autowrap stays as it was, for the reader's
// long lines; the end's inverses leave the cursor where it is.
TEST_F(SharedScreen, TheStartSetsNoRegionAndMovesNothing) {
  ModelTerminal before = terminal;
  before.row = terminal.row = 7;
  before.column = terminal.column = 9;
  screen_start(screen, 7, 9);
  written();
  EXPECT_EQ(terminal.top, 1);
  EXPECT_EQ(terminal.bottom, 25);
  EXPECT_TRUE(terminal.modes[7]);
  EXPECT_TRUE(terminal.modes[1036]);
  EXPECT_EQ(terminal.rows, before.rows);
  expect_cursor(7, 9);
  screen_key_line(screen, true);
  screen_leave_at(screen, 3, 1);
  written();
  terminal.feed(kept());
  expect_cursor(7, 9);
}

// Each key's update on the echo of a reply that the console places at (5, 24) by its own
// count of rows, where the reader has left the cursor on the last row: the terminal shows
// the reader's rows and, behind its prompt, the reply as it now is, wrapped at the margin
// onto a row the echo scrolls in; the cursor on the reply's.
TEST_F(SharedScreen, TheReplyIsEditedWhereTheReaderLeftTheCursor) {
  const ReplyAt at{5, 24};
  const std::string long_reply = sixty + "klmnopqrst";
  struct Key {
    const char* what;
    std::string text;
    std::size_t from;
    std::size_t cursor;
  };
  const Key keys[] = {
      {"typed across the margin", long_reply, 0, 70},
      {"insert at 30", inserted(long_reply, 30, "X"), 30, 31},
      {"Backspace at 31", long_reply, 30, 30},
      {"Del at 0", erased(long_reply, 0), 0, 0},
      {"End", erased(long_reply, 0), 69, 69},
      {"Esc", "", 0, 0},
      {"a year", "1995", 0, 4},
  };
  start(25, 1);
  terminal.absolute_moves = 0;
  reader_writes(reader_text);
  const ModelTerminal below_prompt = terminal;
  std::string shown;
  bool scrolled = false;
  std::size_t cursor_before = 0;
  for (const Key& k : keys) {
    SCOPED_TRACE(k.what);
    show_reply(screen, at, k.text, shown.size(), k.from, k.cursor, cursor_before);
    cursor_before = k.cursor;
    const std::string bytes = written();
    EXPECT_EQ(terminal.absolute_moves, 0) << bytes;
    // The reader's rows, scrolled up a row once the reply took a row of its own; the reply
    // behind the prompt, every other cell blank.
    scrolled = scrolled || k.text.size() > 57;
    ModelTerminal expected = below_prompt;
    if (scrolled) expected.feed("\n");
    const int first = scrolled ? 24 : 25;
    for (std::size_t p = 0; p < k.text.size(); ++p) {
      const std::size_t offset = 23 + p;
      expected.at(first + static_cast<int>(offset / 80), static_cast<int>(offset % 80) + 1) =
          k.text[p];
    }
    EXPECT_EQ(terminal.rows, expected.rows) << bytes;
    const std::size_t cursor = 23 + k.cursor;
    expect_cursor(first + static_cast<int>(cursor / 80), static_cast<int>(cursor % 80) + 1);
    shown = k.text;
  }
}

// The console's text area scrolls by a line feed alone, with no region: the whole screen
// scrolls, as the reader's own rows do.
TEST_F(SharedScreen, TheTextAreaScrollsByALineFeedAlone) {
  start(25, 1);
  terminal.absolute_moves = 0;
  reader_writes(reader_text);
  put(24, 24, 'a');
  screen_scroll(screen);
  put(24, 1, 'b');
  written();
  EXPECT_EQ(terminal.absolute_moves, 0);
  EXPECT_EQ(terminal.text(24, 1, 24), "What year do you want? a");
  EXPECT_EQ(terminal.text(25, 1, 2), "b ");
  EXPECT_EQ(terminal.text(23, 1, 8), "line 29 ");
}

// After the reader wrote, nothing of the copy is known: a move of a row's cells is refused,
// to be written, and the next put stands where the terminal's cursor is.
TEST_F(SharedScreen, NothingIsKnownAfterTheReaderWrote) {
  start(25, 1);
  reader_writes(reader_text);
  show_reply(screen, {5, 24}, "abcdef", 0, 0, 2, 0);
  written();
  screen_output_written(screen);  // a bell, say
  EXPECT_FALSE(screen_move_cells(screen, 5, 26, 80, 1));
  terminal.feed("\a");
  show_reply(screen, {5, 24}, "abXcdef", 6, 2, 3, 2);
  written();
  EXPECT_EQ(terminal.text(25, 24, 30), "abXcdef");
  expect_cursor(25, 27);
}

}  // namespace
}  // namespace easter
