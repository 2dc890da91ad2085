#include "screen/screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/pipe_drain.h"
#include "screen/sequences.h"

namespace easter {
namespace {

// What the screen keeps in the undo registry's two slots it was given, by slot.
std::string kept_inverses[2];
void keep_inverse(int slot, std::string_view inverse) {
  kept_inverses[slot].assign(inverse.data(), inverse.size());
}

// An 80x25 screen writing into a pipe, with the run's modes the start sets on a terminal
// without keypad transmit mode; the inverses it keeps are recorded.
struct ScreenFixture : testing::Test {
  int screen_pipe[2] = {-1, -1};
  Screen screen;
  void SetUp() override {
    ASSERT_EQ(pipe(screen_pipe), 0);
    fcntl(screen_pipe[0], F_SETFL, O_NONBLOCK);
    new_screen();
  }
  // A new 80x25 screen over the same pipe, and nothing kept yet: for each case of a table.
  void new_screen(bool linux_console = false) {
    screen = make_screen(screen_pipe[1], 80, 25, true, linux_console);
    screen.run_modes = sequence::meta_sends_esc;
    screen.undo = {keep_inverse, 0, 1};
    for (std::string& kept : kept_inverses) kept.clear();
  }
  void TearDown() override {
    for (const int fd : screen_pipe) close(fd);
  }
  std::string written() {
    screen_flush(screen);
    return drain_pipe(screen_pipe[0]);
  }
  // The screen's part of every end, newest first: the key line's clearing, then the
  // region's inverse.
  static std::string kept() { return kept_inverses[1] + kept_inverses[0]; }
  void start(std::uint8_t row, std::uint8_t column) {
    screen_start(screen, row, column);
    drain_pipe(screen_pipe[0]);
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
  EXPECT_EQ(written(), "\x1b[?25l\x1b[24H\n\x1b[24;3Hx");
}

TEST_F(ScreenFixture, CupOnlyWhereTheCursorIsNotAlready) {
  start(5, 1);
  screen_put_char(screen, 5, 1, 'a');
  screen_put_char(screen, 5, 2, 'b');
  screen_put_char(screen, 6, 1, 'c');
  // Autowrap is off: after column 80 the terminal's cursor stays on column 80, but VTE
  // shows it there only after a cursor position: the next character gets one.
  screen_put_char(screen, 6, 80, 'd');
  EXPECT_EQ(written(),
            "\x1b[?25l"
            "ab\x1b[6Hc\x1b[78Cd");
  screen_put_char(screen, 6, 80, 'e');
  EXPECT_EQ(written(), "\x1b[6;80He");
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
  EXPECT_EQ(written(), "\x1b[3Hc\x1b[24H\n");
}

// The whole screen scrolls by a line feed on the last row with the region made whole; the
// region is set back to the text area only when that scrolls next, and the copy of the cells
// moved with both.
TEST_F(ScreenFixture, TheWholeScreenScrollsWithTheRegionMadeWhole) {
  start(24, 1);
  screen_put_char(screen, 25, 1, 'a');
  screen_scroll_whole(screen);
  screen_scroll_whole(screen);
  EXPECT_EQ(written(),
            "\x1b[?25l\x1b[25Ha"
            "\x1b[r\x1b[25;2H\n\n");
  screen_put_char(screen, 23, 1, 'a');  // the 'a' stands on row 23 now: nothing to send
  screen_put_char(screen, 24, 1, 'b');
  screen_scroll(screen);
  EXPECT_EQ(written(), "\x1b[24Hb\x1b[1;24r\x1b[24;2H\n");
  screen_put_char(screen, 22, 1, 'a');  // the text area moved, the 'a' with it: only the
  EXPECT_EQ(written(), "\x1b[22;2H");   // hidden cursor goes after it
}

// A change of shape goes out between a hide and a show, so that the shape the cursor is shown
// in is the last one before the last show; the moves between cost nothing.
TEST_F(ScreenFixture, CursorShapes) {
  start(2, 1);
  screen_put_char(screen, 2, 1, 'a');
  screen_show_cursor(screen, 2, 2, CursorShape::underline);
  screen_show_cursor(screen, 2, 2, CursorShape::underline);  // nothing new
  screen_show_cursor(screen, 2, 2, CursorShape::hidden);
  screen_show_cursor(screen, 2, 3, CursorShape::block);
  EXPECT_EQ(written(),
            "\x1b[?25l"
            "a\x1b[4 q\x1b[C\x1b[2 q\x1b[?25h");
}

TEST_F(ScreenFixture, LinuxConsoleCursorShapes) {
  screen.linux_console = true;
  start(2, 1);
  screen_show_cursor(screen, 2, 1, CursorShape::underline);
  screen_show_cursor(screen, 2, 1, CursorShape::block);
  EXPECT_EQ(written(), "\x1b[?25l\x1b[?2c\x1b[?4c\x1b[?25h");
}

// The screen keeps its inverses as it goes: the function-key line cleared once it was
// shown, and the whole screen scrolling again with the cursor where the output left it.
TEST_F(ScreenFixture, TheScreenKeepsItsInverses) {
  start(5, 1);
  EXPECT_EQ(kept(), "\x1b[r\x1b[5;1H");
  screen_key_line(screen, true);
  screen_put_char(screen, 7, 3, 'x');
  screen_flush(screen);
  EXPECT_EQ(kept(),
            "\x1b[25;1H\x1b[2K"  // the function-key line cleared
            "\x1b[r\x1b[7;4H");  // the whole screen scrolls again; the cursor after the x
  screen_key_line(screen, false);
  EXPECT_EQ(kept(), "\x1b[r\x1b[7;4H");
}

// The modes the start gives the screen go out after autowrap off, at start and after a
// continue.
TEST_F(ScreenFixture, TheRunModesAfterAutowrapOff) {
  screen.run_modes = "<modes>";
  start(5, 1);
  written();
  screen_resume(screen);
  EXPECT_EQ(written(), "\x1b[?7l<modes>\x1b[1;24r\x1b[5;1H");
}

TEST_F(ScreenFixture, LeaveAtMovesTheFinalCursor) {
  start(5, 1);
  screen_leave_at(screen, 9, 81);  // a pending wrap: the cursor stays on the last column
  EXPECT_EQ(kept(), "\x1b[r\x1b[9;80H");
}

TEST_F(ScreenFixture, ResumeTakesTheSettingsBack) {
  start(5, 1);
  screen_show_cursor(screen, 5, 4, CursorShape::underline);
  written();
  screen_resume(screen);
  EXPECT_EQ(written(), "\x1b[?25l\x1b[?7l\x1b[?1036h\x1b[1;24r\x1b[5;4H\x1b[4 q\x1b[?25h");
}

// A terminal whose cursor was hidden at start has it hidden again after the stop's
// restore: the cursor the program shows must be shown again.
TEST_F(ScreenFixture, ResumeShowsTheCursorFoundHidden) {
  screen.cursor_visible_as_found = false;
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
  screen_key_line(screen, true);
  screen_put_char(screen, 25, 1, '1');
  written();
  screen_resized(screen, 60, 20, 4, 9);
  EXPECT_EQ(written(), "\x1b[1;19r\x1b[4;9H");
  screen_put_char(screen, 4, 60, 'x');
  EXPECT_EQ(written(), "\x1b[51Cx");
  screen_put_char(screen, 4, 60, 'y');  // column 60 is the last one now: positioned again
  EXPECT_EQ(written(), "\x1b[4;60Hy");
  screen_resized(screen, 100, 40, 0, 0);  // the cursor not reported: where the output left it
  EXPECT_EQ(written(), "\x1b[1;39r\x1b[4;60H");
  EXPECT_EQ(kept(), "\x1b[40;1H\x1b[2K\x1b[r\x1b[4;60H");
}

// --- The update: only the cells that change, and the cheapest exact moves ------------------

// The reply editor's part of an update, as the console makes it: the cursor hidden for the
// key, the text put again from position `from` to the end of the longer of the old and the
// new text (blanks past the new end), the cursor shown on position `cursor`. The reply
// begins at (row, column) and wraps at the margin.
struct ReplyAt {
  std::uint8_t row;
  std::uint8_t column;
};

void show_reply(Screen& screen, ReplyAt at, const std::string& text, std::size_t old_length,
                std::size_t from, std::size_t cursor) {
  const auto cell = [&](std::size_t p, std::uint8_t& row, std::uint8_t& column) {
    const std::size_t offset = at.column - 1u + p;
    row = static_cast<std::uint8_t>(at.row + offset / screen.width);
    column = static_cast<std::uint8_t>(offset % screen.width + 1);
  };
  std::uint8_t row = 0, column = 0;
  screen_show_cursor(screen, 0, 0, CursorShape::hidden);
  for (std::size_t p = from; p < std::max(text.size(), old_length); ++p) {
    cell(p, row, column);
    screen_put_char(screen, row, column,
                    static_cast<std::uint8_t>(p < text.size() ? text[p] : ' '));
  }
  cell(cursor, row, column);
  screen_show_cursor(screen, row, column, CursorShape::underline);
}

// Sixty characters behind the prompt on row 5: columns 24 to 80, then 1 to 3 of row 6.
const std::string sixty = [] {
  std::string s;
  for (int i = 0; i < 6; ++i) s += "abcdefghij";
  return s;
}();

std::string inserted(std::string s, std::size_t at, const char* what) { return s.insert(at, what); }
std::string erased(std::string s, std::size_t at) { return s.erase(at, 1); }
std::string replaced(std::string s, std::size_t at, char c) {
  s[at] = c;
  return s;
}

// One key on a reply typed in full and shown with the cursor on `cursor_before`, on a
// terminal that does not move cells itself: the bytes that go out. The cells that stay are
// not sent again; a cell in the last column leaves the cursor's column unknown (VTE's rule),
// so the next row is reached by CR LF; the cursor goes back by DECRC to where a DECSC kept
// it, where that is shorter than a CUP.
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
    std::string bytes;
  };
  const Edit edits[] = {
      // No hide and no show: the cursor stands after the glyph as the terminal leaves it.
      {"a character at the end", {5, 24}, sixty, 60, sixty + "x", 60, 61, "x"},
      {"overwrite mid-reply", {5, 24}, sixty, 30, replaced(sixty, 30, 'X'), 30, 31, "X"},
      {"insert mid-reply",
       {5, 24},
       sixty,
       30,
       inserted(sixty, 30, "X"),
       30,
       31,
       "X\x1b"
       "7" +
           sixty.substr(30, 26) + "\r\n" + sixty.substr(56, 4) +
           "\x1b"
           "8"},
      {"insert at the start",
       {5, 24},
       sixty,
       0,
       inserted(sixty, 0, "X"),
       0,
       1,
       "X\x1b"
       "7" +
           sixty.substr(0, 56) + "\r\n" + sixty.substr(56, 4) +
           "\x1b"
           "8"},
      {"Del mid-reply",
       {5, 24},
       sixty,
       30,
       erased(sixty, 30),
       30,
       30,
       "\x1b"
       "7" +
           sixty.substr(31, 27) + "\r\n" + sixty.substr(58, 2) +
           " \x1b"
           "8"},
      // BS to the cell before, the tail, the cursor back.
      {"Backspace mid-reply",
       {5, 24},
       sixty,
       30,
       erased(sixty, 29),
       29,
       29,
       "\b\x1b"
       "7" +
           sixty.substr(30, 28) + "\r\n" + sixty.substr(58, 2) +
           " \x1b"
           "8"},
      {"Backspace at the end", {5, 10}, "1990", 4, "199", 3, 3, "\b \b"},
      // Bottom to top, so that the cursor ends where the last row is done: the second row's
      // rest is not known, the first row's rest is all to be blank: EL.
      {"Esc", {5, 24}, sixty, 60, "", 0, 0, "\r   \x1b[5;24H\x1b[K"},
      {"insert in a short reply", {5, 10}, ten, 3, inserted(ten, 3, "X"), 3, 4, "Xdefghij\x1b[7D"},
      // Moves only: BS, the known cells written again, CUP or CR LF across rows, CUB, CR.
      {"Left", {5, 24}, sixty, 60, sixty, 60, 59, "\b"},
      {"Right", {5, 24}, sixty, 30, sixty, 60, 31, "a"},
      {"Home", {5, 24}, sixty, 60, sixty, 60, 0, "\x1b[5;24H"},
      {"End", {5, 24}, sixty, 0, sixty, 60, 60, "\r\nhij"},
      {"Home in a short reply", {5, 10}, ten, 10, ten, 10, 0, "\x1b[10D"},
      {"Home from column 4 to 1", {5, 1}, "abc", 3, "abc", 3, 0, "\r"},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.key);
    new_screen();
    screen.raw_output = true;
    start(e.at.row, e.at.column);
    show_reply(screen, e.at, e.before, 0, 0, e.cursor_before);
    written();
    show_reply(screen, e.at, e.after, e.before.size(), e.from, e.cursor);
    EXPECT_EQ(written(), e.bytes);
  }
}

