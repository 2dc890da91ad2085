// A resize or a continue under a wait: the console takes the new size and the cursor the
// terminal reports, and shows the open line again (the prompt and the reply, the question).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/memory_console.h"
#include "runtime/text.h"

// Each case names only the fields it needs; g++ 12 warns about the others even so.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif

namespace easter {
namespace {

using Rows = std::vector<std::string>;

// The rows as a terminal makes them at a change, from the grid of that moment: `pulled` rows
// come back from the scrollback on top (negative: the top rows go into it), and rows longer
// than `width` are reflowed into several, as tmux does.
std::function<Rows(const MemoryConsole&)> terminal(int pulled, std::uint8_t width) {
  return [=](const MemoryConsole& memory) {
    Rows rows;
    for (int k = 0; k < pulled; ++k) rows.push_back("history " + std::to_string(k + 1));
    for (int r = pulled < 0 ? -pulled : 0; r < memory.height; ++r) {
      std::string row = row_text(memory, static_cast<std::uint8_t>(r + 1));
      do {
        rows.push_back(row.substr(0, width));
        row.erase(0, width);
      } while (!row.empty());
    }
    return rows;
  };
}

struct RowText {
  int row;
  std::string text;
};

struct Case {
  const char* name;
  std::string typed;    // before the change; '<' stands for Home
  ScreenChange change;  // the new size and the cursor as the terminal reports it
  int pulled = 0;       // see terminal()
  std::string after;    // typed after the change, before Enter
  std::vector<RowText> expect;
  std::uint8_t row_after;  // the console's row after the reply's line end
  bool key_line = false;   // Ctrl-T before the change
  // What the console knows of the terminal's rows at a new width; a terminal that cuts them
  // (xterm) makes them so, any other reflows them as tmux does.
  RowsOnResize rows = RowsOnResize::reflowed;
};

// The rows as a terminal that cuts them makes them: as they were, at most `width` long;
// `pulled` as for terminal().
std::function<Rows(const MemoryConsole&)> cutting_terminal(int pulled, std::uint8_t width) {
  return [=](const MemoryConsole& memory) {
    Rows rows;
    for (int k = 0; k < pulled; ++k) rows.push_back("history " + std::to_string(k + 1));
    for (int r = pulled < 0 ? -pulled : 0; r < memory.height; ++r) {
      rows.push_back(row_text(memory, static_cast<std::uint8_t>(r + 1)).substr(0, width));
    }
    return rows;
  };
}

const std::string prompt_text = "What year do you want? ";
const std::string long_reply(70, '7');  // with the prompt: 93 characters, two rows

const Case reply_cases[] = {
    {.name = "grown, three rows back from the scrollback: the line three rows lower",
     .typed = "1981",
     .change = {100, 30, 13, 28},
     .pulled = 3,
     .after = "5",
     .expect = {{12, "banner 9"}, {13, prompt_text + "19815"}, {14, ""}},
     .row_after = 14},
    {.name = "shrunk below the cursor: the line from the new last row up into the text area",
     .typed = "19",
     .change = {80, 8, 8, 26},
     .pulled = -2,
     .after = "81",
     .expect = {{5, "banner 9"}, {6, prompt_text + "1981"}, {7, ""}, {8, ""}},
     .row_after = 7},
    {.name = "narrowed: the cursor's cell reflowed onto a row of its own",
     .typed = std::string(30, '1'),
     .change = {40, 25, 11, 14},
     .after = "2",
     .expect = {{10, (prompt_text + std::string(30, '1')).substr(0, 40)},
                {11, std::string(13, '1') + "2"},
                {12, ""}},
     .row_after = 12},
    {.name = "not known to reflow, but the narrowing moved the cursor to another column: reflowed",
     .typed = std::string(30, '1'),
     .change = {40, 25, 11, 14},
     .after = "2",
     .expect = {{9, "banner 9"},
                {10, (prompt_text + std::string(30, '1')).substr(0, 40)},
                {11, std::string(13, '1') + "2"},
                {12, ""}},
     .row_after = 12,
     .rows = RowsOnResize::unknown},
    {.name = "narrowed with the cursor on the reply's second row: its first row became two",
     .typed = long_reply,
     .change = {60, 25, 12, 14},
     .expect = {{9, "banner 9"},
                {10, (prompt_text + long_reply).substr(0, 60)},
                {11, (prompt_text + long_reply).substr(60)},
                {12, ""}},
     .row_after = 12},
    {.name = "narrowed in a terminal that cuts its rows: the line from its own row, once",
     .typed = long_reply.substr(0, 40),
     .change = {50, 25, 10, 50},
     .expect = {{9, "banner 9"},
                {10, (prompt_text + long_reply.substr(0, 40)).substr(0, 50)},
                {11, (prompt_text + long_reply.substr(0, 40)).substr(50)},
                {12, ""}},
     .row_after = 12,
     .rows = RowsOnResize::cut},
    {.name = "cut, with the cursor on the reply's second row: the rows above stay",
     .typed = long_reply,
     .change = {60, 25, 11, 14},
     .expect = {{9, "banner 9"},
                {10, (prompt_text + long_reply).substr(0, 60)},
                {11, (prompt_text + long_reply).substr(60)},
                {12, ""}},
     .row_after = 12,
     .rows = RowsOnResize::cut},
    {.name = "not known, but the narrowing moved the cursor down a row: reflowed",
     .typed = long_reply,
     .change = {60, 25, 12, 14},
     .expect = {{9, "banner 9"},
                {10, (prompt_text + long_reply).substr(0, 60)},
                {11, (prompt_text + long_reply).substr(60)},
                {12, ""}},
     .row_after = 12,
     .rows = RowsOnResize::unknown},
    {.name = "not known, nothing shown: the rows taken as cut, the row above kept",
     .typed = long_reply,
     .change = {60, 25, 11, 14},
     .expect = {{9, "banner 9"},
                {10, (prompt_text + long_reply).substr(0, 60)},
                {11, (prompt_text + long_reply).substr(60)},
                {12, ""}},
     .row_after = 12,
     .rows = RowsOnResize::unknown},
    {.name = "cut, and shrunk below the cursor: every row up by as many as the cursor's",
     .typed = long_reply,
     .change = {80, 9, 8, 14},
     .pulled = -3,
     .expect = {{5, "banner 9"},
                {6, prompt_text + long_reply.substr(0, 57)},
                {7, long_reply.substr(57)},
                {8, ""}},
     .row_after = 8,
     .rows = RowsOnResize::cut},
    {.name = "the cursor inside the reply stays at its place",
     .typed = "1981<",
     .change = {100, 30, 12, 24},
     .pulled = 2,
     .after = "2",
     .expect = {{12, prompt_text + "2981"}},
     .row_after = 13},
    {.name = "no report: the last row's rule, a fresh row at the text area's bottom",
     .typed = "19",
     .change = {80, 25, 0, 0},
     .expect = {{8, prompt_text + "19"}, {23, prompt_text + "19"}, {24, ""}, {25, ""}},
     .row_after = 24},
    {.name = "continued, the cursor where it was: the line in place",
     .typed = "19",
     .change = {80, 25, 10, 26, true},
     .after = "8",
     .expect = {{10, prompt_text + "198"}, {11, ""}},
     .row_after = 11},
    {.name = "continued after the shell wrote: its fresh row",
     .typed = "19",
     .change = {80, 25, 14, 1, true},
     .expect = {{10, prompt_text + "19"}, {14, prompt_text + "19"}},
     .row_after = 15},
    {.name = "continued with the cursor inside a row: the row below",
     .typed = "19",
     .change = {80, 25, 14, 3, true},
     .expect = {{15, prompt_text + "19"}},
     .row_after = 16},
    {.name = "the function-key line drawn again on the new last row, five cells wide",
     .typed = "19",
     .change = {40, 20, 10, 26},
     .expect = {{10, prompt_text + "19"}, {20, "1       2       3       4       5"}},
     .row_after = 11,
     .key_line = true},
};

// The reply on row 10 of 80x25, below nine banner lines; the change; more typing and Enter.
// The rows are those after the line end of Enter, which scrolls the text area at its bottom.
TEST(ScreenChange, TheReplyIsShownAgainWhereTheTerminalNowHasIt) {
  for (const Case& c : reply_cases) {
    SCOPED_TRACE(c.name);
    MemoryConsole memory;
    ConsoleState console = memory_console(memory, true, true);
    console.rows_on_resize = c.rows;
    StringStore store = make_string_store();
    for (int k = 1; k <= 9; ++k) print_line(console, "banner " + std::to_string(k));
    if (c.key_line) push_text(memory, "\x14");
    for (const char ch : c.typed) {
      if (ch == '<') {
        push_extended(memory, pc_key::home);
      } else {
        push_text(memory, std::string(1, ch));
      }
    }
    push_screen_change(memory, c.change,
                       c.rows == RowsOnResize::cut ? cutting_terminal(c.pulled, c.change.width)
                                                   : terminal(c.pulled, c.change.width));
    push_text(memory, c.after + "\r");
    read_reply(console, store, "What year do you want");
    EXPECT_EQ(console.width, c.change.width);
    EXPECT_EQ(console.height, c.change.height);
    for (const RowText& want : c.expect) {
      EXPECT_EQ(row_text(memory, static_cast<std::uint8_t>(want.row)), want.text)
          << "row " << want.row;
    }
    EXPECT_EQ(console.row, c.row_after);
    EXPECT_EQ(console.column, 1);
  }
}

// A terminal not known to reflow its rows, whose cursor a narrowing moved to another column
// than a cut would leave it in, is taken to reflow them from then on: at the next narrowing,
// with the cursor inside the new width, the line's first row became two.
TEST(ScreenChange, ATerminalSeenToReflowIsRemembered) {
  MemoryConsole memory;
  ConsoleState console = memory_console(memory, true, true);
  StringStore store = make_string_store();
  for (int k = 1; k <= 9; ++k) print_line(console, "banner " + std::to_string(k));
  const std::string reply = std::string(60, '4');
  const std::string line = prompt_text + reply;  // 83 characters, rows 10 and 11
  push_text(memory, reply.substr(0, 40));
  push_screen_change(memory, {50, 25, 11, 14}, terminal(0, 50));  // rows 10 and 11 now
  push_text(memory, reply.substr(40));
  push_screen_change(memory, {40, 25, 12, 4}, terminal(0, 40));  // rows 10 to 12
  push_text(memory, "\r");
  read_reply(console, store, "What year do you want");
  EXPECT_EQ(console.rows_on_resize, RowsOnResize::reflowed);
  EXPECT_EQ(row_text(memory, 9), "banner 9");
  EXPECT_EQ(row_text(memory, 10), line.substr(0, 40));
  EXPECT_EQ(row_text(memory, 11), line.substr(40, 40));
  EXPECT_EQ(row_text(memory, 12), line.substr(80));
  EXPECT_EQ(row_text(memory, 13), "");
}

// At the repeat question the question is shown again; the key poll goes on to the key.
TEST(ScreenChange, TheQuestionIsShownAgainAndThePollGoesOn) {
  MemoryConsole memory;
  ConsoleState console = memory_console(memory, true, true);
  print_line(console, "Easter Sunday is March 31, 2024.");
  print_text(console, "Do you wish to try another year? ");
  // shrunk to 20 columns: tmux reflows the question's row into two
  push_screen_change(memory, {20, 25, 3, 14}, terminal(0, 20));
  push_text(memory, "n");
  std::string key;
  while ((key = poll_key(console)).empty()) await_key(console);  // as the dialogue polls
  EXPECT_EQ(key, "n");
  EXPECT_EQ(row_text(memory, 2), "Do you wish to try a");
  EXPECT_EQ(row_text(memory, 3), "nother year?");
  EXPECT_EQ(console.row, 3);
  EXPECT_EQ(console.column, 14);
}

// A start on the last row: the output goes on from the row above, after one scroll of the
// text area when the first character comes; the last row keeps what it held.
TEST(ScreenChange, TheStartOnTheLastRow) {
  MemoryConsole memory;
  ConsoleState console = memory_console(memory, true, true);
  memory.rows[23] = "above";
  memory.rows[24] = "$ easter";
  place_cursor(console, 25, 1);
  EXPECT_EQ(console.row, 24);
  EXPECT_EQ(memory.scrolls, 0u);
  print_text(console, "EASTER");
  EXPECT_EQ(memory.scrolls, 1u);
  EXPECT_EQ(row_text(memory, 23), "above");
  EXPECT_EQ(row_text(memory, 24), "EASTER");
  EXPECT_EQ(row_text(memory, 25), "$ easter");
}

}  // namespace
}  // namespace easter
