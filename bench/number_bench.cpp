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

namespace {

constexpr std::array<std::string_view, 8> year_texts = {"1995", "2024", "1582", "2099",
                                                        "1700", "1981", "1899", "2000"};

// Seventeen significant digits, the most a double needs to come back unchanged: past the
// 15 that always convert exactly, so each needs a correctly rounded decision.
constexpr std::array<std::string_view, 8> long_texts = {
    "12345678901234567",  "1995.0000000000001", "0.12345678901234567", "98765432109876543",
    "3.1415926535897932", "2.7182818284590452", "1.0000000000000002",  "4.9406564584124654"};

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
BENCHMARK(day_snprintf)->Name("day/snprintf");
BENCHMARK(day_number_text)->Name("day/number_text");

BENCHMARK_MAIN();
