/*
 * Turns number text into the bit pattern of a double, with big integers doing the scaling and
 * rounding of decimal input. number_value skips leading blanks, then sends text after "&" to the
 * octal and hexadecimal reader and everything else to the decimal one. The decimal path parses the
 * text, keeps 18 digits as an integer, scales it by up to three powers of ten with a 64-bit
 * rounding after each, and rounds once more to a double. The Big operators underneath depend on
 * vectors without a zero word on top. No state is kept between calls.
 */
#include "numbers/reference_value.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace easter::reference {

namespace {

// Zero ends up as an empty vector. compare, is_zero and bit_length rely on this form, so an
// operation that can leave zero words on top has to end here.
void trim(Big& a) {
  while (!a.words.empty() && a.words.back() == 0) a.words.pop_back();
}

bool is_zero(const Big& a) { return a.words.empty(); }

bool bit(const Big& a, int place) {
  const auto word = static_cast<std::size_t>(place / 32);
  return word < a.words.size() && ((a.words[word] >> (place % 32)) & 1) != 0;
}

std::uint64_t low64(const Big& a) {
  std::uint64_t value = 0;
  for (std::size_t i = std::min<std::size_t>(a.words.size(), 2); i-- > 0;) {
    value = (value << 32) | a.words[i];
  }
  return value;
}

// a / 10 in place; answers the remainder.
std::uint32_t divide_by_ten(Big& a) {
  std::uint64_t remainder = 0;
  for (std::size_t i = a.words.size(); i-- > 0;) {
    // The remainder is below 10, so part is below 10 * 2^32 and its quotient fits in one word.
    const std::uint64_t part = (remainder << 32) | a.words[i];
    a.words[i] = static_cast<std::uint32_t>(part / 10);
    remainder = part % 10;
  }
  trim(a);
  return static_cast<std::uint32_t>(remainder);
}

// x / 2^shift to the nearest integer, ties to even.
Big round_shift(const Big& x, int shift) {
  if (shift <= 0) return x << -shift;
  Big q = x >> shift;
  const Big rest = x - (q << shift);
  // Compares twice the rest with the divisor to find the side of the half. For x = 5, shift = 1
  // this is a tie and the even q = 2 stays; for x = 7 the tie raises q = 3 to 4.
  const int order = compare(rest << 1, big_power_of_two(shift));
  if (order > 0 || (order == 0 && bit(q, 0))) q = q + big_from(1);
  return q;
}

// x rounded to `bits` significant bits: x ~ q * 2^shift, q in [2^(bits-1), 2^bits).
std::pair<Big, int> round_to_bits(const Big& x, int bits) {
  // x must not be zero. The shift is negative when x has fewer than `bits` bits, and q is then
  // exact.
  const int shift = bit_length(x) - bits;
  Big q = round_shift(x, shift);
  // Rounding up can carry to exactly 2^bits, so halving loses nothing: 15 to 3 bits gives q = 8,
  // shift 1, returned as 4 * 2^2.
  if (bit_length(q) > bits) return {q >> 1, shift + 1};
  return {q, shift};
}

Extended extended_of(const Big& x, std::int64_t exponent) {
  const auto [q, shift] = round_to_bits(x, 64);
  return {low64(q), exponent + shift};
}

Extended product(const Extended& a, const Extended& b) {
  return extended_of(big_from(a.significand) * big_from(b.significand), a.exponent + b.exponent);
}

// sig * 2^exp compared with (2^54 - 1) * 2^970 = 2^1024 - 2^970.
bool at_least_double_limit(const Extended& x) {
  // The limit lies halfway between the largest double and 2^1024, and that tie would round up,
  // hence >= below. Whichever side has the larger exponent is shifted left, so both stay whole
  // numbers.
  const Big limit = big_power_of_two(54) - big_from(1);
  const Big sig = big_from(x.significand);
  if (x.exponent >= 970) return compare(sig << static_cast<int>(x.exponent - 970), limit) >= 0;
  return compare(sig, limit << static_cast<int>(970 - x.exponent)) >= 0;
}

Result double_of(const Extended& x, bool negative) {
  if (at_least_double_limit(x)) return {Outcome::overflow, 0};
  const std::int64_t lead = x.exponent + 63;
  // Place of the double's last bit: 52 below the leading one, but not under 2^-1074, where
  // denormals end. Choosing it before the single rounding keeps denormals from being rounded
  // twice.
  const std::int64_t place = std::max<std::int64_t>(lead - 52, -1074);
  Big q = round_shift(big_from(x.significand), static_cast<int>(place - x.exponent));
  std::uint64_t bits = 0;
  if (bit_length(q) <= 52) {
    bits = low64(q);  // a denormal or zero
  } else {
    std::int64_t last = place;
    // 54 bits arise only when rounding carries to 2^53. A denormal that rounds up to 2^52 has 53
    // bits and gets biased exponent 1, the smallest normal.
    if (bit_length(q) == 54) {
      q = q >> 1;
      ++last;
    }
    const auto biased = static_cast<std::uint64_t>(last + 52 + 1023);
    bits = (biased << 52) | (low64(q) - (std::uint64_t{1} << 52));
  }
  return {Outcome::value, bits | (negative ? std::uint64_t{1} << 63 : 0)};
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct Decimal {
  bool negative = false;
  std::string digits;  // all mantissa digits
  int point = -1;      // digits before the point, -1 without one
  bool exponent_letter = false;
  long exponent = 0;
  char mark = 0;
};

// The examined characters, blanks dropped and letters raised, then read left to right.
Decimal read_decimal(std::string_view window) {
  std::string s;
  for (const char c : window) {
    if (!blank(c)) s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  Decimal d;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
  for (; i < s.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(s[i]))) {
      d.digits += s[i];
    } else if (s[i] == '.' && d.point < 0) {
      // Only the first point is taken; a second one ends the mantissa.
      d.point = static_cast<int>(d.digits.size());
    } else {
      break;
    }
  }
  if (i < s.size() && (s[i] == 'E' || s[i] == 'D')) {
    d.exponent_letter = true;
    ++i;
    bool minus = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) minus = s[i++] == '-';
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
      // The cap keeps a long run of exponent digits from overflowing, and is still far outside the
      // scale limits in decimal_value.
      d.exponent = std::min(d.exponent * 10 + (s[i] - '0'), 32767L);
    }
    if (minus) d.exponent = -d.exponent;
  }
  // strchr also matches a zero character, but that stores 0, the same as no mark.
  if (i < s.size() && std::strchr("%&!#", s[i]) != nullptr) d.mark = s[i];
  return d;
}

