// Text to double and single to text, against the parsers and formatters a program of this
// kind could have used instead. Each benchmark converts one text per iteration, cycling
// through a small table so that the branch predictor cannot learn one answer.
#include <benchmark/benchmark.h>
#include <fast_float/fast_float.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "numbers/numbers.h"
#include "runtime/stop.h"

// bench/number_floor.cpp: the least a plain year can cost behind a call.
double four_digit_floor(std::string_view text, const easter::CallSite& where);

namespace {

constexpr std::array<std::string_view, 8> year_texts = {"1995", "2024", "1582", "2099",
                                                        "1700", "1981", "1899", "2000"};

// Seventeen significant digits, the most a double needs to come back unchanged: past the
// 15 that always convert exactly, so each needs a correctly rounded decision.
constexpr std::array<std::string_view, 8> long_texts = {
    "12345678901234567",  "1995.0000000000001", "0.12345678901234567", "98765432109876543",
    "3.1415926535897932", "2.7182818284590452", "1.0000000000000002",  "4.9406564584124654"};

// The same years in the other forms a reply may take. fast_float reads the first two as
// they are; the last three it does not accept as such (a blank first, a type mark, blanks
// inside), so their anchor is fast_float on the plain digits of year_texts.
constexpr std::array<std::string_view, 8> point_texts = {"1995.0", "2024.0", "1582.0", "2099.0",
                                                         "1700.0", "1981.0", "1899.0", "2000.0"};
constexpr std::array<std::string_view, 8> exponent_texts = {
    "1.995E3", "2.024E3", "1.582E3", "2.099E3", "1.700E3", "1.981E3", "1.899E3", "2.000E3"};
constexpr std::array<std::string_view, 8> blank_texts = {" 1995", " 2024", " 1582", " 2099",
                                                         " 1700", " 1981", " 1899", " 2000"};
constexpr std::array<std::string_view, 8> mark_texts = {"1995%", "2024%", "1582%", "2099%",
                                                        "1700%", "1981%", "1899%", "2000%"};
constexpr std::array<std::string_view, 8> spaced_texts = {
    "1 9 9 5", "2 0 2 4", "1 5 8 2", "2 0 9 9", "1 7 0 0", "1 9 8 1", "1 8 9 9", "2 0 0 0"};

// strtod needs a terminated text; the tables above are literals, so their views are.
template <const auto& texts>
void text_strtod(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const double value = std::strtod(texts[i].data(), nullptr);
    benchmark::DoNotOptimize(value);
    i = (i + 1) % texts.size();
  }
}

template <const auto& texts>
void text_from_chars(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    double value = 0;
    const std::string_view t = texts[i];
    std::from_chars(t.data(), t.data() + t.size(), value);
    benchmark::DoNotOptimize(value);
    i = (i + 1) % texts.size();
  }
}

template <const auto& texts>
void text_fast_float(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    double value = 0;
    const std::string_view t = texts[i];
    fast_float::from_chars(t.data(), t.data() + t.size(), value);
    benchmark::DoNotOptimize(value);
    i = (i + 1) % texts.size();
  }
}

template <const auto& texts>
void text_number_value(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const double value = easter::number_value(texts[i]);
    benchmark::DoNotOptimize(value);
    i = (i + 1) % texts.size();
  }
}

void year_floor(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const double value = four_digit_floor(year_texts[i], easter::CallSite::here());
    benchmark::DoNotOptimize(value);
    i = (i + 1) % year_texts.size();
  }
}

void day_number_text(benchmark::State& state) {
  float day = 1;
  for (auto _ : state) {
    const easter::NumberText text = easter::number_text(day);
    benchmark::DoNotOptimize(text);
    day = day == 31 ? 1 : day + 1;
  }
}

void day_snprintf(benchmark::State& state) {
  int day = 1;
  for (auto _ : state) {
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%d", day);
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(length);
    day = day == 31 ? 1 : day + 1;
  }
}

}  // namespace

BENCHMARK(text_fast_float<year_texts>)->Name("year/fast_float");
BENCHMARK(text_from_chars<year_texts>)->Name("year/from_chars");
BENCHMARK(text_strtod<year_texts>)->Name("year/strtod");
BENCHMARK(text_number_value<year_texts>)->Name("year/number_value");
BENCHMARK(text_fast_float<long_texts>)->Name("digits17/fast_float");
BENCHMARK(text_from_chars<long_texts>)->Name("digits17/from_chars");
BENCHMARK(text_strtod<long_texts>)->Name("digits17/strtod");
BENCHMARK(text_number_value<long_texts>)->Name("digits17/number_value");
BENCHMARK(text_fast_float<point_texts>)->Name("form_point/fast_float");
BENCHMARK(text_number_value<point_texts>)->Name("form_point/number_value");
BENCHMARK(text_fast_float<exponent_texts>)->Name("form_exponent/fast_float");
BENCHMARK(text_number_value<exponent_texts>)->Name("form_exponent/number_value");
BENCHMARK(text_fast_float<year_texts>)->Name("form_blank/fast_float_plain");
BENCHMARK(text_number_value<blank_texts>)->Name("form_blank/number_value");
BENCHMARK(text_fast_float<year_texts>)->Name("form_mark/fast_float_plain");
BENCHMARK(text_number_value<mark_texts>)->Name("form_mark/number_value");
BENCHMARK(text_fast_float<year_texts>)->Name("form_spaced/fast_float_plain");
BENCHMARK(text_number_value<spaced_texts>)->Name("form_spaced/number_value");
BENCHMARK(text_fast_float<year_texts>)->Name("floor/fast_float");
BENCHMARK(year_floor)->Name("floor/four_digits");
BENCHMARK(day_snprintf)->Name("day/snprintf");
BENCHMARK(day_number_text)->Name("day/number_text");

BENCHMARK_MAIN();
