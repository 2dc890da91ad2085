#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/memory_console.h"

namespace easter {
namespace {

struct Screen {
  MemoryConsole memory;
  ConsoleState console;
  explicit Screen(bool output_is_console = true)
      : console(memory_console(memory, false, output_is_console)) {}
  void at(std::uint8_t row, std::uint8_t column) {
    console.row = row;
    console.column = column;
  }
};

// The fit rule: where a text of n characters starts when printed at a column of an
// 80-column console.
TEST(FitRule, StartsTheTextWhereItFits) {
  struct Case {
    std::uint8_t column;
    std::size_t length;
    std::uint8_t start_row, start_column;
  };
  const Case cases[] = {
      {50, 31, 3, 50},  // room 31: fits
      {50, 33, 4, 1},   // room 31: a new line first
      {48, 33, 3, 48},  // room 33: fits exactly, ends in column 80
      {1, 100, 3, 1},   // longer than a line, at column 1: no line end first
      {10, 100, 4, 1},  // longer than a line, elsewhere: a line end first
      {81, 1, 4, 1},    // in the pending wrap there is no room at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << int(c.column) << " length " << c.length);
    Screen s;
    s.at(3, c.column);
    print_text(s.console, std::string(c.length, 'x'));
    EXPECT_EQ(s.memory.rows[c.start_row - 1][c.start_column - 1], 'x');
    if (c.start_column > 1) {
      EXPECT_EQ(s.memory.rows[c.start_row - 1][c.start_column - 2], ' ');
    }
    if (c.start_row == 4) {
      EXPECT_EQ(row_text(s.memory, 3), "");
    }
  }
}

TEST(PendingWrap, AWidthLongLineAdvancesOneRow) {
  Screen s;
  print_line(s.console, std::string(80, 'a'));
  EXPECT_EQ(s.console.row, 2);
  EXPECT_EQ(s.console.column, 1);
  EXPECT_EQ(row_text(s.memory, 1), std::string(80, 'a'));
  print_line(s.console, "b");
  EXPECT_EQ(row_text(s.memory, 2), "b");
}

TEST(PendingWrap, HoldsTheCursorInTheLastColumnUntilTheNextCharacter) {
  Screen s;
  print_text(s.console, std::string(80, 'a'));
  EXPECT_EQ(s.console.row, 1);
  EXPECT_EQ(s.console.column, 81);
  show_visible_cursor(s.console, CursorShape::underline);
  EXPECT_EQ(s.memory.cursor_column, 80) << "the visible cursor stays on the last column";
  write_char(s.console, 'b');
  EXPECT_EQ(row_text(s.memory, 2), "b");
}

TEST(PrintLine, OfTheEmptyTextEndsAnOpenLineOnly) {
  Screen s;
  print_line(s.console, "");
  EXPECT_EQ(s.console.row, 2);
  print_text(s.console, "question ");
  print_line(s.console, "");
  EXPECT_EQ(s.console.row, 3);
  EXPECT_EQ(s.console.column, 1);
}

TEST(Scrolling, KeepsTheLastRowOutOfTheTextArea) {
  Screen s;
  s.memory.rows[24] = "function keys";
  for (int i = 1; i <= 30; ++i) print_line(s.console, "line " + std::to_string(i));
  EXPECT_EQ(row_text(s.memory, 1), "line 8");
  EXPECT_EQ(row_text(s.memory, 24), "");
  EXPECT_EQ(row_text(s.memory, 23), "line 30");
  EXPECT_EQ(row_text(s.memory, 25), "function keys");
  EXPECT_EQ(s.console.row, 24);
  EXPECT_EQ(s.memory.scrolls, 7u);
}

TEST(Scrolling, AStartOnTheLastRowScrollsOnceBeforeTheFirstCharacter) {
  Screen s;
  s.memory.rows[23] = "above";
  s.memory.rows[24] = "last row";
  s.at(24, 9);
  s.console.scroll_pending = true;
  print_text(s.console, "x");
  print_text(s.console, "y");
  EXPECT_EQ(s.memory.scrolls, 1u);
  EXPECT_EQ(row_text(s.memory, 23), "above");
  EXPECT_EQ(row_text(s.memory, 24), "        xy");
  EXPECT_EQ(row_text(s.memory, 25), "last row");
}

TEST(Redirected, WritesCrLfAndRunsOnWithoutWrapping) {
  Screen s(false);
  print_text(s.console, std::string(50, 'a'));
  print_text(s.console, std::string(33, 'b'));   // room 31: a line end first
  print_line(s.console, std::string(100, 'c'));  // longer than a line: begins a new one
  EXPECT_EQ(s.memory.out, std::string(50, 'a') + "\r\n" + std::string(33, 'b') + "\r\n" +
                              std::string(100, 'c') + "\r\n");
  EXPECT_EQ(s.console.out_column, 1);
  EXPECT_EQ(row_text(s.memory, 1), "") << "nothing reaches the screen";
}

// A redirected output gets a text's characters through write_text, and the line ends and
// the bell through write_out, so that a terminal that takes no escape sequences can show
// a text's control codes as glyphs and still act on the line ends.
TEST(Redirected, TextsApartFromLineEndsAndTheBell) {
  Screen s(false);
  s.console.devices.write_text = [](void* self, std::string_view text) {
    static_cast<MemoryConsole*>(self)->out += "[" + std::string(text) + "]";
  };
  print_text(s.console, "1995\x01");
  write_char(s.console, 'x');
  print_line(s.console, ".");
  beep(s.console);
  write_plain(s.console, "*Break*");
  EXPECT_EQ(s.memory.out, "[1995\x01][x][.]\r\n\a*Break*");
}

TEST(Output, IsHandedOverAtTheEndOfEveryCall) {
  Screen s(false);
  print_text(s.console, "What");
  EXPECT_EQ(s.memory.flushed, s.memory.out.size());
  print_line(s.console, " year");
  EXPECT_EQ(s.memory.flushed, s.memory.out.size());
}

// The plain output moves as the platform's own line ends do: down a row, from the text
// area's bottom onto the last row (nothing scrolls), and on the last row the whole screen up.
// The console's row afterwards is where a line end leaves it.
TEST(WritePlain, MovesAsThePlatformsLineEnds) {
  const std::string report = "Overflow in module EASTER   at address 1234:5678";
  struct Case {
    std::string_view name;
    std::uint8_t row;
    bool on_last_row;  // the cursor on row 25, as a start there leaves it
    std::string bytes;
    std::vector<std::pair<std::uint8_t, std::string>> rows;  // rows expected to hold these
    std::uint8_t console_row;
    bool scroll_pending;
    std::size_t screen_scrolls;
  };
  const Case cases[] = {
      {"in the middle",
       12,
       false,
       "\r\n" + report + "\r\n",
       {{12, "row 12"}, {13, report}, {14, "row 14"}, {25, "row 25"}},
       14,
       false,
       0},
      {"from the text area's bottom onto the last row, then the whole screen up",
       24,
       false,
       "\r\n" + report + "\r\n",
       {{1, "row 2"}, {23, "row 24"}, {24, report}, {25, ""}},
       24,
       true,
       1},
      {"on the last row: the whole screen up at once",
       24,
       true,
       "NO87 x\r\n",
       {{1, "row 2"}, {23, "row 24"}, {24, "NO87 x"}, {25, ""}},
       24,
       true,
       1},
      {"past the margin on the last row: the whole screen up for the wrap",
       24,
       true,
       std::string(85, 'w'),
       {{23, "row 24"}, {24, std::string(80, 'w')}, {25, "wwwww"}},
       24,
       true,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s;
    for (unsigned r = 1; r <= 25; ++r)
      s.memory.rows[r - 1].replace(0, 6, "row " + std::to_string(r));
    s.at(c.row, 1);
    s.console.scroll_pending = c.on_last_row;
    write_plain(s.console, c.bytes);
    for (const auto& [row, text] : c.rows) EXPECT_EQ(row_text(s.memory, row), text) << row;
    EXPECT_EQ(s.console.row, c.console_row);
    EXPECT_EQ(s.console.scroll_pending, c.scroll_pending);
    EXPECT_EQ(s.memory.scrolls, 0u) << "the text area never scrolls";
    EXPECT_EQ(s.memory.screen_scrolls, c.screen_scrolls);
    EXPECT_EQ(cursor_row(s.console), c.scroll_pending ? 25 : c.console_row);
  }
}

// After a plain line end onto the last row, the console's next character goes into the text
// area, which scrolls first: the text written plainly stays above it.
TEST(WritePlain, TheConsoleGoesOnInTheTextAreaBelowIt) {
  Screen s;
  s.at(24, 1);
  write_plain(s.console, "no87\r\n");
  print_text(s.console, "EASTER");
  EXPECT_EQ(row_text(s.memory, 23), "no87");
  EXPECT_EQ(row_text(s.memory, 24), "EASTER");
  EXPECT_EQ(row_text(s.memory, 25), "");
}

// A run of characters written at once ends as the same characters written one by one: the
// same bytes, screen, cursor, open line and column count, wrapping and scrolling included.
TEST(WriteChars, EndsAsWriteCharOfEachCharacter) {
  struct Case {
    std::string_view name;
    bool on_console;
    std::uint8_t row, column;
    std::string text;
  };
  const Case cases[] = {
      {"redirected", false, 1, 1, "What year do you want"},
      {"redirected, the column count held at 255", false, 1, 200, std::string(100, 'x')},
      {"nothing", false, 1, 1, ""},
      {"on the screen", true, 3, 1, "What year do you want"},
      {"into the pending wrap", true, 3, 75, "123456"},
      {"past the margin", true, 3, 75, "1234567"},
      {"past the bottom of the text area, scrolling", true, 24, 70, std::string(100, 'y')},
      {"from the pending wrap on the bottom row", true, 24, 81, "z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen at_once(c.on_console);
    Screen one_by_one(c.on_console);
    at_once.at(c.row, c.column);
    one_by_one.at(c.row, c.column);
    at_once.console.out_column = c.column;
    one_by_one.console.out_column = c.column;
    write_chars(at_once.console, c.text);
    for (const char ch : c.text) write_char(one_by_one.console, static_cast<std::uint8_t>(ch));
    EXPECT_EQ(at_once.memory.out, one_by_one.memory.out);
    EXPECT_EQ(at_once.memory.rows, one_by_one.memory.rows);
    EXPECT_EQ(at_once.memory.scrolls, one_by_one.memory.scrolls);
    EXPECT_EQ(at_once.console.row, one_by_one.console.row);
    EXPECT_EQ(at_once.console.column, one_by_one.console.column);
    EXPECT_EQ(at_once.console.out_column, one_by_one.console.out_column);
    EXPECT_EQ(at_once.console.open_line, one_by_one.console.open_line);
  }
}

TEST(Beep, SendsBelThroughStandardOutput) {
  Screen s(false);
  beep(s.console);
  EXPECT_EQ(s.memory.out, "\a");
}

}  // namespace
}  // namespace easter