Result decimal_value(const Decimal& d) {
  const std::size_t first = d.digits.find_first_not_of('0');
  // No digits, or zeros only, give +0 even after a minus sign.
  if (first == std::string::npos) return {Outcome::value, 0};
  const int before_point = d.point < 0 ? static_cast<int>(d.digits.size()) : d.point;
  // For "1582" k is 3; for "0.05" the digits are "005", the point is 1 and first is 2, so k is -2.
  const long k = before_point - static_cast<long>(first) - 1;  // place of the first digit
  // Digits after the 18th are cut off, not rounded; shorter numbers are filled with zeros, so m is
  // at least 10^17.
  std::string m = d.digits.substr(first, 18);
  m.resize(18, '0');
  // The value is m * 10^s: "1582" gives m = 158200000000000000 and s = -14. The clamp changes no
  // result, since 10^17 * 10^314 overflows anyway and 10^18 * 10^-346 rounds to zero.
  const long s = std::clamp(d.exponent + k + 1 - 18, -346L, 314L);
  Extended x = extended_of(big_from(std::stoull(m)), 0);
  const long size = s < 0 ? -s : s;
  const int sign = s < 0 ? -1 : 1;
  // Splits the scale into units, eights and sixty-fours: 14 is 6 + 8, and 346 is 2 + 24 + 320.
  // Each product is rounded, so changing the order can change the last bits.
  for (const long j : {size % 8, 8 * (size / 8 % 8), 64 * (size / 64)}) {
    if (j != 0) x = product(x, nearest_power(sign * static_cast<int>(j)));
  }
  return double_of(x, d.negative);
}

