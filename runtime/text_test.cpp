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

// The in-place changes stand for the forms that make a new text and move it over the old
// one: each keeps their account, step by step. Both are run on stores of the same size,
// from the same text, and must end alike: the same text, the same bytes charged, the same
// error. The new text is charged while the old one still is, so a change can be refused
// although the new text alone would fit.
TEST(Text, ChangedInPlaceKeepsTheAccountOfANewTextMovedOver) {
  enum class Change { assign, append, clear };
  struct Case {
    std::string_view name;
    std::size_t capacity;
    std::string before;
    Change change;
    std::string bytes;
    std::optional<std::uint16_t> error;
  };
  const std::string half(16384, 'h');
  const Case cases[] = {
      {"assign shorter", 100, "hello", Change::assign, "hi", std::nullopt},
      {"assign longer", 100, "hi", Change::assign, "hello there", std::nullopt},
      {"assign to an empty text", 100, "", Change::assign, "1995", std::nullopt},
      {"assign the empty text", 100, "1995", Change::assign, "", std::nullopt},
      {"append", 100, "Easter ", Change::append, "1995", std::nullopt},
      {"append nothing", 100, "Easter", Change::append, "", std::nullopt},
      {"append to the empty text", 100, "", Change::append, "x", std::nullopt},
      {"clear", 100, "1995", Change::clear, "", std::nullopt},
      // 12 charged, the new 13 would fit alone, not beside the old: 25 > 20.
      {"append refused beside the old", 20, std::string(10, 'a'), Change::append, "b",
       error::out_of_string_space},
      {"assign refused beside the old", 20, std::string(10, 'a'), Change::assign,
       std::string(9, 'c'), error::out_of_string_space},
      {"assign that fits beside the old", 22, std::string(10, 'a'), Change::assign,
       std::string(8, 'c'), std::nullopt},  // 12 + 10 = 22
      {"append past 32767", 40000, half, Change::append, half, error::illegal_function_call},
      {"assign past 32767", 40000, "x", Change::assign, std::string(32768, 'y'),
       error::illegal_function_call},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StringStore in_place{c.capacity, 0};
    StringStore moved_over{c.capacity, 0};
    Text changed(in_place, c.before);
    Text replaced(moved_over, c.before);
    const auto change_in_place = [&] {
      if (c.change == Change::assign) changed.assign(c.bytes);
      if (c.change == Change::append) changed.append(c.bytes);
      if (c.change == Change::clear) changed.clear();
    };
    const auto move_over = [&] {
      if (c.change == Change::assign) replaced = Text(moved_over, c.bytes);
      if (c.change == Change::append) replaced = concat(replaced, c.bytes);
      if (c.change == Change::clear) replaced = Text(moved_over);
    };
    EXPECT_EQ(error_of(change_in_place), c.error);
    EXPECT_EQ(error_of(move_over), c.error);
    EXPECT_EQ(changed.view(), replaced.view());
    EXPECT_EQ(in_place.used, moved_over.used);
    if (c.error) {
      EXPECT_EQ(changed.view(), c.before) << "a refused change changes nothing";
    }
  }
}

TEST(Text, ChangedInPlaceTakesItsOwnBytes) {
  StringStore store{200, 0};
  Text t(store, "abcdef");
  t.assign(t.view().substr(2));  // from inside its own buffer
  EXPECT_EQ(t.view(), "cdef");
  t.append(t.view());  // its own bytes, with room to spare
  EXPECT_EQ(t.view(), "cdefcdef");
  t.append(t.view());  // its own bytes, into a buffer that grows
  t.append(t.view());
  EXPECT_EQ(t.view(), "cdefcdefcdefcdefcdefcdefcdefcdef");
  EXPECT_EQ(store.used, 32 + text_overhead);
}

// What the turn counts on for its texts: once a text has held a longer one, it is changed
// in the same buffer, without asking the heap again.
TEST(Text, ChangedInPlaceKeepsItsRoom) {
  StringStore store = make_string_store();
  Text sentence(store, "Easter was / is / will be on April  16, 1995.");
  const char* const room = sentence.view().data();
  sentence.clear();
  sentence.assign("Easter was / is / will be on ").append("March ").append(" 31").append(".");
  EXPECT_EQ(sentence.view().data(), room);
  sentence.assign("y");
  EXPECT_EQ(sentence.view().data(), room);
  EXPECT_EQ(sentence.view(), "y");
}

TEST(Text, EqualityIsBytesAndLength) {
  StringStore store{100, 0};
  EXPECT_TRUE(Text(store, "Y") == "Y");
  EXPECT_FALSE(Text(store, "y") == "Y");
  EXPECT_FALSE(Text(store, "Y ") == "Y");
}

}  // namespace
}  // namespace easter
