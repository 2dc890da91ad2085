// Writing a single as decimal text. The digits come from the exact decimal expansion of the
// single, worked out with integers, so the text never depends on the floating-point unit.
#include <algorithm>
#include <array>
#include <bit>

#include "numbers/natural.h"
#include "numbers/numbers.h"

namespace easter {

namespace {

constexpr std::size_t wide_digits = 16;   // first rounding: 16 significant digits, half up
constexpr std::size_t narrow_digits = 7;  // second rounding: 7, deciding on the 8th digit alone
constexpr int plain_limit = 7;            // beyond this, the scientific form

// Decimal digits d1 .. dn of a value d1.d2..dn * 10^lead, n at most 17.
struct Digits {
  std::array<char, 17> digit{};
  std::size_t count = 0;
  int lead = 0;  // power of ten of d1
};

// Up to 13 * 32 bits: enough for 2^24 * 5^149, the exact digits of the smallest single's
// fraction.
using Exact = Natural<13>;

// The first 17 digits of significand * 2^exponent, cut off (not rounded): the value is
// significand * 2^exponent when exponent >= 0, and significand * 5^-exponent * 10^exponent
// otherwise. 17 digits suffice for rounding half up to 16.
Digits exact_digits(std::uint32_t significand, int exponent) {
  Exact n;
  n.words[0] = significand;
  n.used = 1;
  for (int e = exponent; e > 0; e -= std::min(e, 31)) multiply_small(n, 1u << std::min(e, 31));
  for (int e = -exponent; e > 0; e -= std::min(e, 13)) {
    std::uint32_t power = 1;
    for (int i = 0; i < std::min(e, 13); ++i) power *= 5;
    multiply_small(n, power);
  }
  std::array<char, 128> reversed{};
  std::size_t length = 0;
  while (n.used > 0) {
    std::uint32_t chunk = divide_small(n, 1000000000u);
    for (int i = 0; i < 9; ++i, chunk /= 10) {
      reversed[length++] = static_cast<char>('0' + chunk % 10);
    }
  }
  while (length > 1 && reversed[length - 1] == '0') --length;  // the chunks' leading zeros
  Digits out;
  out.lead = static_cast<int>(length) - 1 + std::min(exponent, 0);
  out.count = std::min<std::size_t>(length, out.digit.size());
  for (std::size_t i = 0; i < out.count; ++i) out.digit[i] = reversed[length - 1 - i];
  return out;
}

// Keeps `keep` digits, rounding half up on digit keep + 1 alone. The carry runs left, each
// 9 it passes becoming a zero; when all were 9 the digits become the one digit 1, one place
// higher. Trailing zeros are dropped.
void round_half_up(Digits& d, std::size_t keep) {
  const bool up = d.count > keep && d.digit[keep] >= '5';
  d.count = std::min(d.count, keep);
  if (up) {
    std::size_t i = d.count;
    while (i > 0 && d.digit[i - 1] == '9') d.digit[--i] = '0';
    if (i == 0) {
      d.digit[0] = '1';
      d.count = 1;
      ++d.lead;
    } else {
      ++d.digit[i - 1];
    }
  }
  while (d.count > 1 && d.digit[d.count - 1] == '0') --d.count;
}

void put(NumberText& out, char c) { out.bytes[out.length++] = c; }

void put_digits(NumberText& out, const Digits& d, int from, int to) {
  for (int i = from; i < to; ++i) put(out, d.digit[static_cast<std::size_t>(i)]);
}

void put_zeros(NumberText& out, int count) {
  for (int i = 0; i < count; ++i) put(out, '0');
}

// The sign position, then the plain or the scientific form of d1 .. dn * 10^q, with p = n + q
// digits before the point.
NumberText layout(bool negative, const Digits& d) {
  NumberText out;
  put(out, negative ? '-' : ' ');
  const int n = static_cast<int>(d.count);
  const int p = d.lead + 1;
  const int q = p - n;
  if (q > plain_limit || q < -plain_limit || p > plain_limit) {
    put_digits(out, d, 0, 1);
    if (n > 1) {
      put(out, '.');
      put_digits(out, d, 1, n);
    }
    put(out, 'E');
    put(out, p - 1 < 0 ? '-' : '+');
    const int power = p - 1 < 0 ? 1 - p : p - 1;
    put(out, static_cast<char>('0' + power / 10));
    put(out, static_cast<char>('0' + power % 10));
  } else if (p >= n) {
    put_digits(out, d, 0, n);
    put_zeros(out, p - n);
  } else if (p > 0) {
    put_digits(out, d, 0, p);
    put(out, '.');
    put_digits(out, d, p, n);
  } else {
    put(out, '.');
    put_zeros(out, -p);
    put_digits(out, d, 0, n);
  }
  return out;
}

// "1#INF", "1#IND" (the default NaN: sign set, only the top fraction bit) or "1#NAN", laid
// out like five digits with one before the point.
NumberText not_a_number_text(std::uint32_t bits) {
  const char* word = "1#NAN";
  if ((bits & 0x7FFFFFu) == 0) {
    word = "1#INF";
  } else if (bits == 0xFFC00000u) {
    word = "1#IND";
  }
  Digits d;
  d.count = 5;
  std::copy(word, word + 5, d.digit.begin());
  return layout((bits >> 31) != 0, d);
}

// Whole numbers below 10^7, the days among them, have at most seven digits: their plain form
// is the digits themselves, with no rounding to do.
NumberText whole_text(bool negative, std::uint32_t whole) {
  NumberText out;
  put(out, negative ? '-' : ' ');
  std::array<char, 8> reversed{};
  std::size_t length = 0;
  do {
    reversed[length++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  while (length > 0) put(out, reversed[--length]);
  return out;
}

}  // namespace

NumberText number_text(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const bool negative = (bits >> 31) != 0;
  const auto biased = static_cast<int>((bits >> 23) & 0xFFu);
  const std::uint32_t fraction = bits & 0x7FFFFFu;
  if (biased == 0xFF) return not_a_number_text(bits);
  if (biased == 0 && fraction == 0) return whole_text(false, 0);  // -0 too: " 0"
  const std::uint32_t significand = biased == 0 ? fraction : fraction | 0x800000u;
  const int exponent = (biased == 0 ? 1 : biased) - 150;  // place of the last bit
  if (exponent <= 0 && exponent > -24 && (significand & ((1u << -exponent) - 1)) == 0) {
    const std::uint32_t whole = significand >> -exponent;
    if (whole < 10000000u) return whole_text(negative, whole);
  }
  Digits d = exact_digits(significand, exponent);
  round_half_up(d, wide_digits);
  round_half_up(d, narrow_digits);
  return layout(negative, d);
}

}  // namespace easter
