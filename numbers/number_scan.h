// The first stage of number_value: the text of a number scanned into a plain record, with
// no arithmetic beyond collecting digits. The second stage (number_value.cpp) computes the
// value from the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace easter {

enum class NumberKind : std::uint8_t {
  decimal,  // sign, mantissa with at most one point, "E" or "D" exponent
  based,    // "&H" (16), "&O" or "&" (8)
};

struct ScannedNumber {
  NumberKind kind = NumberKind::decimal;
  bool negative = false;
  // Decimal: M, the first 18 significant digits as a whole number, zeros appended up to 18
  // digits; 0 when the mantissa has no non-zero digit. Based: the digits as an unsigned
  // 32-bit number, before the sign is applied.
  std::uint64_t mantissa = 0;
  std::uint64_t leading_digits = 0;  // decimal: the same digits without the zeros appended
  int significant = 0;               // decimal: significant digits, the dropped ones included
  int digit_count = 0;               // digits of the mantissa, leading zeros included
  int lead_place = 0;  // decimal: k, the place value 10^k of the first significant digit
  int exponent = 0;    // decimal: the written exponent, limited to -32767..32767
  // Whole in the sense of the type marks: decimal digits with no point and no exponent
  // letter; based digits that fit 32 bits. whole_magnitude is the digits' value, held at
  // 2^32 when larger (no mark's range reaches that far).
  bool whole = false;
  std::uint64_t whole_magnitude = 0;
  char mark = '\0';     // "%", "&", "!" or "#" right after the number, or none
  std::size_t end = 0;  // where reading stopped: the first character not taken

  bool operator==(const ScannedNumber&) const = default;
};

// At most this many characters are examined, counted from the first one of the number (for
// the "&" forms, from the first one after the prefix).
inline constexpr std::size_t number_window = 255;

// Ten to the powers 0 to 18, for appending zeros to the digits.
inline constexpr std::uint64_t powers_of_ten[] = {1,
                                                  10,
                                                  100,
                                                  1000,
                                                  10000,
                                                  100000,
                                                  1000000,
                                                  10000000,
                                                  100000000,
                                                  1000000000,
                                                  10000000000,
                                                  100000000000,
                                                  1000000000000,
                                                  10000000000000,
                                                  100000000000000,
                                                  1000000000000000,
                                                  10000000000000000,
                                                  100000000000000000,
                                                  1000000000000000000};

// The scan is inline, so that number_value takes it whole and the record stays in registers
// on its way to the value; only the exponent is read out of line.
namespace scan_detail {

// What a character is to a decimal number, one table lookup a character. A digit's class is
// its value, so the digits are the classes 0 to 9; the other classes follow them.
enum CharClass : std::uint8_t {
  blank = 10,       // blank, tab, line feed: passed over before a number and inside one
  carriage_return,  // passed over inside a decimal number, not before one
  point,
  sign,             // "+" or "-"
  exponent_letter,  // "E" or "D", either case
  mark,             // "%", "&", "!" or "#"
  other,
};

// A digit's value in the "&" forms, "0" to "9" and "A" to "F" in either case; no_digit, which
// no base reaches, for every other character.
inline constexpr std::uint8_t no_digit = 16;

struct CharTables {
  std::uint8_t decimal[256];
  std::uint8_t based[256];
};

constexpr CharTables make_tables() {
  CharTables t{};
  for (int c = 0; c < 256; ++c) {
    std::uint8_t decimal = other;
    std::uint8_t based = no_digit;
    if (c >= '0' && c <= '9') decimal = based = static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') based = static_cast<std::uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') based = static_cast<std::uint8_t>(c - 'a' + 10);
    if (c == ' ' || c == '\t' || c == '\n') decimal = blank;
    if (c == '\r') decimal = carriage_return;
    if (c == '.') decimal = point;
    if (c == '+' || c == '-') decimal = sign;
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') decimal = exponent_letter;
    if (c == '%' || c == '&' || c == '!' || c == '#') decimal = mark;
    t.decimal[c] = decimal;
    t.based[c] = based;
  }
  return t;
}

inline constexpr CharTables tables = make_tables();

inline std::uint8_t class_of(char c) { return tables.decimal[static_cast<unsigned char>(c)]; }
inline bool is_inner_blank(std::uint8_t c) { return c == blank || c == carriage_return; }
inline bool is_nonzero_digit(std::uint8_t c) { return static_cast<unsigned>(c) - 1 < 9; }
inline char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline constexpr int significant_digits = 18;
// `leading` below this has room for one more digit.
inline constexpr std::uint64_t hold_one = 100000000000000000;
inline constexpr std::uint64_t whole_cap = std::uint64_t{1} << 32;

// The end of the window of a number that starts at `at`: at most number_window characters.
inline const char* window_end(const char* at, const char* last) {
  return last - at > std::ptrdiff_t{number_window} ? at + number_window : last;
}

struct ExponentScan {
  const char* at;  // where reading stopped
  int exponent;
};
// "E" or "D" at `at`, an optional sign and digits. The letter alone means exponent 0. Blanks
// may stand anywhere in it, and those behind it are passed over as well, up to a type mark.
ExponentScan scan_exponent(const char* at, const char* end) noexcept;

