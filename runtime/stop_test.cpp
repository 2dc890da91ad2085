#include "runtime/stop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "runtime/stop_catch.h"
#include "runtime/text.h"

namespace easter {
namespace {

// The segment of a place names its file by the base name alone, so a report shows the
// same address whichever folder the program was built from; the offset is the line. The
// segments are FNV-1a of the base name folded to 16 bits, worked out apart from the
// program (in Python); a change of the hashing changes every address the reports show.
TEST(FailingPlace, SegmentDependsOnlyOnTheBaseNameAndOffsetIsTheLine) {
  struct Case {
    const char* file;
    unsigned line;
    std::uint16_t segment;
  };
  const Case cases[] = {
      {"dialogue.cpp", 98, 0x00A7},  // the segment of every report in tests/e2e
      {"/home/someone/easter/dialogue/dialogue.cpp", 98, 0x00A7},
      {"../../src/dialogue/dialogue.cpp", 98, 0x00A7},
      {"input.cpp", 40, 0xB9EA},
      {"/build/console/input.cpp", 41, 0xB9EA},
      {"editor.cpp", 82, 0x4597},
      {"text.cpp", 1, 0xADB2},
      {"number_value.cpp", 64, 0x133C},
      {"float_env.cpp", 65535, 0x03C8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << ":" << c.line);
    const FailingPlace place = place_of({c.file, c.line});
    EXPECT_EQ(place.segment, c.segment);
    EXPECT_EQ(place.offset, c.line);
  }
}

// Real call sites: a raise taken where this file calls (the string store's default
// argument), and one that text.cpp names itself (the copy of a text that does not fit).
TEST(FailingPlace, DiffersBetweenCallSitesInOtherFilesAndOnOtherLines) {
  const unsigned first_line = __LINE__ + 1;
  const std::optional<ProgramStop> here = stop_of([] { make_string_store(100); });
  const std::optional<ProgramStop> below = stop_of([] { make_string_store(100); });
  StringStore store{12, 0};
  const Text kept(store, "12345");
  const std::optional<ProgramStop> in_text = stop_of([&] { const Text copy = kept; });
  ASSERT_TRUE(here && below && in_text);

  EXPECT_EQ(here->place.segment, 0xD648) << "stop_test.cpp";
  EXPECT_EQ(here->place.offset, first_line);
  EXPECT_EQ(below->place.segment, here->place.segment);
  EXPECT_EQ(below->place.offset, first_line + 1);
  EXPECT_EQ(in_text->place.segment, 0xADB2) << "text.cpp";
  EXPECT_NE(in_text->place.offset, 0);
}

// Only a run-time error carries a place; the kinds are told apart by their codes too, which
// error_of (stop_catch.h) relies on.
TEST(ProgramStop, EachKindHasItsCodeAndOnlyAnErrorAPlace) {
  const std::optional<ProgramStop> failed = stop_of([] {
    raise_error(error::overflow, {"x.cpp", 7});
  });
  const std::optional<ProgramStop> end = stop_of([] { raise_orderly_end(); });
  const std::optional<ProgramStop> broke = stop_of([] { raise_break(); });
  ASSERT_TRUE(failed && end && broke);
  EXPECT_EQ(failed->kind, StopKind::run_time_error);
  EXPECT_EQ(failed->code, 6);
  EXPECT_EQ(failed->place.offset, 7);
  EXPECT_EQ(end->kind, StopKind::orderly_end);
  EXPECT_EQ(end->code, 0);
  EXPECT_EQ(end->place.segment, 0);
  EXPECT_EQ(broke->kind, StopKind::break_);
  EXPECT_EQ(broke->code, 0x800D);
  EXPECT_EQ(broke->place.offset, 0);
}

}  // namespace
}  // namespace easter
