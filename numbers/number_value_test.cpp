#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <optional>
#include <random>
#include <string>

#include "numbers/decimal_value.h"
#include "numbers/number_scan.h"
#include "numbers/numbers.h"
#include "numbers/reference_value.h"
#include "runtime/stop.h"
#include "runtime/stop_catch.h"

namespace easter {
namespace {

std::string hex(double d) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%a", d);
  return buffer;
}

// The run-time error number_value raises for `text`, if any.
std::optional<std::uint16_t> reading_error(std::string_view text) {
  return error_of([text] { number_value(text); });
}

struct Case {
  std::string_view text;
  double expected;
};

void verify(const Case& c) {
  SCOPED_TRACE(std::string(c.text));
  ASSERT_EQ(reading_error(c.text), std::nullopt);
  EXPECT_EQ(hex(number_value(c.text)), hex(c.expected));
}

struct ErrorCase {
  std::string_view text;
  std::uint16_t code;
};

// number_value and the exact model give the same double, or the same error.
void expect_as_the_model(std::string_view text) {
  reference::Result actual;
  try {
    actual = {reference::Outcome::value, std::bit_cast<std::uint64_t>(number_value(text))};
  } catch (const ProgramStop& stop) {
    actual = {stop.code == error::overflow ? reference::Outcome::overflow
                                           : reference::Outcome::type_mismatch,
              0};
  }
  const reference::Result expected = reference::number_value(text);
  ASSERT_EQ(static_cast<int>(actual.outcome), static_cast<int>(expected.outcome));
  ASSERT_EQ(hex(std::bit_cast<double>(actual.bits)), hex(std::bit_cast<double>(expected.bits)));
}

TEST(NumberValue, ReadsDecimalTexts) {
  const Case cases[] = {
      {"1984", 1984},
      {"  1984", 1984},
      {"1 9 8 4", 1984},
      {"1984 AD", 1984},
      {"\t\n1984", 1984},
      {"1\r984", 1984},
      {"1,984", 1},
      {"", 0},
      {"abc", 0},
      {"-5", -5},
      {"- 5", -5},
      {"+5", 5},
      {"--5", 0},
      {".5", 0.5},
      {"1.2.3", 0x1.3333333333333p+0},
      {"..", 0},
      {"..5", 0},
      {"1e3", 1000},
      {"1D3", 1000},
      {"1E+3", 1000},
      {"1 e - 3", 0x1.0624dd2f1a9fcp-10},
      {"12E", 12},
      {"1E-2", 0x1.47ae147ae147bp-7},
      {"0.1", 0x1.999999999999ap-4},
      {"-0", 0},
      {"-", 0},
      {"-0.000E5", 0},
      {"E5", 0},
      {"1984.", 1984},
      {"000000000000000000000000000001995", 1995},
  };
  for (const Case& c : cases) verify(c);
  EXPECT_FALSE(std::signbit(number_value("-0")));  // no non-zero digit: +0
}

TEST(NumberValue, ReadsTheAmpersandForms) {
  const Case cases[] = {
      {"&H7D0", 2000},
      {"&h7d0", 2000},
      {"&O3720", 2000},
      {"&o3720", 2000},
      {"&3720", 2000},
      {"&17", 15},
      {"&HFFFF", -1},
      {"&H8000", -32768},
      {"&HFFFF&", 65535},
      {"&H10000", 65536},
      {"&HFFFFFFFF", -1},
      {"&H80000000", -0x1p+31},
      {"&H-5", -5},
      {"&H-8000", -32768},
      {"&H", 0},
      {"&H 7D0", 0},
      {"&", 0},
      {"&O9", 0},
      {" &H10", 16},
      {"&H7FFF!", 32767},
      // 2^32 no longer fits: the reading ends with the digit that overflows, which adds
      // nothing; the value is what the first eight digits made.
      {"&H100000000", 0x1p+28},
  };
  for (const Case& c : cases) verify(c);
}

TEST(NumberValue, TypeMarks) {
  const Case accepted[] = {
      {"2000%", 2000},    {"2000!", 2000},
      {"2000#", 2000},    {"2000 %", 2000},
      {"40000&", 40000},  {"-32768%", -32768},
      {"32767%", 32767},  {"-2147483648&", -0x1p+31},
      {"&HFFFF%", -1},    {"&H-8000%", -32768},
      {"&HFFFF&", 65535}, {"2000.5!", 2000.5},
      {"1E3#", 1000},     {"&H7FFFFFFF&", 0x1.fffffffcp+30},
  };
  for (const Case& c : accepted) verify(c);
  const ErrorCase refused[] = {
      {"40000%", error::type_mismatch},      {"32768%", error::type_mismatch},
      {"-32769%", error::type_mismatch},     {"2000.5%", error::type_mismatch},
      {"2000.%", error::type_mismatch},      {"1E3%", error::type_mismatch},
      {"%", error::type_mismatch},           {"-%", error::type_mismatch},
      {"2147483648&", error::type_mismatch}, {"&H10000%", error::type_mismatch},
      {"&H-8001%", error::type_mismatch},    {"&HFFFFFFFF&", error::type_mismatch},
      {"&H%", error::type_mismatch},         {"&H100000000%", error::type_mismatch},
  };
  for (const ErrorCase& c : refused) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(reading_error(c.text), c.code);
  }
  // After the "&" forms nothing is passed over: the blank ends the number, the mark is unread.
  verify({"&H10000 %", 65536});
  verify({"&H 7D0%", 0});
}

