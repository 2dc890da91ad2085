// One conversion, repeated, for counting its instructions under callgrind: the count of a
// run with COUNT calls less that of a run with none, divided by COUNT, is the cost of one
// call. Usage: number_calls number_value|fast_float TEXT COUNT
#include <fast_float/fast_float.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "numbers/numbers.h"

namespace {
volatile double sink;
}

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string_view text = argv[2];
  const long count = std::atol(argv[3]);
  const bool ours = std::strcmp(argv[1], "number_value") == 0;
  for (long i = 0; i < count; ++i) {
    double value = 0;
    if (ours) {
      value = easter::number_value(text);
    } else {
      fast_float::from_chars(text.data(), text.data() + text.size(), value);
    }
    sink = value;
  }
  return 0;
}