// Whether a "%" or "&" mark takes the whole number `value` (of the given kind).
bool mark_takes(char mark, bool whole, long long value, bool based) {
  if (mark != '%' && mark != '&') return true;
  if (!whole) return false;
  if (mark == '&') return value >= -2147483648LL && value <= 2147483647LL;
  // Octal and hexadecimal digits spell a 16-bit pattern, so "&HFFFF%" is accepted and means -1,
  // while decimal "65535%" is refused.
  return value >= -32768 && value <= (based ? 65535 : 32767);
}

Result decimal_number(std::string_view window) {
  const Decimal d = read_decimal(window);
  const Result r = decimal_value(d);
  // Overflow is reported ahead of a mismatched mark, so "1E999%" is an overflow.
  if (r.outcome != Outcome::value) return r;
  // Judged by spelling, not by value: "1E2%" is a mismatch although it equals 100.
  const bool whole = !d.digits.empty() && d.point < 0 && !d.exponent_letter;
  long long magnitude = 0;
  // Capped at 2^40, which is beyond both mark ranges and leaves room for the next multiplication
  // by 10.
  for (const char c : d.digits) magnitude = std::min(magnitude * 10 + (c - '0'), 1LL << 40);
  if (!mark_takes(d.mark, whole, d.negative ? -magnitude : magnitude, false)) {
    return {Outcome::type_mismatch, 0};
  }
  return r;
}

Result based_number(std::string_view rest) {
  int base = 8;
  if (!rest.empty() && (std::toupper(static_cast<unsigned char>(rest[0])) == 'H' ||
                        std::toupper(static_cast<unsigned char>(rest[0])) == 'O')) {
    base = std::toupper(static_cast<unsigned char>(rest[0])) == 'H' ? 16 : 8;
    rest.remove_prefix(1);
  }
  // The 255 characters are counted after "&" and the base letter. Blanks are not dropped here; one
  // ends the digits.
  rest = rest.substr(0, 255);
  std::size_t i = 0;
  bool negative = false;
  if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) negative = rest[i++] == '-';
  const char* digits = "0123456789ABCDEF";
  unsigned long long value = 0;
  int count = 0;
  bool fits = true;
  for (; i < rest.size(); ++i) {
    // The offset in `digits` is the digit's value, so one at or above the base, such as 8 in
    // octal, ends the number.
    const char* at = std::strchr(digits, std::toupper(static_cast<unsigned char>(rest[i])));
    if (rest[i] == '\0' || at == nullptr || at - digits >= base) break;
    ++count;
    if (value * static_cast<unsigned>(base) + static_cast<unsigned>(at - digits) > 0xFFFFFFFFull) {
      fits = false;
      // Steps past the digit that would exceed 32 bits, so the mark is looked for right behind it.
      // Without a "%" or "&" there, the digits before it make the result.
      ++i;
      break;
    }
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(at - digits);
  }
  const char mark = i < rest.size() ? rest[i] : '\0';
  const auto pattern = static_cast<std::uint32_t>(negative ? 0 - value : value);
  // A pattern that fits 16 bits is read as a signed 16-bit number unless "&" follows: "&HFFFF" is
  // -1, "&HFFFF&" is 65535.
  const double result = (pattern >> 16) == 0 && mark != '&'
                            ? static_cast<double>(static_cast<std::int16_t>(pattern))
                            : static_cast<double>(static_cast<std::int32_t>(pattern));
  const long long signed_value =
      negative ? -static_cast<long long>(value) : static_cast<long long>(value);
  if (!mark_takes(mark, count > 0 && fits, signed_value, true)) return {Outcome::type_mismatch, 0};
  return {Outcome::value, std::bit_cast<std::uint64_t>(result)};
}

}  // namespace

Big big_from(std::uint64_t value) {
  Big a{{static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)}};
  trim(a);
  return a;
}

Big big_power_of_ten(int j) {
  Big a = big_from(1);
  for (int i = 0; i < j; ++i) a = a * big_from(10);
  return a;
}

Big big_power_of_two(int j) { return big_from(1) << j; }

Big operator*(const Big& a, const Big& b) {
  Big r;
  r.words.assign(a.words.size() + b.words.size() + 1, 0);
  for (std::size_t i = 0; i < a.words.size(); ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < b.words.size(); ++j) {
      // Cannot overflow: (2^32 - 1)^2 + 2 * (2^32 - 1) is exactly 2^64 - 1.
      const std::uint64_t part = std::uint64_t{a.words[i]} * b.words[j] + r.words[i + j] + carry;
      r.words[i + j] = static_cast<std::uint32_t>(part);
      carry = part >> 32;
    }
    for (std::size_t k = i + b.words.size(); carry != 0; ++k) {
      const std::uint64_t part = std::uint64_t{r.words[k]} + carry;
      r.words[k] = static_cast<std::uint32_t>(part);
      carry = part >> 32;
    }
  }
  trim(r);
  return r;
}

