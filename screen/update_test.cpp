// The update: only the cells that change go out, with short exact moves; checked on the
// model terminal, with the bytes bounded by what the update sends today.
#include <gtest/gtest.h>

#include <string>

#include "screen/screen.h"
#include "screen/test_terminal.h"

namespace easter {
namespace {

using namespace testing_screen;

// One key on a reply typed in full and shown with the cursor on `cursor_before`, on a
// terminal that does not move cells itself: the terminal shows the new reply over the old,
// every other cell as it was, with the cursor shown on its place; the cells that stay are
// not sent again (at most `most_bytes` go out). A cell in the last column leaves the
// cursor's column unknown (VTE's rule): each case runs on xterm's rule and on VTE's.
TEST_F(ScreenFixture, AKeySendsOnlyWhatChanges) {
  const std::string ten = "abcdefghij";
  struct Edit {
    const char* key;
    ReplyAt at;
    std::string before;
    std::size_t cursor_before;
    std::string after;
    std::size_t from;
    std::size_t cursor;
    std::size_t most_bytes;
  };
  const Edit edits[] = {
      // No hide and no show: the cursor stands after the glyph as the terminal leaves it.
      {"a character at the end", {5, 24}, sixty, 60, sixty + "x", 60, 61, 1},
      {"overwrite mid-reply", {5, 24}, sixty, 30, replaced(sixty, 30, 'X'), 30, 31, 1},
      {"insert mid-reply", {5, 24}, sixty, 30, inserted(sixty, 30, "X"), 30, 31, 37},
      {"insert at the start", {5, 24}, sixty, 0, inserted(sixty, 0, "X"), 0, 1, 67},
      {"Del mid-reply", {5, 24}, sixty, 30, erased(sixty, 30), 30, 30, 36},
      {"Backspace mid-reply", {5, 24}, sixty, 30, erased(sixty, 29), 29, 29, 38},
      {"Backspace at the end", {5, 10}, "1990", 4, "199", 3, 3, 3},
      {"Esc", {5, 24}, sixty, 60, "", 0, 0, 14},
      {"insert in a short reply", {5, 10}, ten, 3, inserted(ten, 3, "X"), 3, 4, 12},
      // Moves only.
      {"Left", {5, 24}, sixty, 60, sixty, 60, 59, 1},
      {"Right", {5, 24}, sixty, 30, sixty, 60, 31, 1},
      {"Home", {5, 24}, sixty, 60, sixty, 60, 0, 7},
      {"End", {5, 24}, sixty, 0, sixty, 60, 60, 5},
      {"Home in a short reply", {5, 10}, ten, 10, ten, 10, 0, 5},
      {"Home from column 4 to 1", {5, 1}, "abc", 3, "abc", 3, 0, 1},
  };
  for (const Edit& e : edits) {
    for (const bool vte : {false, true}) {
      SCOPED_TRACE(std::string(e.key) + (vte ? ", VTE's pending wrap" : ""));
      new_screen();
      screen.raw_output = true;
      terminal.vte = vte;
      start(e.at.row, e.at.column);
      show_reply(screen, e.at, e.before, 0, 0, e.cursor_before);
      written();
      const ModelTerminal expected = with_reply(terminal, e.at, e.after, e.before.size());
      show_reply(screen, e.at, e.after, e.before.size(), e.from, e.cursor);
      const std::string bytes = written();
      EXPECT_EQ(terminal.rows, expected.rows) << bytes;
      std::uint8_t row = 0, column = 0;
      e.at.cell(e.cursor, row, column);
      expect_cursor(row, column);
      EXPECT_LE(bytes.size(), e.most_bytes) << bytes;
    }
  }
}

// A CR is a move to column 1 only while the terminal passes the output on as it is: with its
// output processing on (standard input elsewhere), a CR may be translated (OCRNL).
TEST_F(ScreenFixture, NoCarriageReturnThroughOutputProcessing) {
  terminal.cr_as_lf = true;
  start(5, 1);
  show_reply(screen, {5, 1}, "abc", 0, 0, 3);
  written();
  const ModelTerminal expected = terminal;
  show_reply(screen, {5, 1}, "abc", 3, 3, 0);
  written();
  EXPECT_EQ(terminal.rows, expected.rows);
  expect_cursor(5, 1);
}

// A line feed at the region's bottom moves what the terminal shows up a row and leaves a
// blank bottom row: writing the same again there sends nothing.
TEST_F(ScreenFixture, AScrollMovesTheKnownCellsUp) {
  start(24, 1);
  put_text(24, 1, "abc");
  screen_scroll(screen);
  put_text(23, 1, "abc");
  for (std::uint8_t c = 1; c <= 80; ++c) put(24, c, ' ');
  put(23, 2, 'x');
  EXPECT_LE(written().size(), 18u);
  EXPECT_EQ(terminal.text(23, 1, 4), "axc4");
  EXPECT_EQ(terminal.text(24), std::string(80, ' '));
}

// The rest of a row that is to be blank, every cell of it known or put, goes by one EL
// where that is shorter than the blanks.
TEST_F(ScreenFixture, EraseToTheEndOfAKnownRow) {
  struct Word {
    const char* word;
    std::size_t most_bytes;
  };
  const Word words[] = {{"hello", 4}, {"hey", 5}};
  for (const Word& w : words) {
    SCOPED_TRACE(w.word);
    new_screen();
    screen.raw_output = true;
    start(24, 1);
    screen_scroll(screen);  // row 24 is blank now
    const std::string word = w.word;
    show_reply(screen, {24, 1}, word, 0, 0, word.size());
    written();
    show_reply(screen, {24, 1}, "", word.size(), 0, 0);
    EXPECT_LE(written().size(), w.most_bytes);
    EXPECT_EQ(terminal.text(24), std::string(80, ' '));
    expect_cursor(24, 1);
  }
}

// A cursor that ends the update hidden stands where the characters put leave it, after the
// last one, as if every one had been sent: the cells that stay, and an EL below, move it
// elsewhere, and it is put back.
TEST_F(ScreenFixture, AHiddenCursorEndsAfterTheLastCharacterPut) {
  start(5, 1);
  put_text(5, 1, "ab");
  written();
  put(7, 1, 'x');
  put(5, 2, 'b');  // shown already
  written();
  expect_cursor(5, 3, false);
  for (std::uint8_t c = 1; c <= 80; ++c) put(6, c, ' ');
  put(5, 3, 'c');
  written();
  EXPECT_EQ(terminal.text(5, 1, 4), "abc4");
  EXPECT_EQ(terminal.text(6), std::string(80, ' '));
  expect_cursor(5, 4, false);
}

// What the terminal shows is not known after a resize or a continue (the terminal may have
// reflowed its lines, the shell may have written): every cell is sent again.
TEST_F(ScreenFixture, CellsUnknownAfterAResizeOrAContinue) {
  for (const bool continued : {false, true}) {
    SCOPED_TRACE(continued ? "continue" : "resize");
    new_screen();
    screen.raw_output = true;
    start(5, 1);
    show_reply(screen, {5, 1}, "abc", 0, 0, 3);
    written();
    show_reply(screen, {5, 1}, "abc", 0, 0, 3);
    EXPECT_EQ(written(), "");  // known: nothing to send
    terminal.blank_row(5);
    screen_resized(screen, 80, 25, 5, 4);
    if (continued) screen_resume(screen);
    written();
    show_reply(screen, {5, 1}, "abc", 0, 0, 3);
    written();
    EXPECT_EQ(terminal.text(5, 1, 4), "abc ");
    expect_cursor(5, 4);
  }
}

// After a glyph in the last column the column is not known (VTE keeps a pending wrap of its
// own): the last column of another row of the region is reached by CUU or CUD alone, where
// that is shorter than a CUP; any other cell by an exact move.
TEST_F(ScreenFixture, TheLastColumnOfAnotherRowByCuuOrCud) {
  for (const bool vte : {false, true}) {
    SCOPED_TRACE(vte ? "a pending wrap past the last column" : "the cursor in the last column");
    new_screen();
    screen.raw_output = true;
    terminal.vte = vte;
    start(12, 1);
    const auto sent = [&](int row, int column, char c) {
      put(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column), c);
      return written().size();
    };
    sent(15, 80, 'a');
    EXPECT_LE(sent(14, 80, 'b'), 4u);
    EXPECT_LE(sent(16, 80, 'c'), 5u);
    EXPECT_LE(sent(16, 79, 'd'), 10u);
    EXPECT_EQ(terminal.at(15, 80), 'a');
    EXPECT_EQ(terminal.at(14, 80), 'b');
    EXPECT_EQ(terminal.at(16, 80), 'c');
    EXPECT_EQ(terminal.at(16, 79), 'd');
    EXPECT_EQ(terminal.text(16, 1, 78), ModelTerminal{}.text(16, 1, 78));
  }
}

}  // namespace
}  // namespace easter