// A CR is a move to column 1 only while the terminal passes the output on as it is: with its
// output processing on (standard input elsewhere), a CR may be translated or dropped.
TEST_F(ScreenFixture, NoCarriageReturnThroughOutputProcessing) {
  start(5, 1);
  show_reply(screen, {5, 1}, "abc", 0, 0, 3);
  written();
  show_reply(screen, {5, 1}, "abc", 3, 3, 0);
  EXPECT_EQ(written(), "\b\b\b");
}

// A line feed at the region's bottom moves what the terminal shows up a row and leaves a
// blank bottom row: writing the same again there sends nothing.
TEST_F(ScreenFixture, AScrollMovesTheKnownCellsUp) {
  start(24, 1);
  for (std::uint8_t c = 1; c <= 3; ++c)
    screen_put_char(screen, 24, c, static_cast<std::uint8_t>("abc"[c - 1]));
  screen_scroll(screen);
  for (std::uint8_t c = 1; c <= 3; ++c)
    screen_put_char(screen, 23, c, static_cast<std::uint8_t>("abc"[c - 1]));
  for (std::uint8_t c = 1; c <= 80; ++c) screen_put_char(screen, 24, c, ' ');
  screen_put_char(screen, 23, 2, 'x');
  EXPECT_EQ(written(), "\x1b[?25labc\n\x1b[23;2Hx");
}

