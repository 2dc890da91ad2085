/*
 * Drives the console's reply scanning, line editing and key polling against an in-memory console,
 * then compares the returned text, the output bytes, the screen rows and the string space in use.
 * Input is queued before the call that reads it, because an emptied queue delivers the end of
 * input instead of waiting. Breaks, run-time errors and the orderly end leave the console code as
 * stops, which stop_of and error_of turn into values to compare. The tests of a line-editing
 * terminal share one global list of announced reads, which the fixture empties whenever it is
 * constructed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/memory_console.h"
#include "runtime/stop.h"
#include "runtime/stop_catch.h"

namespace easter {
namespace {

TEST(ScanReplyItem, TakesOneItemOutOfTheLine) {
  struct Case {
    std::string_view line, item;
    bool more;
  };
  // A quote has a meaning only as the item's first character: in 19"95 it is ordinary text, while
  // "19,95 without a closing quote runs to the end of the line, comma included. Behind a closing
  // quote blanks are skipped, and whatever is left, a comma or an x, counts as more.
  const Case cases[] = {
      {"1995", "1995", false},
      {"   1995  ", "1995", false},
      {"19 95", "19 95", false},
      {"\"1995\"", "1995", false},
      {"\"19,95", "19,95", false},
      {"19\"95", "19\"95", false},
      {"1995,2000", "1995", true},
      {"\"1995\",", "1995", true},
      {"\"1995\" x", "1995", true},
      {"\"1995\"   ", "1995", false},
      {"", "", false},
      {"    ", "", false},
      {"\t\n 12", "12", false},
      {"12\t", "12\t", false},  // only blanks of code 32 are trimmed behind an item
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ReplyItem item = scan_reply_item(c.line);
    EXPECT_EQ(item.text, c.item);
    EXPECT_EQ(item.more_follows, c.more);
  }
}

// A console whose standard input and output are both redirected, the input queued.
struct Redirected : MemoryRun {
  explicit Redirected(std::string_view input) : MemoryRun(false, false, input) {}
};

TEST(ReadReply, AsksAgainAfterALineOfTwoItems) {
  // The scan of the first line reports more behind 1995, so that line is refused as a whole and
  // the prompt comes again; the second line supplies the reply.
  Redirected r("1995,2000\r1995\r");
  const Text reply = read_reply(r.console, r.store, "What year do you want");
  EXPECT_EQ(reply.view(), "1995");
  EXPECT_EQ(r.memory.out,
            "What year do you want? 1995,2000\r\n\r\nRedo from start\r\n"
            "What year do you want? 1995\r\n");
}

TEST(ReadReply, OnTheConsoleContinuesTheRowThatPrintTextLeftOpen) {
  MemoryConsole memory;
  ConsoleState console = memory_console(memory, true, true);
  StringStore store = make_string_store();
  // The 72 dashes leave eight columns of the 80: "Year? " takes six and 19 the last two, so 95
  // wraps to row 2 and Enter moves the cursor on to row 3.
  print_text(console, std::string(72, '-'));
  push_text(memory, "1995\r");
  read_reply(console, store, "Year");
  EXPECT_EQ(row_text(memory, 1), std::string(72, '-') + "Year? 19");
  EXPECT_EQ(row_text(memory, 2), "95");
  EXPECT_EQ(console.row, 3);
}

TEST(ReadReply, EchoesOnTheScreenAndWritesTheLineToARedirectedOutput) {
  MemoryConsole memory;
  ConsoleState console = memory_console(memory, true, false);
  StringStore store = make_string_store();
  // The prompt goes to the redirected output alone, so row 5 holds just the echoed reply; the line
  // end then steps to row 6.
  console.row = 5;
  push_text(memory, "2024\r");
  read_reply(console, store, "What year do you want");
  EXPECT_EQ(memory.out, "What year do you want? 2024\r\n");
  EXPECT_EQ(row_text(memory, 5), "2024");
  EXPECT_EQ(console.row, 6);
}

TEST(ReadReply, TheEndOfInputInsideAReplyIsInputPastEndOfFile) {
  // No \r follows, so after the two characters the queue is empty and the next read reports the
  // end of input.
  Redirected r("19");
  const auto stop = stop_of([&] { read_reply(r.console, r.store, "What year do you want"); });
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->kind, StopKind::run_time_error);
  EXPECT_EQ(stop->code, error::input_past_end_of_file);
  EXPECT_EQ(r.memory.out, "What year do you want? ") << "the typed part never reaches output";
}

TEST(ReadReply, AStringSpaceErrorInTheScanIsTakenOverAndAskedAgain) {
  Redirected r("1995\r12\r");
  r.store.capacity = 5;  // room for "12" but not for "1995"
  // A text is charged its length plus text_overhead, here 2: "1995" needs 6 of the 5 and fails,
  // "12" needs 4 and fits. The error is reported in the transcript and does not reach the caller
  // as a stop.
  const Text reply = read_reply(r.console, r.store, "Y");
  EXPECT_EQ(reply.view(), "12");
  EXPECT_EQ(r.memory.out, "Y? 1995\r\n\r\nOut of string space\r\nRedo from start\r\nY? 12\r\n");
}

// Read into the text it replaces, as `reply = read_reply(...)` would: the item is charged
// while the old reply still is, and a line of two items leaves the old reply as it was.
TEST(ReadReply, IntoATextIsChargedBesideTheTextItReplaces) {
  struct Case {
    std::string_view name;
    std::size_t capacity;
    std::string_view input, reply, out;
  };
  // In the third case "12" needs 4 beside the 5 in use, 9 against a capacity of 8. The space error
  // therefore shows up even though the line would be refused for its second item anyway.
  const Case cases[] = {
      {"replaced", 100, "1995\r", "1995", "Y? 1995\r\n"},
      // "old" holds 5 of 8: "12" (4 more) does not fit beside it, "1" (3 more) does.
      {"charged beside the old", 8, "12\r1\r", "1",
       "Y? 12\r\n\r\nOut of string space\r\nRedo from start\r\nY? 1\r\n"},
      {"the first item of two charged too", 8, "12,3\r1\r", "1",
       "Y? 12,3\r\n\r\nOut of string space\r\nRedo from start\r\nY? 1\r\n"},
      {"two items, then one", 100, "1,2\r3\r", "3", "Y? 1,2\r\n\r\nRedo from start\r\nY? 3\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Redirected r(c.input);
    // Set before the old reply is built, so that "old" is charged against this capacity too.
    r.store.capacity = c.capacity;
    Text reply(r.store, "old");
    read_reply(r.console, reply, "Y");
    EXPECT_EQ(reply.view(), c.reply);
    EXPECT_EQ(r.memory.out, c.out);
    // Only the new text may remain charged: for "1995" that is 4 + 2 = 6, with the 5 of "old"
    // released.
    EXPECT_EQ(r.store.used, c.reply.size() + text_overhead) << "the old reply given back";
  }
}

TEST(BasicTyping, BackspaceAndTheLimitOf255) {
  // The backspace takes back the 9, so 1, 9 and 5 remain.
  Redirected r("19\b95\r");
  EXPECT_EQ(edit_reply_line(r.console), "195");
  // From a file characters go in by groups of 16: End (Ctrl-N) enters the last 15 of the 255,
  // and the one typed after them is refused.
  Redirected full(std::string(255, '7') + "\x0e" + "7\r");
  EXPECT_EQ(edit_reply_line(full.console), std::string(255, '7'));
  // The beep stands first because it is written at once, whereas the redirected output gets the
  // reply only when the line is finished.
  EXPECT_EQ(full.memory.out, "\a" + std::string(255, '7'));
}

TEST(BasicTyping, OnTheScreenBackspaceBlanksThePlaceAndStepsBack) {
  MemoryConsole memory;
  ConsoleState console = memory_console(memory, true, true);
  // The characters a, b and c land in columns 78, 79 and 80. Two backspaces blank 80 and 79 and
  // leave the cursor at 79, still on row 1 although the row had been filled.
  console.column = 78;
  push_text(memory, "abc\b\b");
  push_key(memory, {KeyKind::character, 13});
  EXPECT_EQ(edit_reply_line(console), "a");
  EXPECT_EQ(row_text(memory, 1), std::string(77, ' ') + "a");
  EXPECT_EQ(row_text(memory, 2), "");
  // Enter has not moved the cursor: edit_reply_line ends behind the text, and the step to the next
  // row seen in the read_reply tests is not part of it.
  EXPECT_EQ(console.column, 79);
}

TEST(BasicTyping, CtrlCBreaks) {
  // Here the break arrives as an ordinary character of code 3, not as a KeyKind::break_key.
  Redirected r("19\x03");
  const auto stop = stop_of([&] { edit_reply_line(r.console); });
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->kind, StopKind::break_);
}

TEST(PollKey, OnTheConsoleNeverWaitsAndDropsWhatItDoesNotDeliver) {
  MemoryConsole memory;
  ConsoleState console = memory_console(memory, true, true);
  EXPECT_EQ(poll_key(console), "");
  push_key(memory, {KeyKind::break_key, 0});
  push_extended(memory, 141);  // Ctrl-Up: no code here
  push_text(memory, "y\r");
  push_extended(memory, 72);  // Up
  // One call passes over the break and the key without a code and still delivers the y queued
  // behind them.
  EXPECT_EQ(poll_key(console), "y");
  EXPECT_EQ(poll_key(console), "\r");
  // An extended key comes as two characters, a zero byte and its code (72 is 0x48). The string is
  // built from a list because a literal would end at the zero byte.
  EXPECT_EQ(poll_key(console), std::string({'\0', '\x48'}));
  push_key(memory, {KeyKind::break_key, 0});
  EXPECT_EQ(poll_key(console), "");
  EXPECT_EQ(row_text(memory, 1), "") << "nothing is echoed";
}

TEST(PollKey, RedirectedReadsOneByteAndTheEndIsTheOrderlyEnd) {
  Redirected r("");
  push_key(r.memory, {KeyKind::break_key, 0});  // the interrupt signal: dropped
  push_text(r.memory, "\n");
  EXPECT_EQ(poll_key(r.console), "\n");
  // The queue is empty now. For a poll the end of input is an orderly end, whereas within a reply
  // it is a run-time error.
  const auto stop = stop_of([&] { poll_key(r.console); });
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->kind, StopKind::orderly_end);
}

TEST(PollKey, AFailingReadIsADeviceError) {
  Redirected r("");
  // Queued directly, since push_key can only make reads of status key; the last field carries the
  // system's error number.
  r.memory.keys.push_back({KeyStatus::device_error, {}, EISDIR});
  EXPECT_EQ(error_of([&] { poll_key(r.console); }), error::device_io_error);
}

// A dumb terminal as standard input: its line discipline has edited the line, which
// arrives finished, and the devices learn when a reply and a single key are read.
std::vector<ReadKind> reads_begun;

// Turns a redirected console into one whose terminal edits the line. The lambda captures nothing,
// so it records into the global reads_begun; constructing another object clears that list, and
// checks on an earlier object must come first.
struct EditedByTerminal : Redirected {
  EditedByTerminal(std::string_view input, bool echoed) : Redirected(input) {
    console.reply_edited_by_terminal = true;
    console.reply_echoed = echoed;
    reads_begun.clear();
    console.devices.begin_read = [](void*, ReadKind kind) { reads_begun.push_back(kind); };
  }
};

// Short names for the expected lists below: a reply is announced as reply_line, and none tells the
// devices that the reading is over.
constexpr auto line = ReadKind::reply_line;
constexpr auto none = ReadKind::none;

TEST(EditedByTerminal, TheLineArrivesFinishedAndIsNotWrittenTwice) {
  struct Case {
    const char* name;
    std::string input;
    bool echoed;  // standard output is the terminal, which echoed the line and its end
    std::string reply, out;
    std::vector<ReadKind> reads;
  };
  // Of these 300 characters 255 are kept; the other 45 cause a single \a, not one apiece.
  const std::string x300(300, 'x');
  const Case cases[] = {
      {"LF ends it; control characters are the line's own",
       "20\x1b\t\b24\n",
       true,
       "20\x1b\t\b24",
       "What year do you want? ",
       {line, none}},
      {"CR ends it too", "1995\r", true, "1995", "What year do you want? ", {line, none}},
      {"standard output redirected gets the line and its end",
       "2024\n",
       false,
       "2024",
       "What year do you want? 2024\r\n",
       {line, none}},
      {"a line of two items: Redo from start, the rows of a redirected transcript",
       "1,2\n2000\n",
       true,
       "2000",
       "What year do you want? \r\nRedo from start\r\nWhat year do you want? ",
       {line, none, line, none}},
      {"past 255 characters the rest is dropped with one beep",
       x300 + "\n",
       false,
       std::string(255, 'x'),
       "What year do you want? \a" + std::string(255, 'x') + "\r\n",
       {line, none}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditedByTerminal r(c.input, c.echoed);
    const Text reply = read_reply(r.console, r.store, "What year do you want");
    EXPECT_EQ(reply.view(), c.reply);
    EXPECT_EQ(r.memory.out, c.out);
    // Holds in the echoed cases too, where the terminal and not the console wrote the line end:
    // the console must still count its output column as back at 1.
    EXPECT_EQ(r.console.out_column, 1);
    EXPECT_EQ(reads_begun, c.reads);
  }
}

TEST(EditedByTerminal, TheBreakAndTheEndLeaveTheReplyMode) {
  EditedByTerminal broken("19", true);
  push_key(broken.memory, {KeyKind::break_key, 0});
  const auto stop = stop_of([&] { edit_reply_line(broken.console); });
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->kind, StopKind::break_);
  EXPECT_EQ(reads_begun, (std::vector<ReadKind>{line, none}));
  // Constructed only after the checks on `broken`, because this clears reads_begun.
  EditedByTerminal ended("19", false);
  EXPECT_EQ(error_of([&] { edit_reply_line(ended.console); }), error::input_past_end_of_file);
  EXPECT_EQ(ended.memory.out, "") << "the typed part never reaches output";
  EXPECT_EQ(reads_begun, (std::vector<ReadKind>{line, none}));
}

TEST(EditedByTerminal, TheQuestionTakesOneKey) {
  // Only the y comes back although a whole line is queued, and the read is announced as single_key
  // instead of reply_line.
  EditedByTerminal r("y2000\n", true);
  EXPECT_EQ(poll_key(r.console), "y");
  EXPECT_EQ(reads_begun, (std::vector<ReadKind>{ReadKind::single_key, none}));
}

}  // namespace
}  // namespace easter
