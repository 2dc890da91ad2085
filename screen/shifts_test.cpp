// The terminal's own moves of a row's cells (ICH and DCH): the terminal shows the row as it
// is to be, with the cells the program never wrote as they were; checked on the model
// terminal, on one that moves cells and on one that does not.
#include <gtest/gtest.h>

#include <string>

#include "screen/screen.h"
#include "screen/test_terminal.h"

namespace easter {
namespace {

using namespace testing_screen;

// A key on a reply, on a terminal that moves a row's cells itself and on one that does not:
// what the terminal shows after the update is the reply as it is now over what was there
// before (the cells the program never wrote stay as they were, known or not), with the
// cursor on its place; where the terminal moves cells, the update is the short one.
TEST_F(ScreenFixture, TheTerminalMovesTheCellsOfARow) {
  const std::string long_reply = [] {
    std::string s;
    for (int i = 0; i < 25; ++i) s += "abcdefghij";
    return s + "abcde";
  }();
  struct Edit {
    const char* key;
    ReplyAt at;
    bool rows_known;  // the reply's rows scrolled in, blank: every cell known
    std::string before;
    std::size_t cursor_before;
    std::string after;
    std::size_t from;
    std::size_t cursor;
    std::size_t most_bytes;  // where the terminal moves cells
  };
  const Edit edits[] = {
      {"insert mid-reply", {5, 24}, false, sixty, 30, inserted(sixty, 30, "X"), 30, 31, 14},
      {"Del mid-reply", {5, 24}, false, sixty, 30, erased(sixty, 30), 30, 30, 19},
      {"Backspace mid-reply", {5, 24}, false, sixty, 30, erased(sixty, 29), 29, 29, 19},
      {"insert at the start", {5, 24}, false, sixty, 0, inserted(sixty, 0, "X"), 0, 1, 14},
      {"a group inserted", {5, 24}, false, sixty, 10, inserted(sixty, 10, "XYZ"), 10, 13, 20},
      {"insert in the last column",
       {5, 24},
       false,
       sixty,
       56,
       inserted(sixty, 56, "X"),
       56,
       57,
       14},
      {"Esc", {5, 24}, false, sixty, 60, "", 0, 0, 15},
      {"Esc, the rows below blank", {20, 24}, true, sixty, 60, "", 0, 0, 15},
      {"insert at 10 of 255",
       {20, 24},
       true,
       long_reply,
       10,
       inserted(long_reply, 10, "Q"),
       10,
       11,
       40},
      {"Backspace at 10 of 255", {20, 24}, true, long_reply, 10, erased(long_reply, 9), 9, 9, 48},
      {"insert at 10 of 255, its last row not known",
       {5, 24},
       false,
       long_reply,
       10,
       inserted(long_reply, 10, "Q"),
       10,
       11,
       70},
  };
  for (const Edit& e : edits) {
    for (const bool shifts : {true, false}) {
      SCOPED_TRACE(std::string(e.key) + (shifts ? ", ICH and DCH" : ", without them"));
      new_screen();
      screen.raw_output = true;
      screen.shifts_cells = shifts;
      start(e.at.row, e.at.column);
      if (e.rows_known) {
        screen_put_char(screen, 24, 1, ' ');
        for (int i = 0; i < 24; ++i) screen_scroll(screen);
        written();
      }
      show_reply(screen, e.at, e.before, 0, 0, e.cursor_before);
      written();
      const ModelTerminal expected = with_reply(terminal, e.at, e.after, e.before.size());
      show_reply(screen, e.at, e.after, e.before.size(), e.from, e.cursor);
      const std::string bytes = written();
      EXPECT_EQ(terminal.rows, expected.rows);
      std::uint8_t row = 0, column = 0;
      e.at.cell(e.cursor, row, column);
      expect_cursor(row, column);
      if (shifts) {
        EXPECT_LE(bytes.size(), e.most_bytes) << bytes;
      }
    }
  }
}

// After a glyph in the last column the column is not known (VTE keeps a pending wrap of its
// own): the last column of another row of the region is reached by CUU or CUD alone, where
// The cells of a row moved within a range, as the editor asks for an insert or a delete: by
// ICH or DCH, or written again without them; the cells past the range stay as they were,
// known ones that the terminal's move would shift included; a row with a cell not known is
// refused and left alone.
TEST_F(ScreenFixture, TheCellsOfARowMovedWithinARange) {
  struct Move {
    const char* what;
    std::uint8_t column, to;
    int by;
    std::string after;  // row 5 after the move
  };
  // Row 5 holds "abcdefghijkl" in columns 1 to 12, then "XY" in 79 and 80.
  const std::string gap(66, ' ');
  const Move moves[] = {
      {"insert to the margin", 3, 80, 1, "ab cdefghijkl" + gap + "X"},
      {"delete to the margin", 3, 80, -1, "abdefghijkl" + gap + "XY "},
      {"insert within", 3, 10, 2, "ab  cdefghkl" + gap + "XY"},
      {"delete within", 3, 10, -2, "abefghij  kl" + gap + "XY"},
  };
  for (const Move& m : moves) {
    for (const bool shifts : {true, false}) {
      SCOPED_TRACE(std::string(m.what) + (shifts ? ", ICH and DCH" : ", without them"));
      new_screen();
      screen.raw_output = true;
      screen.shifts_cells = shifts;
      start(5, 1);
      const std::string row = std::string("abcdefghijkl") + std::string(66, ' ') + "XY";
      for (std::uint8_t c = 1; c <= 80; ++c) {
        screen_put_char(screen, 5, c, static_cast<std::uint8_t>(row[c - 1u]));
      }
      written();
      ModelTerminal expected = terminal;
      EXPECT_TRUE(screen_move_cells(screen, 5, m.column, m.to, m.by));
      const std::string bytes = written();
      for (int c = 1; c <= 80; ++c) expected.at(5, c) = m.after[static_cast<std::size_t>(c - 1)];
      EXPECT_EQ(terminal.rows, expected.rows) << bytes;
      if (shifts) {
        EXPECT_NE(bytes.find(m.by > 0 ? '@' : 'P'), std::string::npos) << bytes;
      }
    }
  }
  new_screen();
  start(5, 1);
  screen_put_char(screen, 5, 1, 'a');  // the rest of row 5 is not known
  written();
  EXPECT_FALSE(screen_move_cells(screen, 5, 1, 80, 1));
  EXPECT_EQ(written(), "");
}

// Past the range, cells the program never wrote (what the terminal showed before the run)
// stay where they are: the terminal's move is undone past the range by a second one. Where
// that costs more than writing the cells, or the terminal moves no cells, the row is refused.
TEST_F(ScreenFixture, CellsNeverWrittenPastTheRangeStay) {
  struct Move {
    std::uint8_t column, to;
    int by;
    bool taken;
    std::string after;  // columns 1 to 30 of row 5 after the move
  };
  const std::string known = "abcdefghijklmnopqrstuvwxyz0123";  // put in columns 1 to 30
  const Move moves[] = {
      {3, 30, 1, true, "ab cdefghijklmnopqrstuvwxyz012"},
      {3, 30, -1, true, "abdefghijklmnopqrstuvwxyz0123 "},
      {3, 30, 2, true, "ab  cdefghijklmnopqrstuvwxyz01"},
      {1, 30, -3, true, "defghijklmnopqrstuvwxyz0123   "},
      {3, 10, 1, false, known},  // 7 cells shift: written, not moved
  };
  for (const Move& m : moves) {
    for (const bool shifts : {true, false}) {
      SCOPED_TRACE(std::to_string(m.column) + ".." + std::to_string(m.to) + " by " +
                   std::to_string(m.by) + (shifts ? ", ICH and DCH" : ", without them"));
      new_screen();
      screen.raw_output = true;
      screen.shifts_cells = shifts;
      for (int c = 31; c <= 80; ++c) terminal.at(5, c) = static_cast<char>('A' + c % 26);
      start(5, 1);
      for (std::uint8_t c = 1; c <= 30; ++c) {
        screen_put_char(screen, 5, c, static_cast<std::uint8_t>(known[c - 1u]));
      }
      written();
      ModelTerminal expected = terminal;
      EXPECT_EQ(screen_move_cells(screen, 5, m.column, m.to, m.by), m.taken && shifts);
      const std::string bytes = written();
      if (m.taken && shifts) {
        for (int c = 1; c <= 30; ++c) expected.at(5, c) = m.after[static_cast<std::size_t>(c - 1)];
      } else {
        EXPECT_EQ(bytes, "");
      }
      EXPECT_EQ(terminal.rows, expected.rows) << bytes;
    }
  }
}

// tmux 3.3a blanks only as many cells as an ICH moves, where its count is larger: no ICH
// goes out whose count exceeds the cells that move, and those cells are written instead.
// The edits of a reply near the right margin, on a terminal with that fault, 40 and 80
// columns wide: the whole screen is as the reply is to show, the cells never written
// included. The two first are the faults seen in tmux: Tab in insert mode where one cell
// moves (8 blanks at column 32 of 40, 6 at column 74 of 80).
TEST_F(ScreenFixture, NoInsertCountPastTheCellsThatMove) {
  struct Edit {
    const char* what;
    std::uint8_t width;
    std::string before;
    std::size_t at;
    std::string inserted;  // in at `at`; none: one cell deleted there
  };
  const std::string fill40 = "r*}HpuJba&#+\"}vjy";  // to column 40 of 40
  const std::string fill80 = sixty.substr(0, 26) + "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456";  // 59
  const Edit edits[] = {
      {"Tab where one cell moves, 40 columns", 40, "        a&#+\"}vjy", 8, "        "},
      {"Tab where one cell moves, 80 columns", 80, fill80, 50, "      "},
      {"4 blanks where 3 cells move", 80, sixty.substr(0, 54), 50, "    "},
      {"4 blanks where 4 cells move", 80, sixty.substr(0, 55), 50, "    "},
      {"2 blanks where one moves, at the margin", 40, fill40, 14, "  "},
      {"a group of 4 where 3 cells move", 80, sixty.substr(0, 54), 50, "WXYZ"},
      {"one in the last column", 80, sixty.substr(0, 57), 56, "X"},
      {"a delete near the margin", 80, fill80, 54, ""},
  };
  for (const Edit& e : edits) {
    for (const bool rows_known : {false, true}) {
      SCOPED_TRACE(std::string(e.what) + (rows_known ? ", the rows scrolled in" : ""));
      new_screen(false, e.width);
      screen.raw_output = true;
      screen.shifts_cells = true;
      terminal.short_insert = true;
      const ReplyAt at{5, 24, e.width};
      start(at.row, at.column);
      if (rows_known) {
        put(24, 1, ' ');
        for (int i = 0; i < 24; ++i) screen_scroll(screen);
        written();
      }
      show_reply(screen, at, e.before, 0, 0, e.at);
      written();
      const std::string after = e.inserted.empty() ? erased(e.before, e.at)
                                                   : inserted(e.before, e.at, e.inserted.c_str());
      const ModelTerminal expected = with_reply(terminal, at, after, e.before.size());
      const std::size_t cursor = e.at + e.inserted.size();
      show_reply(screen, at, after, e.before.size(), e.at, cursor);
      const std::string bytes = written();
      EXPECT_EQ(terminal.rows, expected.rows) << bytes;
      std::uint8_t row = 0, column = 0;
      at.cell(cursor, row, column);
      expect_cursor(row, column);
    }
  }
}

// The same fault, where the editor asks for the move itself: no ICH moves fewer cells than
// its count, whether the cells past the range are known or not.
TEST_F(ScreenFixture, NoInsertCountPastTheCellsThatMoveInARange) {
  struct Move {
    std::uint8_t column, to;
    int by;
  };
  // 2 or 3 cells in where fewer move to the margin; 2 or 3 out where the second move's ICH
  // at the range's end would move fewer.
  const Move moves[] = {{76, 80, 3}, {78, 80, 2}, {72, 80, 4}, {50, 79, -2}, {40, 79, -3}};
  for (const Move& m : moves) {
    for (const bool known_tail : {false, true}) {
      SCOPED_TRACE(std::to_string(m.column) + ".." + std::to_string(m.to) + " by " +
                   std::to_string(m.by) + (known_tail ? ", every cell known" : ""));
      new_screen();
      screen.raw_output = true;
      screen.shifts_cells = true;
      terminal.short_insert = true;
      start(5, 1);
      const int written_to = known_tail ? 80 : m.to;
      for (int c = 1; c <= written_to; ++c) {
        put(5, static_cast<std::uint8_t>(c), static_cast<char>('a' + c % 26));
      }
      written();
      ModelTerminal expected = terminal;
      if (!screen_move_cells(screen, 5, m.column, m.to, m.by)) {
        EXPECT_EQ(written(), "");
        EXPECT_FALSE(known_tail);
        continue;
      }
      const std::string bytes = written();
      for (int c = m.column; c <= m.to; ++c) {
        const int source = c - m.by;
        const bool moved = source >= m.column && source <= m.to;
        expected.at(5, c) = moved ? static_cast<char>('a' + source % 26) : ' ';
      }
      EXPECT_EQ(terminal.rows, expected.rows) << bytes;
    }
  }
}

}  // namespace
}  // namespace easter