// "&H", "&O" or "&" (`at` is the character after the "&"): digits of the base into 32 bits.
// A digit that no longer fits ends the reading: it is taken, its value is not, and the
// number is then not whole. Nothing is passed over: not after the prefix, not before a mark.
inline ScannedNumber scan_based(const char* first, const char* at, const char* last) {
  ScannedNumber out;
  out.kind = NumberKind::based;
  std::uint32_t base = 8;
  if (at != last && (upper(*at) == 'H' || upper(*at) == 'O')) {
    base = upper(*at) == 'H' ? 16 : 8;
    ++at;
  }
  const char* const end = window_end(at, last);
  if (at != end && class_of(*at) == sign) {
    out.negative = *at == '-';
    ++at;
  }
  std::uint64_t value = 0;
  int digits = 0;
  bool fits = true;
  for (; at != end; ++at) {
    const std::uint32_t digit = tables.based[static_cast<unsigned char>(*at)];
    if (digit >= base) break;
    ++digits;
    if (value * base + digit > 0xFFFFFFFFu) {
      fits = false;
      ++at;
      break;
    }
    value = value * base + digit;
  }
  out.mantissa = value;
  out.digit_count = digits;
  out.whole = digits > 0 && fits;
  out.whole_magnitude = fits ? value : whole_cap;
  if (at != end && class_of(*at) == mark) out.mark = *at++;
  out.end = static_cast<std::size_t>(at - first);
  return out;
}

}  // namespace scan_detail

// Scans the number at the start of `text`, in one pass, one class lookup a character. The
// scanner works on local pointers and counters and makes the record once at the end: a char
// pointer may alias anything, so record fields updated inside the loops would be stored and
// reloaded for every character.
//
// In order: the blanks and the sign before the number (none when it starts with a digit),
// the zeros before the first significant digit (none when it starts with 1 to 9), the
// significant digits with blanks and the one point among them, the exponent, the type mark.
//
// Always inline: it is long enough that the compiler would rather call it, and the record
// would then pass through memory to number_value, which then takes 1.6 times fast_float's
// time for a year, not 1.2 (bench/README.md).
[[gnu::always_inline]] inline ScannedNumber scan_number(std::string_view text) noexcept {
  using namespace scan_detail;
  const char* const first = text.data();
  const char* const last = first + text.size();
  const char* at = first;
  const char* end = window_end(at, last);
  bool negative = false;
  if (at == last || class_of(*at) >= 10) [[unlikely]] {  // anything before the first digit
    while (at != last && class_of(*at) == blank) ++at;
    end = window_end(at, last);
    if (at != end && class_of(*at) >= 10) {  // still no digit: "&", a sign, a carriage return
      if (*at == '&') return scan_based(first, at + 1, last);
      while (at != end && is_inner_blank(class_of(*at))) ++at;
      if (at != end && class_of(*at) == sign) {
        negative = *at == '-';
        ++at;
      }
    }
  }
  int digits = 0;
  bool has_point = false;
  int before_point = 0;  // the digits before the point, once there is one
  if (at != end && !is_nonzero_digit(class_of(*at))) [[unlikely]] {
    for (; at != end; ++at) {
      const std::uint8_t c = class_of(*at);
      if (c == 0) {
        ++digits;
      } else if (!is_inner_blank(c)) {
        if (c != point || has_point) break;  // a significant digit, a second point, the end
        has_point = true;
        before_point = digits;
      }
    }
  }
  const int zeros = digits;
  // The significant digits, accumulated straight into `leading` while it holds fewer than
  // 18 (it is at least 1 from the first one on, so below 10^17 means fewer than 18).
  std::uint64_t leading = 0;
  for (; at != end; ++at) {
    const std::uint8_t c = class_of(*at);
    if (c < 10) {
      ++digits;  // beyond the 18th: dropped without rounding, but it moves the point
      if (leading < hold_one) leading = leading * 10 + c;
    } else if (!is_inner_blank(c)) {
      if (c != point || has_point) break;
      has_point = true;
      before_point = digits;
    }
  }
  int exponent = 0;
  const bool has_exponent = at != end && class_of(*at) == exponent_letter;
  if (has_exponent) [[unlikely]] {
    const ExponentScan e = scan_exponent(at, end);
    at = e.at;
    exponent = e.exponent;
  }
  char mark_char = '\0';
  if (at != end && class_of(*at) == mark) [[unlikely]]
    mark_char = *at++;

  ScannedNumber out;
  out.negative = negative;
  out.digit_count = digits;
  out.exponent = exponent;
  out.whole = digits > 0 && !has_point && !has_exponent;
  out.mark = mark_char;
  out.end = static_cast<std::size_t>(at - first);
  const int significant = digits - zeros;
  if (significant == 0) [[unlikely]]
    return out;
  out.significant = significant;
  out.leading_digits = leading;
  out.mantissa =
      leading *
      powers_of_ten[significant < significant_digits ? significant_digits - significant : 0];
  // The place of the first significant digit: the digits before the point, less the zeros
  // in front of it, less one. It holds on both sides of the point: for 0.0012 it is
  // 1 - 3 - 1 = -3, the leading zeros then being every digit before the point and more.
  out.lead_place = (has_point ? before_point : digits) - zeros - 1;
  // The digits as a whole number, for the type marks: more than ten exceed every range.
  out.whole_magnitude = significant <= 10 && leading < whole_cap ? leading : whole_cap;
  return out;
}

}  // namespace easter
