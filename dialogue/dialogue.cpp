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

// The remainder of a whole-number single by a constant divisor, as a single.
float remainder_of(float dividend, long divisor) {
  return static_cast<float>(to_long(dividend) % divisor);
}

}  // namespace

EasterDate easter_date(float year) {
  float m = 0, n = 0;
  for (const CenturyWindow& window : century_windows) {
    if (window.above < year && window.below > year) {
      m = window.m;
      n = window.n;
    }
  }
  const float y = static_cast<float>(to_long(year));
  const float b = remainder_of(y, 4);
  const float c = remainder_of(y, 7);
  const float a = remainder_of(y, 19);
  const float d = remainder_of(19 * a + m, 30);
  const float e = remainder_of(2 * b + 4 * c + 6 * d + n, 7);
  float day_offset = 9;
  std::string_view month_word = "April ";
  if (d + e <= day_offset) {
    day_offset = -22;
    month_word = "March ";
  }
  float day = (e - day_offset) + d;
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
  Text key_text(store);
  for (const std::string_view line : banner) print_line(console, line);
  for (;;) {
    print_line(console, "");
    print_line(console, "");
    year_text = read_reply(console, store, prompt);
    const double value = number_value(year_text.view());
    const float year = narrow_to_single(value);
    if (year < 1582 || year > 2099) {
      print_line(console, "");
      print_line(console, out_of_range);
      print_line(console, please_enter);
      continue;
    }
    const EasterDate date = easter_date(year);
    month_word = Text(store, date.month_word);
    Text sentence = concat(Text(store, opening), month_word.view());
    sentence = concat(sentence, number_text(date.day).view());
    sentence = concat(sentence, ", ");
    sentence = concat(sentence, year_text.view());
    sentence = concat(sentence, ".");
    print_line(console, "");
    print_line(console, sentence.view());
    print_line(console, "");
    print_text(console, repeat_question);
    while ((key_text = Text(store, poll_key(console))).empty()) await_key(console);
    if (key_text == "Y" || key_text == "y") continue;
    print_line(console, "");
    print_line(console, farewell);
    print_line(console, peace);
    return;
  }
}

}  // namespace easter
