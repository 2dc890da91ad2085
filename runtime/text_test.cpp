#include "runtime/text.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/stop.h"

namespace easter {
namespace {

std::uint16_t error_of(auto&& action) {
  try {
    action();
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.kind, StopKind::run_time_error);
    return stop.code;
  }
  return 0;
}

TEST(StringStore, TakesWhatIsLeftOfTheDataArea) {
  const StringStore store = make_string_store();
  EXPECT_EQ(store.capacity, 65536u - 2048u - variable_bytes);
  EXPECT_EQ(store.used, 0u);
}

TEST(StringStore, TooSmallADataAreaIsOutOfMemory) {
  EXPECT_EQ(error_of([] { make_string_store(2048); }), error::out_of_memory);
}

TEST(Text, IsChargedWhileAliveAndRefundedAfter) {
  StringStore store{100, 0};
  {
    Text a(store, "hello");
    Text b = a;
    EXPECT_EQ(store.used, 2 * (5 + text_overhead));
    b = Text(store);
    EXPECT_EQ(store.used, 5 + text_overhead);
  }
  EXPECT_EQ(store.used, 0u);
}

TEST(Text, ThatDoesNotFitIsOutOfStringSpace) {
  StringStore store{20, 0};
  Text kept(store, std::string(10, 'x'));
  EXPECT_EQ(error_of([&] { Text more(store, std::string(7, 'y')); }), error::out_of_string_space);
  EXPECT_EQ(store.used, 10 + text_overhead) << "a refused text charges nothing";
  EXPECT_EQ(error_of([&] { Text copy = kept; }), error::out_of_string_space);
}

TEST(Text, AnInconsistentAccountIsStringSpaceCorrupt) {
  StringStore store{10, 11};
  EXPECT_EQ(error_of([&] { Text t(store, "x"); }), error::string_space_corrupt);
}

TEST(Text, ConcatenationPast32767IsIllegalFunctionCall) {
  StringStore store = make_string_store();
  const Text half(store, std::string(16384, 'a'));
  EXPECT_EQ(error_of([&] { concat(half, std::string(16384, 'b')); }),
            error::illegal_function_call);
  const Text joined = concat(half, std::string(16383, 'b'));
  EXPECT_EQ(joined.size(), 32767u);
  EXPECT_EQ(joined.view().substr(16383, 2), "ab");
}

TEST(Text, EqualityIsBytesAndLength) {
  StringStore store{100, 0};
  EXPECT_TRUE(Text(store, "Y") == "Y");
  EXPECT_FALSE(Text(store, "y") == "Y");
  EXPECT_FALSE(Text(store, "Y ") == "Y");
}

}  // namespace
}  // namespace easter