// The rest of a row that is to be blank, every cell of it known or put, goes by one EL
// where that is shorter than the blanks.
TEST_F(ScreenFixture, EraseToTheEndOfAKnownRow) {
  struct Word {
    const char* word;
    std::string erased;
  };
  const Word words[] = {{"hello", "\r\x1b[K"}, {"hey", "\r   \r"}};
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
    EXPECT_EQ(written(), w.erased);
  }
}

// A cursor that ends the update hidden stands where the characters put leave it, after the
// last one, as if every one had been sent: the cells that stay, and an EL below, move it
// elsewhere, and it is put back.
TEST_F(ScreenFixture, AHiddenCursorEndsAfterTheLastCharacterPut) {
  start(5, 1);
  screen_put_char(screen, 5, 1, 'a');
  screen_put_char(screen, 5, 2, 'b');
  written();
  screen_put_char(screen, 7, 1, 'x');
  screen_put_char(screen, 5, 2, 'b');  // shown already
  EXPECT_EQ(written(), "\x1b[7Hx\x1b[5;3H");
  for (std::uint8_t c = 1; c <= 80; ++c) screen_put_char(screen, 6, c, ' ');
  screen_put_char(screen, 5, 3, 'c');
  EXPECT_EQ(written(), "c\x1b[6H\x1b[K\x1b[5;4H");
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
    screen_resized(screen, 80, 25, 5, 4);
    if (continued) screen_resume(screen);
    written();
    show_reply(screen, {5, 1}, "abc", 0, 0, 3);
    EXPECT_EQ(written(), "\rabc");
  }
}