TEST(NumberValue, LimitsOfTheDouble) {
  const Case cases[] = {
      {"1.7976931348623157E308", 0x1.fffffffffffffp+1023},  // the largest double
      // Still below 2^1024 - 2^970 after the three products: the largest double.
      {"1.79769313486231580E308", 0x1.fffffffffffffp+1023},
      {"4.9406564584124654E-324", 0x0.0000000000001p-1022},  // the smallest denormal
      {"2.4703282292062328E-324", 0x0.0000000000001p-1022},  // just above half of it
      {"2.4703282292062327E-324", 0},                        // just below half of it
      {"1E-320", 0x0.00000000007e8p-1022},                   // a denormal
      {"2.2250738585072009E-308", 0x0.fffffffffffffp-1022},  // the largest denormal
      {"2.2250738585072014E-308", 0x1p-1022},                // the smallest normal
      {"1E-400", 0},                                         // too small: 0, no error
      {"-1E-400", -0.0},                                     // with the sign applied
      {"1E-99999999999999999999", 0},                        // exponent held at -32767
  };
  for (const Case& c : cases) verify(c);
  const ErrorCase overflows[] = {
      {"1.79769313486231581E308", error::overflow},  // reaches 2^1024 - 2^970
      {"1.8E308", error::overflow},
      {"1E400", error::overflow},
      {"-1E400", error::overflow},
      {"1E99999999999999999999", error::overflow},  // exponent held at 32767
      {"1E400%", error::overflow},                  // the value comes before the mark
  };
  for (const ErrorCase& c : overflows) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(reading_error(c.text), c.code);
  }
}

TEST(NumberValue, FollowsItsOwnRoundingNotTheCorrectlyRoundedValue) {
  const Case cases[] = {
      {"1E23", 0x1.52d02c7e14af6p+76},  // 10^17 * 10^6 is exact in extended
      {"2099.001", 0x1.0660083126e98p+11},
      {"1581.99999", 0x1.8b7fffd60e94fp+10},
      // The table products round twice: one unit below the correctly rounded ...c3.
      {"3685E-159", 0x1.94bf9bbb8d6c2p-517},
      // ... and one above the correctly rounded ...75.
      {"411E223", 0x1.6350f3e14fb76p+749},
      // Digits after the 18th are dropped without rounding.
      {"123456789012345678999", 0x1.ac53a7e04bcdap+66},
      {"123456789012345678000", 0x1.ac53a7e04bcdap+66},
  };
  for (const Case& c : cases) verify(c);
}

TEST(NumberValue, Examines255Characters) {
  // A 300-digit text: only its first 255 digits are read.
  verify({"1" + std::string(299, '0'), 0x1.b4781ead1989ep+843});  // 1E254
  const std::string text = std::string(3, ' ') + "1" + std::string(254, '0') + "9";
  verify({text, 0x1.b4781ead1989ep+843});  // the 256th character is not read
}

// One text of a random shape: a decimal number with blanks, points, exponents and marks
// sprinkled in, or an "&" form. Raw engine output only, so the texts are the same everywhere.
std::string random_text(std::mt19937_64& random) {
  const auto pick = [&random](std::uint64_t n) { return random() % n; };
  static constexpr std::string_view pieces[] = {"0", "1", "2", "3", "4", "5", "6",  "7",  "8",
                                                "9", ".", " ", "E", "D", "-", "+",  "%",  "&",
                                                "!", "#", "A", "F", "H", "O", "\t", "000"};
  std::string text;
  if (pick(8) == 0) {
    text = pick(2) == 0 ? "&H" : "&";
    for (std::uint64_t n = pick(12); n > 0; --n) text += "0123456789ABCDEF-%&"[pick(19)];
    return text;
  }
  if (pick(3) == 0) text += "-+ "[pick(3)];
  const std::uint64_t digits = pick(5) == 0 ? pick(300) : pick(25);
  for (std::uint64_t n = digits; n > 0; --n) text += static_cast<char>('0' + pick(10));
  if (pick(2) == 0) text.insert(pick(text.size() + 1), ".");
  if (pick(2) == 0) {
    text += "EeDd"[pick(4)];
    if (pick(2) == 0) text += "+-"[pick(2)];
    text += std::to_string(pick(5) == 0 ? pick(40000) : pick(400));
  }
  for (std::uint64_t n = pick(3); n > 0; --n) {
    text.insert(pick(text.size() + 1), pieces[pick(std::size(pieces))]);
  }
  return text;
}

TEST(NumberValue, AgreesWithTheExactModelOnRandomTexts) {
  std::mt19937_64 random(19840422);
  for (int i = 0; i < 4000; ++i) {
    const std::string text = random_text(random);
    SCOPED_TRACE(text);
    ASSERT_NO_FATAL_FAILURE(expect_as_the_model(text));
  }
}

