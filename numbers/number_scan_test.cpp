#include "numbers/number_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace easter {
namespace {

// Each text marks with "|" where reading must stop; the mark is taken out before scanning.
TEST(ScanNumber, StopsWhereTheNumberEnds) {
  const char* const cases[] = {
      "1984|",
      "1|,984",
      "1984 |AD",
      "1.2|.3",
      ".|.5",
      "-|-5",
      "12E|",
      "1E+3|.5",
      "1 9 8 4|",
      "2000 %|x",
      "2000.5%|",
      "\r5|x",
      "&H7D0|",
      "&H| 7D0",
      "&HFFFF&|",
      "&17|9",
      "&O7|8",
      "&H-5|",
      "&H+|-5",
      "&|",
      "|abc",
      "|",
      "  -  5 E - 2 |x",
      // 2^32 needs nine hex digits: the ninth no longer fits; it is taken and ends the reading.
      "&H100000000|0",
  };
  for (const std::string marked : cases) {
    SCOPED_TRACE(marked);
    const std::size_t stop = marked.find('|');
    const std::string text = marked.substr(0, stop) + marked.substr(stop + 1);
    EXPECT_EQ(scan_number(text).end, stop);
  }
}

TEST(ScanNumber, CollectsEighteenDigitsAndThePlaceOfTheFirst) {
  struct Case {
    const char* text;
    std::uint64_t mantissa;
    int lead_place;
    int exponent;
    bool whole;
  };
  const Case cases[] = {
      {"123.45", 123450000000000000, 2, 0, false},
      {"0.0012", 120000000000000000, -3, 0, false},
      {"000.001200", 120000000000000000, -3, 0, false},
      // Digits after the 18th are dropped, not rounded, and still move the point.
      {"1234567890123456789", 123456789012345678, 18, 0, true},
      {"1E99999", 100000000000000000, 0, 32767, false},     // the exponent is held at 32767
      {"-1D-99999", 100000000000000000, 0, -32767, false},  // with its sign
      {"-0.000", 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ScannedNumber n = scan_number(c.text);
    EXPECT_EQ(n.mantissa, c.mantissa);
    if (c.mantissa != 0) {
      EXPECT_EQ(n.lead_place, c.lead_place);
    }
    EXPECT_EQ(n.exponent, c.exponent);
    EXPECT_EQ(n.whole, c.whole);
  }
}

TEST(ScanNumber, ExaminesAtMost255CharactersOfTheNumber) {
  // 255 characters counted from the sign, after leading blanks; the 256th is not read, so
  // neither this 5 nor a type mark there counts.
  const std::string number = "-1" + std::string(253, '0');
  for (const std::string tail : {"5", "%"}) {
    SCOPED_TRACE(tail);
    const ScannedNumber n = scan_number(" \t\n" + number + tail);
    EXPECT_EQ(n.end, 3 + number.size());
    EXPECT_EQ(n.mark, '\0');
    EXPECT_EQ(n.lead_place, 253);
  }
  // For the "&" forms the count starts behind the prefix.
  const ScannedNumber based = scan_number("&H" + std::string(254, '0') + "7F");
  EXPECT_EQ(based.mantissa, 7u);
  EXPECT_EQ(based.end, 2u + 255u);
}

// Zeros in front of the first significant digit, so that the window of 255 characters ends
// inside the first run of digits: no digit past it is read, however many are taken at once.
TEST(ScanNumber, TheWindowEndsInsideTheFirstRunOfDigits) {
  for (std::size_t zeros = 245; zeros <= 255; ++zeros) {
    const std::string text = std::string(zeros, '0') + "123456789";
    SCOPED_TRACE(zeros);
    const ScannedNumber n = scan_number(text);
    const std::size_t read = std::min<std::size_t>(9, 255 - zeros);
    EXPECT_EQ(n.end, zeros + read);
    EXPECT_EQ(n.digit_count, static_cast<int>(zeros + read));
    EXPECT_EQ(n.leading_digits, read == 0 ? 0 : std::stoull(std::string("123456789", read)));
  }
}

// A reply of plain digits and the same digits behind a blank make the same record, but for
// where reading stopped: the record does not depend on how the number was written.
TEST(ScanNumber, ALeadingBlankChangesOnlyWhereReadingStopped) {
  std::mt19937_64 random(1582);
  for (int i = 0; i < 20000; ++i) {
    std::string digits(1 + random() % 18, '0');
    for (char& c : digits) c = static_cast<char>('0' + random() % 10);
    if (digits[0] == '0') digits[0] = '1';
    SCOPED_TRACE(digits);
    ScannedNumber behind_blank = scan_number(" " + digits);
    behind_blank.end -= 1;
    ASSERT_EQ(scan_number(digits), behind_blank);
  }
}

}  // namespace
}  // namespace easter
