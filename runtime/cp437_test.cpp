#include "runtime/cp437.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace easter::cp437 {
namespace {

// Every code but 0 comes back from its own glyph; 0 is shown as a blank, which reads back
// as the space.
TEST(Cp437, EveryGlyphReadsBackAsItsCode) {
  for (int code = 1; code < 256; ++code) {
    SCOPED_TRACE(code);
    const auto back = from_unicode(glyph(static_cast<std::uint8_t>(code)));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, code);
  }
  EXPECT_EQ(from_unicode(glyph(0)), std::optional<std::uint8_t>(32));
}

TEST(Cp437, GlyphsOfTheControlCodesAreThePictures) {
  struct Case {
    std::uint8_t code;
    const char* utf8;
  };
  const Case cases[] = {
      {0x00, " "},      {0x01, "\u263A"}, {0x07, "\u2022"}, {0x0A, "\u25D9"}, {0x0D, "\u266A"},
      {0x10, "\u25BA"}, {0x1B, "\u2190"}, {0x1F, "\u25BC"}, {0x7F, "\u2302"}, {0x80, "\u00C7"},
      {0xB3, "\u2502"}, {0xE1, "\u00DF"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.code));
    std::string out;
    append_glyph(out, c.code, true);
    EXPECT_EQ(out, c.utf8);
  }
}

// 1-31 and 127 as the IBM PC character chart draws them, typed from the chart: the faces,
// the card suits, the bullets, the male and female signs, the notes, the sun, the
// triangles and arrows, the pilcrow and section signs, the bar, the right angle; the house.
TEST(Cp437, ControlCodesShowTheChartsPictures) {
  const char* const pictures[] = {
      "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼", "►",
      "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
  };
  static_assert(std::size(pictures) == 31);
  for (int code = 1; code < 32; ++code) {
    SCOPED_TRACE(code);
    std::string out;
    append_glyph(out, static_cast<std::uint8_t>(code), true);
    EXPECT_EQ(out, pictures[code - 1]);
  }
  std::string house;
  append_glyph(house, 0x7F, true);
  EXPECT_EQ(house, "⌂");
}

// 0x80-0xFF against tests/fixtures/cp437_high.txt, which Python's cp437 codec made (Unicode's
// own mapping table, not this program's): "80 00C7" lines under "#" comments.
TEST(Cp437, UpperHalfIsWhatUnicodesMappingSays) {
  std::ifstream file(EASTER_CP437_FIXTURE);
  ASSERT_TRUE(file) << "cannot read " << EASTER_CP437_FIXTURE;
  std::map<int, char32_t> expected;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int code = 0;
    unsigned long character = 0;
    ASSERT_TRUE(fields >> std::hex >> code >> character) << line;
    expected[code] = static_cast<char32_t>(character);
  }
  ASSERT_EQ(expected.size(), 128u);
  ASSERT_EQ(expected.begin()->first, 0x80);
  ASSERT_EQ(expected.rbegin()->first, 0xFF);
  for (const auto& [code, character] : expected) {
    SCOPED_TRACE(testing::Message() << std::hex << code);
    EXPECT_EQ(static_cast<unsigned long>(glyph(static_cast<std::uint8_t>(code))),
              static_cast<unsigned long>(character));
  }
}

TEST(Cp437, AlternatesAreAccepted) {
  struct Case {
    char32_t character;
    int code;
  };
  const Case cases[] = {
      {0x03B2, 225},  // beta for the sharp s
      {0x03BC, 230},  // mu for the micro sign
      {0x25B6, 16},  {0x25BA, 16},  {0x25C0, 17},
      {0x25C4, 17},  {0x2126, 234},  // ohm sign for omega
      {0x00F8, 237},                 // o with stroke for phi
      {U'A', 65},    {0x00E9, 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.character));
    EXPECT_EQ(from_unicode(c.character), std::optional<std::uint8_t>(c.code));
  }
}

TEST(Cp437, CharactersItLacksAreRefused) {
  for (const char32_t c : {char32_t{0x20AC}, char32_t{0x4E2D}, char32_t{0x1F600}, char32_t{0}}) {
    SCOPED_TRACE(int(c));
    EXPECT_FALSE(from_unicode(c).has_value());
  }
}

// Without UTF-8 only printable ASCII can be trusted to show as itself.
TEST(Cp437, OutsideUtf8OnlyPrintableAsciiIsShown) {
  std::string out;
  for (const int code : {0x00, 0x01, 0x41, 0x7E, 0x7F, 0x82, 0xFF}) {
    append_glyph(out, static_cast<std::uint8_t>(code), false);
  }
  EXPECT_EQ(out, " ?A~???");
}

TEST(Cp437, LocaleNamesUtf8) {
  struct Case {
    const char* lc_all;
    const char* lang;
    bool utf8;
  };
  const Case cases[] = {
      {nullptr, "en_US.UTF-8", true}, {nullptr, "C.utf8", true}, {"C", "en_US.UTF-8", false},
      {"", "de_DE.utf8", true},       {nullptr, "C", false},     {nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << (c.lc_all ? c.lc_all : "-") << " " << (c.lang ? c.lang : "-"));
    unsetenv("LC_CTYPE");
    c.lc_all ? setenv("LC_ALL", c.lc_all, 1) : unsetenv("LC_ALL");
    c.lang ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
    EXPECT_EQ(locale_is_utf8(), c.utf8);
  }
}

}  // namespace
}  // namespace easter::cp437
