#include "dialogue/dialogue.h"

#include <array>
#include <cmath>

#include "numbers/numbers.h"

namespace easter {

namespace {

constexpr std::array<std::string_view, 9> banner{
    "",
    "EASTER IS ... !",
    "by Quorvendal",
    "",
    "This program will compute the date of",
    "Easter for any year 1582 to 2099. It",
    "is based on a procedure formulated",
    "by the mathematician Carl Friedrich",
    "Gauss in 1800 at the age of 23.",
};

constexpr std::string_view prompt = "What year do you want";
constexpr std::string_view out_of_range = "Year is out of range!";
constexpr std::string_view please_enter = "Please enter a year from 1582 to 2099.";
constexpr std::string_view opening = "Easter was / is / will be on ";
constexpr std::string_view repeat_question = "Do you wish to try another year? ";
constexpr std::string_view farewell = "Thank you, please use me again.";
constexpr std::string_view peace = "Peace ...";

// The century window table. Both bounds are exclusive; a later row that also matches
// overrides an earlier one.
struct CenturyWindow {
  float above, below, m, n;
};
constexpr std::array<CenturyWindow, 4> century_windows{{
    {1581, 1700, 22, 2},
    {1699, 1800, 23, 3},
    {1799, 1900, 23, 4},
    {1899, 2100, 24, 5},
}};

// A single as a long: rounded to nearest, halves to even (the environment's rounding).
long to_long(float value) { return std::lrint(value); }

// The remainder by a constant divisor. Gauss's terms are whole numbers, the year's
// remainders and their small sums: a long holds each of them exactly, as a single holds
// them, and the remainder with them.
long remainder_of(long dividend, long divisor) { return dividend % divisor; }

}  // namespace

EasterDate easter_date(float year) {
  float m = 0, n = 0;
  for (const CenturyWindow& window : century_windows) {
    if (window.above < year && window.below > year) {
      m = window.m;
      n = window.n;
    }
  }
  const long y = to_long(year);
  const long b = remainder_of(y, 4);
  const long c = remainder_of(y, 7);
  const long a = remainder_of(y, 19);
  const long d = remainder_of(19 * a + static_cast<long>(m), 30);
  const long e = remainder_of(2 * b + 4 * c + 6 * d + static_cast<long>(n), 7);
  long day_offset = 9;
  std::string_view month_word = "April ";
  if (d + e <= day_offset) {
    day_offset = -22;
    month_word = "March ";
  }
  auto day = static_cast<float>((e - day_offset) + d);
  // Gauss's two exceptions: Easter Sunday never falls after April 25, and a computed
  // April 25 moves to April 18 when d = 28, e = 6 and a > 10.
  if (month_word == "April ") {
    if (day == 26) {
      day = 19;
    } else if (day == 25 && d == 28 && e == 6 && a > 10) {
      day = 18;
    }
  }
  float_check();
  return {month_word, day};
}

void run_dialogue(ConsoleState& console, StringStore& store) {
  Text year_text(store);
  Text month_word(store);
  Text key_text(store), sentence(store);  // the sentence's room is kept from turn to turn
  for (const std::string_view line : banner) print_line(console, line);
  for (;;) {
    print_line(console, "");
    print_line(console, "");
    read_reply(console, year_text, prompt);
    const double value = number_value(year_text.view());
    const float year = narrow_to_single(value);
    if (year < 1582 || year > 2099) {
      print_line(console, "");
      print_line(console, out_of_range);
      print_line(console, please_enter);
      continue;
    }
    const EasterDate date = easter_date(year);
    month_word.assign(date.month_word);
    sentence.assign(opening).append(month_word.view());
    sentence.append(number_text(date.day).view());
    sentence.append(", ");
    sentence.append(year_text.view());
    sentence.append(".");
    print_line(console, "");
    print_line(console, sentence.view());
    print_line(console, "");
    print_text(console, repeat_question);
    while (key_text.assign(poll_key(console)).empty()) await_key(console);
    sentence.clear();  // given back where the turn ends, as a text of the turn's own would be
    if (key_text == "Y" || key_text == "y") continue;
    print_line(console, "");
    print_line(console, farewell);
    print_line(console, peace);
    return;
  }
}

}  // namespace easter