Big operator+(const Big& a, const Big& b) {
  Big r;
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < std::max(a.words.size(), b.words.size()) || carry != 0; ++i) {
    const std::uint64_t part =
        carry + (i < a.words.size() ? a.words[i] : 0) + (i < b.words.size() ? b.words[i] : 0);
    r.words.push_back(static_cast<std::uint32_t>(part));
    carry = part >> 32;
  }
  trim(r);
  return r;
}

Big operator-(const Big& a, const Big& b) {
  if (compare(a, b) < 0) throw std::logic_error("negative difference");
  Big r = a;
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < r.words.size(); ++i) {
    std::int64_t part = std::int64_t{r.words[i]} - borrow - (i < b.words.size() ? b.words[i] : 0);
    borrow = part < 0 ? 1 : 0;
    if (part < 0) part += std::int64_t{1} << 32;
    r.words[i] = static_cast<std::uint32_t>(part);
  }
  trim(r);
  return r;
}

Big operator<<(const Big& a, int shift) {
  Big r;
  // Goes from the top bit down, so the first bit kept sizes the vector and its top word is not
  // zero; no trim is needed. A negative shift drops bits that fall below place 0, which is how >>
  // rounds down.
  for (int i = bit_length(a) - 1; i >= 0; --i) {
    if (!bit(a, i)) continue;
    const auto place = static_cast<std::size_t>(i + shift);
    if (i + shift < 0) continue;
    if (r.words.size() <= place / 32) r.words.resize(place / 32 + 1, 0);
    r.words[place / 32] |= std::uint32_t{1} << (place % 32);
  }
  return r;
}

Big operator>>(const Big& a, int shift) { return a << -shift; }

int compare(const Big& a, const Big& b) {
  // With no zero words on top, the longer number is the larger.
  if (a.words.size() != b.words.size()) return a.words.size() < b.words.size() ? -1 : 1;
  for (std::size_t i = a.words.size(); i-- > 0;) {
    if (a.words[i] != b.words[i]) return a.words[i] < b.words[i] ? -1 : 1;
  }
  return 0;
}

int bit_length(const Big& a) {
  if (is_zero(a)) return 0;
  return static_cast<int>(32 * a.words.size()) - std::countl_zero(a.words.back());
}

std::string decimal(const Big& a) {
  if (is_zero(a)) return "0";
  Big n = a;
  std::string reversed;
  while (!is_zero(n)) reversed += static_cast<char>('0' + divide_by_ten(n));
  return {reversed.rbegin(), reversed.rend()};
}

// 10^j rounded to 64 bits; for j < 0 a quotient 2^K / 10^-j with 64 bits to spare, its
// remainder kept as a sticky bit, rounded to 64 bits.
Extended nearest_power(int j) {
  if (j >= 0) return extended_of(big_power_of_ten(j), 0);
  // 10^-j is below 2^(k - 128), so the quotient has more than 128 bits, well over the 64 that are
  // kept.
  const int k = bit_length(big_power_of_ten(-j)) + 128;
  Big q = big_power_of_two(k);
  bool exact = true;
  // The division stands before `exact` so that it still runs once a remainder has been seen.
  for (int i = 0; i < -j; ++i) exact = divide_by_ten(q) == 0 && exact;
  // Doubling q makes room for the sticky bit, and the extra 1 in the exponent undoes it.
  return extended_of((q << 1) + big_from(exact ? 0 : 1), -k - 1);
}

Result number_value(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() &&
         (text[start] == ' ' || text[start] == '\t' || text[start] == '\n')) {
    ++start;
  }
  text.remove_prefix(start);
  if (!text.empty() && text[0] == '&') return based_number(text.substr(1));
  // The window is cut before inner blanks are dropped, so they count toward the 255.
  return decimal_number(text.substr(0, 255));
}

}  // namespace easter::reference
