/*
 * Feeds lists of key reads to the reply editor on a console held in memory and compares the line,
 * the screen rows, the cursor, the standard output and the way the reply ended with what a table
 * expects. A case goes through one EditorRun, whose constructor sets up the console, writes the
 * prompt, queues the keys and drives the editor until they run out or the reply ends; the tests
 * then read its members. The table serves twice: once against its own expected values, and once to
 * show that the screen comes out the same however far the console can move cells. The runs share
 * one variable, the row whose cells may move, which a run sets before its first key.
 */
#include "console/editor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/memory_console.h"
#include "runtime/stop.h"
#include "runtime/stop_catch.h"

// Each case names only the fields it checks beyond their defaults. g++ 12 warns about the
// omitted members of class type even so (clang does not); the defaults are meant.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif

namespace easter {
namespace {

using Keys = std::vector<KeyRead>;

// The left list is taken by value, so a chain such as home + ins + tab grows a copy and the shared
// key constants stay as they are.
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each byte becomes one key of kind character, control codes included: chars("19\b95") holds a
// Backspace between the digits, and the case that uses it expects 195.
Keys chars(std::string_view s) {
  Keys keys;
  for (const char c : s)
    keys.push_back({KeyStatus::key, {KeyKind::character, static_cast<std::uint8_t>(c)}, 0});
  return keys;
}
Keys chars(std::size_t n, char c) { return chars(std::string(n, c)); }
// Control keys are characters too, told apart by their code alone, so code(8) equals the Backspace
// inside a chars string.
Keys code(std::uint8_t c) { return {{KeyStatus::key, {KeyKind::character, c}, 0}}; }
// The kind decides what a code means: ext(75) is Left, while code(75) would type a K.
Keys ext(std::uint8_t c) { return {{KeyStatus::key, {KeyKind::extended, c}, 0}}; }

// These constants are built at start-up in the order they are written, and the table copies them
// while it is built itself. They, and the strings further down, therefore have to stand above it.
const Keys enter = code(13), backspace = code(8), tab = code(9), esc = code(27);
const Keys ctrl_b = code(2), ctrl_c = code(3), ctrl_f = code(6), ctrl_j = code(10);
const Keys ctrl_t = code(20), ctrl_r = code(18), ctrl_k = code(11);
const Keys home = ext(71), up = ext(72), left = ext(75), right = ext(77), end_key = ext(79);
const Keys ins = ext(82), del = ext(83), f1 = ext(59), ctrl_left = ext(115);
const Keys ctrl_right = ext(116), ctrl_end = ext(117), ctrl_up = ext(141);
// The break has a kind of its own and no code, which keeps it apart from Ctrl-C, a character with
// code 3.
const Keys ctrl_break = {{KeyStatus::key, {KeyKind::break_key, 0}, 0}};
// The end of the input and a failed read are told by the status; the key beside it is left at its
// default and means nothing.
const Keys input_ends = {{KeyStatus::end_of_input, {}, 0}};
const Keys read_fails = {{KeyStatus::device_error, {}, EIO}};

// How the keys reach the editor and where the reply goes.
enum class Feed : std::uint8_t {
  typed,      // the console, one key at a time: nothing waits when the editor looks
  burst,      // the console, every key already waiting
  from_file,  // standard input redirected, standard output the console
  to_file,    // typed on the console, standard output redirected
  files,      // neither stream the console: nothing is shown
};

// The value editing stands for a run whose keys ran out with the reply still open. It is also the
// default expectation, so a case that omits its ending demands that nothing ended the reply.
enum class Ending : std::uint8_t { editing, accepted, broke, past_end, device_error };

// In the table test an omitted text, cursor, insert_mode, out, scrolls or ending is still checked,
// against its default: leaving out the text demands an empty line. Only rows and the cursor's
// place on the screen go unchecked when they are not given.
struct Case {
  const char* name = "";
  Feed feed = Feed::typed;
  std::uint8_t row = 1;  // the prompt's row; the prompt starts at column 1
  // This prompt takes two columns, so position 0 of the reply stands at column 3 and the first row
  // of 80 columns has room for 78 characters. Position 4, after 1995, is therefore column 7.
  std::string prompt = "? ";
  Keys keys;
  std::string text;
  std::size_t cursor = 0;
  bool insert_mode = false;
  std::vector<std::pair<std::uint8_t, std::string>> rows;  // trailing blanks dropped
  std::uint8_t at_row = 0, at_column = 0;  // the console's cursor afterwards; 0: unchecked
  std::string out;                         // standard output: beeps, the accepted line
  std::size_t scrolls = 0;
  Ending ending = Ending::editing;
};

enum class Moves : std::uint8_t { made, none, first_row_only };
// It lives outside EditorRun because the function that replaces move_cells captures nothing and
// can find the row only here. Runs that use it have to follow one another, as each overwrites it.
std::uint8_t refusing_after = 1;  // the one row whose cells move, for Moves::first_row_only

// The editor's loop as edit_reply_line runs it, kept open so that the line can be looked
// at when the keys run out: it then enters the group, as it would before waiting again.
struct EditorRun {
  // The console's devices reach this object through their self pointer, so a copied EditorRun
  // would still work on the memory of the one it was copied from.
  MemoryConsole memory;
  ConsoleState console;
  ReplyLine line;
  Ending ending = Ending::editing;

