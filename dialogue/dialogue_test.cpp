#include "dialogue/dialogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/memory_console.h"
#include "numbers/numbers.h"
#include "runtime/stop.h"
#include "runtime/stop_catch.h"

namespace easter {
namespace {

// Easter Sunday by the anonymous Gregorian algorithm (Meeus/Jones/Butcher), written apart
// from Gauss's procedure.
std::pair<int, int> gregorian_easter(int year) {
  const int a = year % 19, b = year / 100, c = year % 100;
  const int d = b / 4, e = b % 4, f = (b + 8) / 25, g = (b - f + 1) / 3;
  const int h = (19 * a + b - d - g + 15) % 30;
  const int i = c / 4, k = c % 4;
  const int l = (32 + 2 * e + 2 * i - h - k) % 7;
  const int m = (a + 11 * h + 22 * l) / 451;
  const int month = (h + l - 7 * m + 114) / 31;
  const int day = (h + l - 7 * m + 114) % 31 + 1;
  return {month, day};
}

TEST(EasterDate, IsTheTrueEasterSundayOfEveryWholeYear) {
  float_reset();
  for (int year = 1582; year <= 2099; ++year) {
    SCOPED_TRACE(year);
    const EasterDate date = easter_date(static_cast<float>(year));
    const auto [month, day] = gregorian_easter(year);
    EXPECT_EQ(date.month_word, month == 3 ? "March " : "April ");
    EXPECT_EQ(date.day, static_cast<float>(day));
  }
}

TEST(EasterDate, WorkedYearsAndFractions) {
  struct Case {
    float year;
    std::string_view month;
    float day;
  };
  const Case cases[] = {
      {1582, "April ", 18},     {1598, "March ", 22},
      {1609, "April ", 19},  // computed April 26
      {1700, "April ", 11},     {1799, "March ", 24},
      {1800, "April ", 13},     {1818, "March ", 22},
      {1900, "April ", 15},     {1954, "April ", 18},  // computed April 25, d 28, e 6, a 16
      {1981, "April ", 19},                            // computed April 26
      {1995, "April ", 16},     {2000, "April ", 23},
      {2024, "March ", 31},     {2049, "April ", 18},  // computed April 25, d 28, e 6, a 16
      {2076, "April ", 19},                            // computed April 26
      {1666, "April ", 25},  // April 25 with a = 13 but d = 28, e = 5: stays
      {2099, "April ", 12},     {1582.5f, "April ", 18},  // halves round to even: 1582
      {1583.5f, "April ", 1},                             // 1584
      {1699.25f, "April ", 20},  // overlapping windows: row 2's constants, 1699's remainders
      {1699, "April ", 19},
  };
  float_reset();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    const EasterDate date = easter_date(c.year);
    EXPECT_EQ(date.month_word, c.month);
    EXPECT_EQ(date.day, c.day);
  }
}

// The dialogue on the console, or with both standard streams redirected, the keys queued.
struct Session : MemoryRun {
  Session(bool on_console, std::string_view keys) : MemoryRun(on_console, on_console, keys) {}
  // How the dialogue ended: the stop it raised, or the orderly end when it returned.
  StopKind run() {
    const auto stop = stop_of([this] { run_dialogue(console, store); });
    return stop ? stop->kind : StopKind::orderly_end;
  }
};

TEST(RunDialogue, OnTheConsoleShowsTheScreenOfARun) {
  Session s(true, "1995\ry3000\r2024\rn");
  EXPECT_EQ(s.run(), StopKind::orderly_end);
  // 30 lines on a 25-row console: the text area holds the last 23, row 24 is where the
  // cursor went after the farewell, row 25 is untouched.
  const std::string lines[] = {
      "by the mathematician Carl Friedrich",  // line 8 of the run
      "Gauss in 1800 at the age of 23.",
      "",
      "",
      "What year do you want? 1995",
      "",
      "Easter was / is / will be on April  16, 1995.",
      "",
      "Do you wish to try another year?",
      "",
      "What year do you want? 3000",
      "",
      "Year is out of range!",
      "Please enter a year from 1582 to 2099.",
      "",
      "",
      "What year do you want? 2024",
      "",
      "Easter was / is / will be on March  31, 2024.",
      "",
      "Do you wish to try another year?",
      "Thank you, please use me again.",
      "Peace ...",
      "",
  };
  for (std::uint8_t row = 1; row <= 24; ++row) {
    SCOPED_TRACE(int(row));
    EXPECT_EQ(row_text(s.memory, row), lines[row - 1]);
  }
  EXPECT_EQ(row_text(s.memory, 25), "");
  EXPECT_EQ(s.console.row, 24);
  EXPECT_EQ(s.console.column, 1);
}

TEST(RunDialogue, RedirectedWritesTheDialogueWithCrLf) {
  Session s(false, "1981\rn");
  EXPECT_EQ(s.run(), StopKind::orderly_end);
  EXPECT_EQ(s.memory.out,
            "\r\nEASTER IS ... !\r\nby Quorvendal\r\n\r\n"
            "This program will compute the date of\r\n"
            "Easter for any year 1582 to 2099. It\r\n"
            "is based on a procedure formulated\r\n"
            "by the mathematician Carl Friedrich\r\n"
            "Gauss in 1800 at the age of 23.\r\n"
            "\r\n\r\nWhat year do you want? 1981\r\n"
            "\r\nEaster was / is / will be on April  19, 1981.\r\n"
            "\r\nDo you wish to try another year? \r\n"
            "Thank you, please use me again.\r\nPeace ...\r\n");
}

TEST(RunDialogue, OnlyYAndLowerYStartAnotherTurn) {
  struct Case {
    std::string_view key;
    bool again;
  };
  const Case cases[] = {{"Y", true},   {"y", true},     {"n", false}, {"N", false},
                        {"\r", false}, {"\x1b", false}, {" ", false}, {"\x03", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.key));
    Session s(false, std::string("2000\r") + std::string(c.key));
    s.run();
    const bool farewell = s.memory.out.find("Peace ...") != std::string::npos;
    EXPECT_EQ(farewell, !c.again);
  }
}