// --- The terminal's own moves of a row's cells --------------------------------------------

// A terminal of 80x25 as xterm acts on the bytes the screen sends (autowrap off: the cursor
// stays in the last column; ICH and DCH within the cursor's row; LF at the region's bottom
// scrolls the region), its cells starting as digits, each column's own. As VTE, a glyph in
// the last column leaves the cursor past it (its pending wrap), until a CR or a CUP, where
// a glyph goes into the last column again and a CUB counts from there.
struct ModelTerminal {
  std::vector<std::string> rows;
  int row = 1, column = 1, top = 1, bottom = 25, saved_row = 1, saved_column = 1;
  bool vte = false;
  ModelTerminal() : rows(26) {
    for (std::string& r : rows) {
      for (int c = 0; c <= 80; ++c) r.push_back(static_cast<char>('0' + c % 10));
    }
  }
  char& at(int r, int c) { return rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]; }
  void feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char b = bytes[i];
      if (b == '\r') {
        column = 1;
      } else if (b == '\b') {
        column = std::max(1, column - 1);
      } else if (b == '\n') {
        if (row == bottom) {
          for (int r = top; r < bottom; ++r)
            rows[static_cast<std::size_t>(r)] = rows[static_cast<std::size_t>(r + 1)];
          rows[static_cast<std::size_t>(bottom)] = std::string(81, ' ');
        } else if (row < 25) {
          ++row;
        }
      } else if (b == '\x1b' && i + 1 < bytes.size() &&
                 (bytes[i + 1] == '7' || bytes[i + 1] == '8')) {
        if (bytes[++i] == '7') {
          saved_row = row;
          saved_column = column;
        } else {
          row = saved_row;
          column = saved_column;
        }
      } else if (b == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        i += 2;
        std::string params;
        while (i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7e)) params += bytes[i++];
        control(params, bytes[i]);
      } else {
        at(row, std::min(80, column)) = b;
        column = std::min(vte ? 81 : 80, column + 1);
      }
    }
  }
  void control(const std::string& params, char final_byte) {
    if (!params.empty() && (params[0] == '?' || params.back() == ' ')) return;  // modes, shapes
    int p[2] = {0, 0};
    std::size_t n = 0;
    for (const char c : params) {
      if (c == ';') {
        ++n;
      } else if (n < 2) {
        p[n] = p[n] * 10 + (c - '0');
      }
    }
    const int count = std::max(1, p[0]);
    std::string& line = rows[static_cast<std::size_t>(row)];
    switch (final_byte) {
      case 'H':
        row = count;
        column = std::max(1, p[1]);
        break;
      case 'A':
        row = std::max(row >= top ? top : 1, row - count);
        break;
      case 'B':
        row = std::min(row <= bottom ? bottom : 25, row + count);
        break;
      case 'C':
        column = std::min(80, column + count);
        break;
      case 'D':
        column = std::max(1, column - count);
        break;
      case 'K':
        line.replace(static_cast<std::size_t>(column), std::string::npos,
                     std::string(static_cast<std::size_t>(81 - column), ' '));
        break;
      case 'J':
        control("", 'K');
        for (int r = row + 1; r <= 25; ++r)
          rows[static_cast<std::size_t>(r)] = std::string(81, ' ');
        break;
      case '@':
        line.insert(static_cast<std::size_t>(column),
                    std::string(static_cast<std::size_t>(count), ' '));
        line.resize(81);
        break;
      case 'P':
        line.erase(static_cast<std::size_t>(column),
                   static_cast<std::size_t>(std::min(count, 81 - column)));
        line.resize(81, ' ');
        break;
      case 'r':
        top = count;
        bottom = p[1] != 0 ? p[1] : 25;
        row = column = 1;
        break;
      default:
        ADD_FAILURE() << "unexpected control " << final_byte;
    }
  }
};

