#include "runtime/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/messages.h"
#include "runtime/stop.h"
#include "runtime/stop_catch.h"

namespace easter {
namespace {

// The 64 KB data area less 2,048 bytes for the stack and 1,024 for the variables leaves
// 62,464 bytes for texts, each costing its length and 2. Filled to 3 bytes short, the store
// takes a 1-byte text and then refuses even that much more.
TEST(StringStore, HoldsExactly62464BytesOfTexts) {
  constexpr std::size_t room = 62464;
  StringStore store = make_string_store();
  EXPECT_EQ(store.used, 0u);
  const Text longest(store, std::string(32767, 'a'));  // 32,769 bytes
  const Text second(store, std::string(29690, 'b'));   // 29,692: 3 bytes left
  EXPECT_EQ(error_of([&] { Text two(store, "cd"); }), error::out_of_string_space);
  const Text last(store, "c");  // the last 3 bytes
  EXPECT_EQ(store.used, room);
  const std::optional<std::uint16_t> refused = error_of([&] { Text more(store, "d"); });
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(error_message(*refused), "Out of string space");
  EXPECT_EQ(error_of([&] { Text empty(store, ""); }), std::nullopt) << "the empty text is free";
  EXPECT_EQ(store.used, room) << "refused texts charge nothing";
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
  EXPECT_EQ(error_of([&] { concat(half, std::string(16384, 'b')); }), error::illegal_function_call);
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