TEST(RunDialogue, TheEndOfInputAtTheQuestionIsAnOrderlyEndWithoutFarewell) {
  Session s(false, "2000\r");
  EXPECT_EQ(s.run(), StopKind::orderly_end);
  EXPECT_EQ(s.memory.out.find("Peace"), std::string::npos);
  EXPECT_TRUE(s.memory.out.ends_with("Do you wish to try another year? "));
}

// The store's account at every key the dialogue reads: the texts a turn makes are charged
// while it runs, and the sentence is given back where the turn ends, so that every turn
// starts from the same account.
std::vector<std::size_t> used_at_keys;
const StringStore* watched_store = nullptr;
KeyRead (*memory_next_key)(void*) = nullptr;

TEST(RunDialogue, ATurnsTextsAreChargedWhileItRuns) {
  Session s(false, "1995\ry1995\rn");
  used_at_keys.clear();
  watched_store = &s.store;
  memory_next_key = s.console.devices.next_key;
  s.console.devices.next_key = [](void* self) {
    used_at_keys.push_back(watched_store->used);
    return memory_next_key(self);
  };
  EXPECT_EQ(s.run(), StopKind::orderly_end);
  // The reply "1995" costs 6, "April " 8, the sentence (45 characters) 47, the key 3.
  const std::vector<std::size_t> expected{
      0,  0,  0,  0,  0,   // the first reply
      61,                  // the question: reply, month, sentence
      17, 17, 17, 17, 17,  // the second reply: reply, month, key; the sentence given back
      64,                  // the question again, the first key still held
  };
  EXPECT_EQ(used_at_keys, expected);
}

TEST(RunDialogue, WaitsForAKeyWithoutSpinningBetweenEmptyPolls) {
  Session s(true, "2000\r");
  EXPECT_EQ(s.run(), StopKind::orderly_end);  // the memory keyboard ends when it is empty
  EXPECT_EQ(s.memory.waits, 1u) << "one wait after the empty poll, not a busy loop";
}

}  // namespace
}  // namespace easter