// Every byte value in every place of a run of four digits, of five, and of eight, against
// the exact model: the bytes just outside the digits ("/", ":") and those that share the
// digits' high nibble 3 are the edges of the scan's decision on what a digit is.
TEST(NumberValue, AgreesWithTheExactModelOnEveryByteInAWordOfDigits) {
  for (const std::string_view digits : {"1995", "19952", "12345678"}) {
    for (std::size_t place = 0; place < digits.size(); ++place) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string text(digits);
        text[place] = static_cast<char>(byte);
        SCOPED_TRACE(testing::Message() << digits << " with byte " << byte << " at " << place);
        ASSERT_NO_FATAL_FAILURE(expect_as_the_model(text));
      }
    }
  }
}

// Runs of digits broken at every place by each thing that can break one, behind the ways a
// mantissa can begin, against the exact model: the run meets its end at every offset, and
// up to 20 digits the 18 held ones fill up at every offset too.
TEST(NumberValue, AgreesWithTheExactModelWhereverARunOfDigitsBreaks) {
  const std::string_view digits = "12345678901234567890";
  for (const std::string_view start : {"", "0", "000", "0.0", "-", " "}) {
    for (const std::string_view breaker : {" ", ".", "x", "E1", "%", "0"}) {
      for (std::size_t length = 1; length <= digits.size(); ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
          const std::string run(digits.substr(0, length));
          const std::string text =
              std::string(start) + run.substr(0, at) + std::string(breaker) + run.substr(at);
          SCOPED_TRACE(text);
          ASSERT_NO_FATAL_FAILURE(expect_as_the_model(text));
        }
      }
    }
  }
}

// The edges of the one fast path, decimal_bits taking a small whole number directly, each
// against the exact model. Which side of the edge each text falls on is checked as well, so
// that both sides are exercised and a change of the edge shows here.
TEST(NumberValue, AgreesWithTheExactModelAtTheEdgesOfTheDirectPath) {
  struct EdgeCase {
    std::string_view text;
    bool direct;
  };
  const EdgeCase cases[] = {
      {"1995", true},                  // the usual reply
      {"1", true},                     // the smallest
      {"999999999999999", true},       // 15 digits, the most the direct path takes
      {"100000000000000", true},       // 10^14, the smallest of 15 digits
      {"1000000000000000", false},     // 16 digits: through the products
      {"9999999999999999", false},     //   the largest of 16
      {"9007199254740993", false},     //   2^53 + 1, which no double holds
      {"123456789012345678", false},   // 18 digits, all of them held
      {"1234567890123456789", false},  // 19: the last one dropped
      {"1995%", true},                 // a type mark after plain digits
      {"1995&", true},
      {"1995!", true},
      {"1995#", true},
      {"1995 %", true},
      {"40000%", true},            // direct, then refused by the mark
      {"123456789012345&", true},  //   the same at 15 digits
      {"  1995", true},            // leading blanks
      {"\t\n1995", true},
      {"1995 ", true},  // blanks behind and inside
      {"1 9 9 5", true},
      {"-1995", true},  // a sign
      {"+1995", true},
      {"- 999999999999999", true},
      {"0001995", true},  // leading zeros are not significant
      {"1995.", true},    // a point with nothing after it
      {"1.995E3", true},  // the point moved by the exponent
      {"1995E0", true},
      {"99999999999999.9E1", true},  //   to 15 digits
      {"1E14", true},                //   to 15 places
      {"1E15", false},               //   to 16 places
      {"19950E-1", true},            // zeros after the point: still a whole value
      {"1995.0", true},
      {"1995.000", true},
      {"999999999999999.0", true},      //   at 15 digits
      {"1000000000000000.0", false},    //   and at 16
      {"123456789012345.000", true},    // all 18 held digits, three of them after the point
      {"1.0000000000000000001", true},  // the 19th is dropped: the value is 1
      {"1995.5", false},                // not whole
      {"1995.0000000000001", false},    //   by its 17th digit
      {"1995.05", false},
      {"0.5", false},  // below 1
      {"0", false},    // no non-zero digit: +0 without either path
      {"-0", false},
      {"", false},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(is_small_whole(scan_number(c.text)), c.direct);
    expect_as_the_model(c.text);
  }
}

// The model itself against values worked out by hand above, so that agreeing with it means
// something.
TEST(ReferenceModel, GivesTheKnownValues) {
  for (const Case& c :
       {Case{"0.1", 0x1.999999999999ap-4}, Case{"3685E-159", 0x1.94bf9bbb8d6c2p-517},
        Case{"411E223", 0x1.6350f3e14fb76p+749},
        Case{"2.4703282292062328E-324", 0x0.0000000000001p-1022}}) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(hex(std::bit_cast<double>(reference::number_value(c.text).bits)), hex(c.expected));
  }
  EXPECT_EQ(reference::number_value("1.79769313486231581E308").outcome,
            reference::Outcome::overflow);
}

}  // namespace
}  // namespace easter