// The model as the screen's start leaves a terminal: the region set (which homes the
// cursor), then the cursor where it stood.
void started_at(ModelTerminal& terminal, int row, int column) {
  terminal.feed("\x1b[1;24r");
  terminal.row = row;
  terminal.column = column;
}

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
      ModelTerminal terminal;
      const auto feed = [&] { terminal.feed(written()); };
      start(e.at.row, e.at.column);
      started_at(terminal, e.at.row, e.at.column);
      if (e.rows_known) {
        screen_put_char(screen, 24, 1, ' ');
        for (int i = 0; i < 24; ++i) screen_scroll(screen);
        feed();
      }
      show_reply(screen, e.at, e.before, 0, 0, e.cursor_before);
      feed();
      ModelTerminal expected = terminal;
      show_reply(screen, e.at, e.after, e.before.size(), e.from, e.cursor);
      const std::string bytes = written();
      terminal.feed(bytes);
      for (std::size_t p = 0; p < std::max(e.before.size(), e.after.size()); ++p) {
        const std::size_t offset = e.at.column - 1u + p;
        expected.at(e.at.row + static_cast<int>(offset / 80), static_cast<int>(offset % 80) + 1) =
            p < e.after.size() ? e.after[p] : ' ';
      }
      EXPECT_EQ(terminal.rows, expected.rows);
      const std::size_t offset = e.at.column - 1u + e.cursor;
      EXPECT_EQ(terminal.row, e.at.row + static_cast<int>(offset / 80));
      EXPECT_EQ(terminal.column, static_cast<int>(offset % 80) + 1);
      if (shifts) {
        EXPECT_LE(bytes.size(), e.most_bytes) << bytes;
      }
    }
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
    ModelTerminal terminal;
    terminal.vte = vte;
    start(12, 1);
    started_at(terminal, 12, 1);
    const auto put = [&](int row, int column, char c) {
      screen_put_char(screen, static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column),
                      static_cast<std::uint8_t>(c));
      const std::string bytes = written();
      terminal.feed(bytes);
      return bytes;
    };
    put(15, 80, 'a');
    EXPECT_EQ(put(14, 80, 'b'), "\x1b[Ab");
    EXPECT_EQ(put(16, 80, 'c'), "\x1b[2Bc");
    EXPECT_EQ(put(16, 79, 'd'), "\x1b[16;79Hd");  // back from past the margin: not by CUB
    EXPECT_EQ(terminal.at(15, 80), 'a');
    EXPECT_EQ(terminal.at(14, 80), 'b');
    EXPECT_EQ(terminal.at(16, 80), 'c');
    EXPECT_EQ(terminal.at(16, 79), 'd');
  }
}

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
      ModelTerminal terminal;
      start(5, 1);
      started_at(terminal, 5, 1);
      const std::string row = std::string("abcdefghijkl") + std::string(66, ' ') + "XY";
      for (std::uint8_t c = 1; c <= 80; ++c) {
        screen_put_char(screen, 5, c, static_cast<std::uint8_t>(row[c - 1u]));
      }
      terminal.feed(written());
      ModelTerminal expected = terminal;
      EXPECT_TRUE(screen_move_cells(screen, 5, m.column, m.to, m.by));
      const std::string bytes = written();
      terminal.feed(bytes);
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
      ModelTerminal terminal;
      for (int c = 31; c <= 80; ++c) terminal.at(5, c) = static_cast<char>('A' + c % 26);
      start(5, 1);
      started_at(terminal, 5, 1);
      for (std::uint8_t c = 1; c <= 30; ++c) {
        screen_put_char(screen, 5, c, static_cast<std::uint8_t>(known[c - 1u]));
      }
      terminal.feed(written());
      ModelTerminal expected = terminal;
      EXPECT_EQ(screen_move_cells(screen, 5, m.column, m.to, m.by), m.taken && shifts);
      const std::string bytes = written();
      terminal.feed(bytes);
      if (m.taken && shifts) {
        for (int c = 1; c <= 30; ++c) expected.at(5, c) = m.after[static_cast<std::size_t>(c - 1)];
      } else {
        EXPECT_EQ(bytes, "");
      }
      EXPECT_EQ(terminal.rows, expected.rows) << bytes;
    }
  }
}

}  // namespace
}  // namespace easter