  // moves: the screen's own moves of a row's cells (move_cells) as the memory console makes
  // them, or none (every cell written), or refused on every row but the prompt's.
  explicit EditorRun(const Case& c, Moves moves = Moves::made) {
    const bool console_in =
        c.feed == Feed::typed || c.feed == Feed::burst || c.feed == Feed::to_file;
    const bool console_out =
        c.feed == Feed::typed || c.feed == Feed::burst || c.feed == Feed::from_file;
    console = memory_console(memory, console_in, console_out);
    if (moves == Moves::none) console.devices.move_cells = nullptr;
    if (moves == Moves::first_row_only) {
      // Column and to are both inclusive and count from 1. A false return tells the caller that
      // nothing was moved and that it has to write the cells itself.
      console.devices.move_cells = [](void* self, std::uint8_t row, std::uint8_t column,
                                      std::uint8_t to, int by) {
        if (row != refusing_after) return false;
        std::string& cells = static_cast<MemoryConsole*>(self)->rows.at(row - 1u);
        std::string part = cells.substr(column - 1u, to - column + 1u);
        // With the cells abcd, a move by 1 gives a blank and abcd, cut below to a blank and abc; a
        // move by -1 gives bcd, filled up below to bcd and a blank.
        if (by > 0) {
          part.insert(0, static_cast<std::size_t>(by), ' ');
        } else {
          part.erase(0, static_cast<std::size_t>(-by));
        }
        // Bringing the part back to its old width drops what was pushed past the last column and
        // blanks the cells left free at the end, so the replacement changes no cell outside the
        // range and the row keeps its length.
        part.resize(to - column + 1u, ' ');
        cells.replace(column - 1u, part.size(), part);
        return true;
      };
      // The number is fixed for the whole run and does not follow a scroll. When a reply begun on
      // row 24 has scrolled once, row 24 holds its second row, and that is the row whose cells
      // then move.
      refusing_after = c.row;
    }
    // All keys are queued before the editor starts, so typing one by one has to be imitated by
    // denying that any key waits. This decides the result at the limit: 256 sevens typed singly
    // leave 255 in the line, while the same keys waiting together leave 240.
    if (c.feed == Feed::typed || c.feed == Feed::to_file) {
      console.devices.key_waiting = [](void*) { return false; };
    }
    console.row = c.row;
    // The prompt goes straight to the screen and not to standard output, which is why no expected
    // out contains it. Without a screen it is left out, and the cursor stays at row 1, column 1.
    if (has_screen(console)) {
      for (const char ch : c.prompt) screen_write_char(console, static_cast<std::uint8_t>(ch));
    }
    memory.keys.assign(c.keys.begin(), c.keys.end());
    // A break, the end of the input or a device error leaves the editor as a ProgramStop. Taking
    // it as a value here keeps the line and the console as they were at that moment, ready for the
    // checks.
    const std::optional<ProgramStop> stop = stop_of([&] {
      // This has to follow the prompt, because the reply starts where the prompt left the cursor.
      EditorState editor = start_reply_editor(console);
      // The queue is checked before each read, since a reply without Enter would otherwise ask the
      // memory console for a key it does not have.
      while (!memory.keys.empty() && ending == Ending::editing) {
        // Characters gather in a group until no key waits. In a typed feed that holds before each
        // read, so every character enters the line by itself; in a burst the group stays open
        // while more keys follow.
        enter_group_if_idle(console, line, editor);
        if (edit_next_key(console, line, editor, CallSite::here()) == KeyOutcome::accept) {
          ending = Ending::accepted;
        }
      }
      // A stop skips this call, so a group still pending is lost: the keys 19 followed by a
      // failing read leave an empty line, as that case expects.
      enter_group_if_idle(console, line, editor);
    });
    if (stop) {
      // The kind is asked first, as a break is known by its kind and the two others by their error
      // code. A stop of another sort leaves the ending at editing.
      ending = stop->kind == StopKind::break_                ? Ending::broke
               : stop->code == error::input_past_end_of_file ? Ending::past_end
               : stop->code == error::device_io_error        ? Ending::device_error
                                                             : Ending::editing;
    }
  }
};

// With the two columns of the default prompt this fills a row exactly, 2 + 78 = 80, and so brings
// the cursor to the pending wrap at the margin.
const std::string x78(78, 'x');
// Characters 1 to 300 of a line, each told apart from its neighbours.
const std::string line300 = [] {
  std::string s;
  // In the redirected case the groups are of 16 characters. Fifteen of them make 240; the next
  // three, characters 241 to 288, would each pass 255 and are refused with a beep; the last 12 fit
  // and make 252. The changing letters show which characters survived, which a run of equal ones
  // could not.
  for (int i = 0; i < 300; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}();
// The ten numbers start 8 columns apart, at columns 1, 9, 17 and so on to 73. The row ends at the
// 10 because the comparison drops trailing blanks.
const std::string key_line_row =
    "1       2       3       4       5       6       7       8       9       10";

// One case to a few lines, named fields in the order of Case.
// clang-format off
const Case cases[] = {
    // --- The 255 limit and the type-ahead group ------------------------------------------
    {.name = "255 typed one by one fill the line; the next one beeps",
     .keys = chars(256, '7'), .text = std::string(255, '7'), .cursor = 255,
     .rows = {{1, "? " + std::string(78, '7')}, {2, std::string(80, '7')},
              {4, std::string(17, '7')}},
     .at_row = 4, .at_column = 18, .out = "\a"},
    {.name = "256 keys waiting at once: the 16th group would pass 255 and is refused whole",
     .feed = Feed::burst, .keys = chars(256, '7'), .text = std::string(240, '7'), .cursor = 240,
     .out = "\a"},
    {.name = "a redirected 300-character line keeps characters 1-240 and 289-300",
     .feed = Feed::files, .keys = chars(line300) + enter,
     .text = line300.substr(0, 240) + line300.substr(288), .cursor = 252,
     .out = "\a\a\a" + line300.substr(0, 240) + line300.substr(288), .ending = Ending::accepted},
    {.name = "overwriting inside a full line is always possible",
     .keys = chars(255, '7') + home + chars("x"), .text = "x" + std::string(254, '7'), .cursor = 1},
    {.name = "inserting into a line of 254 takes one more, then beeps",
     .keys = chars(254, '7') + home + ins + chars("ab"), .text = "a" + std::string(254, '7'),
     .cursor = 1, .insert_mode = true, .rows = {{1, "? a" + std::string(77, '7')}}, .out = "\a"},

    // --- Backspace, Del, Ctrl-End, Esc ----------------------------------------------------
    {.name = "Backspace at 0 deletes the character under the cursor",
     .keys = chars("1995") + home + backspace, .text = "995", .rows = {{1, "? 995"}},
     .at_row = 1, .at_column = 3},
    {.name = "Backspace on an empty line does nothing and does not beep",
     .keys = backspace, .rows = {{1, "?"}}, .at_row = 1, .at_column = 3},
    {.name = "Backspace from column 1 goes back to the last column of the row above",
     .keys = chars(x78 + "ab") + left + left + backspace, .text = std::string(77, 'x') + "ab",
     .cursor = 77, .rows = {{1, "? " + std::string(77, 'x') + "a"}, {2, "b"}}, .at_row = 1,
     .at_column = 80},
    {.name = "Backspace back to a line that ends in the last column",
     .keys = chars(x78 + "a") + backspace, .text = x78, .cursor = 78,
     .rows = {{1, "? " + x78}, {2, ""}}, .at_row = 2, .at_column = 1},
    {.name = "Del under the cursor pulls the rest of a two-row reply back",
     .keys = chars(x78 + "bcd") + home + del, .text = std::string(77, 'x') + "bcd",
     .rows = {{1, "? " + std::string(77, 'x') + "b"}, {2, "cd"}}, .at_row = 1, .at_column = 3},
    {.name = "Del at the end does nothing",
     .keys = chars("1995") + del, .text = "1995", .cursor = 4, .rows = {{1, "? 1995"}}},
    {.name = "Ctrl-End deletes to the end and switches insert mode off",
     .keys = chars("1995") + home + right + right + ins + ctrl_end, .text = "19", .cursor = 2,
     .rows = {{1, "? 19"}}, .at_row = 1, .at_column = 5},
    {.name = "Esc over 30 characters blanks them back to behind the prompt",
     .keys = chars(30, 'x') + esc, .rows = {{1, "?"}}, .at_row = 1, .at_column = 3},

    // --- Moves ----------------------------------------------------------------------------
    {.name = "Right at the end enters a blank",
     .keys = chars("1995") + right, .text = "1995 ", .cursor = 5, .at_row = 1, .at_column = 8},
    {.name = "Right at the end twice, keys waiting: each blank is entered before the next",
     .feed = Feed::burst, .keys = chars("1995") + right + right, .text = "1995  ", .cursor = 6},
    {.name = "Home, Ins, 2 inserts before 995",
     .keys = chars("995") + home + ins + chars("2"), .text = "2995", .cursor = 1,
     .insert_mode = true, .rows = {{1, "? 2995"}}, .at_row = 1, .at_column = 4},
    {.name = "then Left switches insert mode off and 7 overwrites",
     .keys = chars("995") + home + ins + chars("2") + left + chars("7"), .text = "7995",
     .cursor = 1, .rows = {{1, "? 7995"}}},
    {.name = "the same with the keys waiting: the 2 is entered in insert mode before Left acts",
     .feed = Feed::burst, .keys = chars("995") + home + ins + chars("2") + left + chars("7"),
     .text = "7995", .cursor = 1},
    {.name = "End after Home", .keys = chars("1995") + home + end_key, .text = "1995",
     .cursor = 4, .at_row = 1, .at_column = 7},
    {.name = "word right from 0 over ab, two blanks, cd stops at 4",
     .keys = chars("ab  cd") + home + ctrl_right, .text = "ab  cd", .cursor = 4,
     .at_row = 1, .at_column = 7},
    {.name = "word left from 6 stops at 4", .keys = chars("ab  cd") + ctrl_b, .text = "ab  cd",
     .cursor = 4},
    {.name = "word left from 4 stops at 0, and insert mode goes off",
     .keys = chars("ab  cd") + ctrl_left + ins + ctrl_left, .text = "ab  cd"},
    {.name = "word left from inside a word goes to its start",
     .keys = chars("ab  cd") + left + ctrl_left, .text = "ab  cd", .cursor = 4},
    {.name = "word right from inside the last word stops at the end",
     .keys = chars("ab  cd") + left + ctrl_f, .text = "ab  cd", .cursor = 6},

    // --- Tab ------------------------------------------------------------------------------
    {.name = "Tab at 3 enters 5 blanks", .keys = chars("abc") + tab, .text = "abc     ",
     .cursor = 8, .at_row = 1, .at_column = 11},
    {.name = "Tab at 8 enters 8 blanks", .keys = chars("abcdefgh") + tab,
     .text = "abcdefgh        ", .cursor = 16},
    {.name = "Tab keeps insert mode and inserts its blanks",
     .keys = chars("1995") + home + ins + tab, .text = "        1995", .cursor = 8,
     .insert_mode = true, .rows = {{1, "? " + std::string(8, ' ') + "1995"}}},

    // --- The last column and the bottom of the text area -----------------------------------
    {.name = "a reply ending in the last column shows the cursor at column 1 of the next row",
     .keys = chars(x78), .text = x78, .cursor = 78, .rows = {{1, "? " + x78}, {2, ""}},
     .at_row = 2, .at_column = 1},
    {.name = "the same on the last row of the text area scrolls it by one",
     .row = 24, .keys = chars(x78), .text = x78, .cursor = 78,
     .rows = {{23, "? " + x78}, {24, ""}, {25, ""}}, .at_row = 24, .at_column = 1, .scrolls = 1},
    {.name = "Left and Right there again do not scroll a second time",
     .row = 24, .keys = chars(x78) + left + right, .text = x78, .cursor = 78,
     .rows = {{23, "? " + x78}}, .at_row = 24, .at_column = 1, .scrolls = 1},
    {.name = "Home finds the start of a reply that scrolled up",
     .row = 24, .keys = chars(100, 'x') + home, .text = std::string(100, 'x'),
     .rows = {{23, "? " + x78}, {24, std::string(22, 'x')}}, .at_row = 23, .at_column = 3,
     .scrolls = 1},
    {.name = "End onto a last column reached by inserting resolves the wrap there",
     .row = 24, .keys = chars(std::string(77, 'x')) + home + ins + chars("y") + end_key,
     .text = "y" + std::string(77, 'x'), .cursor = 78, .rows = {{23, "? y" + std::string(77, 'x')}},
     .at_row = 24, .at_column = 1, .scrolls = 1},
    {.name = "a prompt ending in the last column: the reply starts on the next row",
     .prompt = std::string(78, '-') + "? ", .keys = chars("1995"), .text = "1995", .cursor = 4,
     .rows = {{2, "1995"}}, .at_row = 2, .at_column = 5},
    {.name = "the same on the last row of the text area",
     .row = 24, .prompt = std::string(78, '-') + "? ", .keys = chars("1995"), .text = "1995",
     .cursor = 4, .rows = {{23, std::string(78, '-') + "?"}, {24, "1995"}}, .at_row = 24,
     .at_column = 5, .scrolls = 1},

    // --- Keys that do nothing, beep, or are ignored -----------------------------------------
    {.name = "F1 does nothing", .keys = chars("19") + f1, .text = "19", .cursor = 2},
    {.name = "Up beeps", .keys = chars("19") + up, .text = "19", .cursor = 2, .out = "\a"},
    {.name = "Ctrl-G beeps and keeps insert mode", .keys = ins + code(7), .insert_mode = true,
     .out = "\a"},
    {.name = "an extended key without a meaning is ignored silently",
     .keys = chars("19") + ins + ctrl_up, .text = "19", .cursor = 2, .insert_mode = true},
    {.name = "Ctrl-J does nothing but switch insert mode off",
     .keys = chars("19") + ins + ctrl_j, .text = "19", .cursor = 2},
    {.name = "Ctrl-R toggles insert mode", .keys = ctrl_r + ctrl_r + ctrl_r, .insert_mode = true},
    {.name = "Ctrl codes that are no editing keys are typed in",
     .keys = code(1) + code(127), .text = "\x01\x7f", .cursor = 2},

    // --- The function-key line --------------------------------------------------------------
    {.name = "Ctrl-T shows the function-key line on row 25 and leaves the cursor",
     .keys = chars("19") + ctrl_t, .text = "19", .cursor = 2, .rows = {{25, key_line_row}},
     .at_row = 1, .at_column = 5},
    {.name = "a second Ctrl-T clears the row", .keys = chars("19") + ctrl_t + ctrl_t,
     .text = "19", .cursor = 2, .rows = {{24, ""}, {25, ""}}, .at_row = 1, .at_column = 5},

    // --- The ends of a reply ---------------------------------------------------------------
    {.name = "Enter inside a reply of two rows leaves the cursor at its end",
     .keys = chars(100, 'x') + home + enter, .text = std::string(100, 'x'), .cursor = 100,
     .at_row = 2, .at_column = 23, .ending = Ending::accepted},
    {.name = "a line typed on the console goes to a redirected output once, at Enter",
     .feed = Feed::to_file, .keys = chars("1995") + home + chars("2") + enter, .text = "2995",
     .cursor = 4, .rows = {{1, "? 2995"}}, .out = "2995", .ending = Ending::accepted},
    {.name = "with neither stream the console nothing is shown",
     .feed = Feed::files, .keys = chars("19\b95") + enter, .text = "195", .cursor = 3,
     .rows = {{1, ""}}, .at_row = 1, .at_column = 1, .out = "195", .ending = Ending::accepted},
    {.name = "Ctrl-C breaks with the cursor at the end",
     .keys = chars("1995") + home + ctrl_c, .text = "1995", .cursor = 4, .at_row = 1,
     .at_column = 7, .ending = Ending::broke},
    {.name = "Ctrl-Break enters the keys waiting before it, then breaks",
     .feed = Feed::burst, .keys = chars("19") + ctrl_break, .text = "19", .cursor = 2,
     .rows = {{1, "? 19"}}, .at_row = 1, .at_column = 5, .ending = Ending::broke},
    {.name = "the end of a redirected input: the cursor to the end, the pending group lost",
     .feed = Feed::from_file, .keys = chars("1995") + ctrl_k + chars("20") + input_ends,
     .text = "1995", .cursor = 4, .rows = {{1, "? 1995"}}, .at_row = 1, .at_column = 7,
     .ending = Ending::past_end},
    {.name = "a failing read is a device error",
     .feed = Feed::files, .keys = chars("19") + read_fails, .ending = Ending::device_error},
};
// clang-format on

TEST(ReplyEditor, KeyTable) {
  for (const Case& c : cases) {
    // The name is printed with any failure inside the loop body. The checks are of the EXPECT
    // kind, so one failing case does not keep the later ones from running.
    SCOPED_TRACE(c.name);
    const EditorRun run(c);
    EXPECT_EQ(run.line.text, c.text);
    EXPECT_EQ(run.line.cursor, c.cursor);
    EXPECT_EQ(run.line.insert_mode, c.insert_mode);
    // The unary plus in the message turns the row into an int; a std::uint8_t would be printed as
    // a character.
    for (const auto& [row, text] : c.rows)
      EXPECT_EQ(row_text(run.memory, row), text) << "row " << +row;
    if (c.at_row != 0) {
      EXPECT_EQ(run.console.row, c.at_row);
      EXPECT_EQ(run.console.column, c.at_column);
    }
    // The output is compared whole, so a beep too many or too few fails the case just as a wrong
    // reply does.
    EXPECT_EQ(run.memory.out, c.out);
    EXPECT_EQ(run.memory.scrolls, c.scrolls);
    EXPECT_EQ(run.ending, c.ending);
  }
}

// An insert or a delete shows the same whether the screen moves a row's cells itself, does
// not, or refuses past the first row: every case of the table, and edits in a reply of four
// rows, on the text area's top and on its bottom row.
TEST(ReplyEditor, TheScreenIsTheSameWhereTheCellsMoveOrNot) {
  // The cases added to this copy carry no expected values: they are only compared between runs,
  // and the table test would take their defaults for expectations.
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // The longest line the editor takes covers four rows behind the default prompt: 78 + 80 + 80 +
  // 17 = 255.
  const std::string long_reply = line300.substr(0, 255);
  // Begun on row 1 or row 20 a reply of four rows fits above row 25, ending on row 4 or 23. Begun
  // on row 24 it scrolls the text area three times, so edits are also tried on a reply whose start
  // has moved up.
  for (const int row_number : {1, 20, 24}) {
    const auto row = static_cast<std::uint8_t>(row_number);
    // Ten presses of Right after Home; the empty chars adds no key.
    const Keys to_ten = home + chars("") + right + right + right + right + right + right + right +
                        right + right + right;
    // Backspace takes the full line to 254, Q fills it again and R is refused. Del, three moves to
    // the left, Del and Backspace then leave 252 characters with the cursor at 6. Each accepted
    // edit shifts the text through all four rows.
    all.push_back({.name = "Backspace, insert and Del at 10 of 255",
                   .row = row,
                   .keys = chars(long_reply) + to_ten + backspace + ins + chars("QR") + del + left +
                           left + left + del + backspace});
    Keys to_75 = home;
    for (int k = 0; k < 75; ++k) to_75 = to_75 + right;
    // Tab at 75 goes to the next multiple of 8 and inserts 5 blanks, at positions 75 to 79. The
    // first row ends with position 77, so the last two blanks land in columns 1 and 2 of the next
    // row.
    all.push_back({.name = "Tab's blanks inserted past the first row's end, onto the next row",
                   .row = row,
                   .keys = chars(line300.substr(0, 80)) + to_75 + ins + tab});
    // The four letters wait together and enter as one group, so the text moves by 4 positions at
    // once and not by 1 four times. No key follows them, and the group enters when the keys have
    // run out.
    all.push_back({.name = "a group inserted at the start of 200",
                   .feed = Feed::burst,
                   .row = row,
                   .keys = chars(line300.substr(0, 200)) + home + ins + chars("WXYZ")});
  }
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    // The run with working moves is the reference, and the two others have to match it.
    const EditorRun moved(c, Moves::made);
    for (const Moves other : {Moves::none, Moves::first_row_only}) {
      const EditorRun run(c, other);
      // Here the stored rows are compared in full, trailing blanks and row 25 included, so a cell
      // left over from the longer text shows up wherever it stands.
      EXPECT_EQ(run.memory.rows, moved.memory.rows);
      EXPECT_EQ(run.console.row, moved.console.row);
      EXPECT_EQ(run.console.column, moved.console.column);
      EXPECT_EQ(run.line.text, moved.line.text);
    }
  }
}

// The table checks what Ctrl-T puts on row 25; this checks the console's own record of it, on
// after one press and off after two.
TEST(ReplyEditor, TheKeyLineFlagFollowsCtrlT) {
  Case c{.keys = ctrl_t};
  EXPECT_TRUE(EditorRun(c).console.key_line_shown);
  c.keys = ctrl_t + ctrl_t;
  EXPECT_FALSE(EditorRun(c).console.key_line_shown);
  c.feed = Feed::files;
  // A single press again: after two the flag would be off even with a screen, and the check would
  // show nothing.
  c.keys = ctrl_t;
  EXPECT_FALSE(EditorRun(c).console.key_line_shown) << "no screen, no key line";
}

}  // namespace
}  // namespace easter
