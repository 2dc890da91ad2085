#include "numbers/number_scan.h"

#include <algorithm>

namespace easter {

namespace {

constexpr int significant_digits = 18;
constexpr std::int32_t exponent_limit = 32767;
constexpr std::uint64_t whole_cap = std::uint64_t{1} << 32;

// Ten to the powers 0..18, for appending zeros to M.
constexpr std::uint64_t pow10_table[] = {1,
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

bool is_leading_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
// Inside a decimal number a carriage return is passed over as well.
bool is_inner_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_mark(char c) { return c == '%' || c == '&' || c == '!' || c == '#'; }

// A cursor over the examined part of the text.
struct Reader {
  std::string_view text;
  std::size_t at = 0;
  std::size_t limit = 0;

  bool done() const { return at >= limit; }
  char peek() const { return text[at]; }
  void skip_blanks() {
    while (at < limit && is_inner_blank(text[at])) ++at;
  }
};

// The digits and at most one point of a decimal mantissa, into M, k and the counts.
void scan_mantissa(Reader& in, ScannedNumber& out, bool& point) {
  int significant = 0;       // significant digits seen, the dropped ones included
  int before_point = 0;      // of them, those before the point
  int zeros_after_point = 0; // zeros between the point and the first significant digit
  for (in.skip_blanks(); !in.done(); in.skip_blanks()) {
    const char c = in.peek();
    if (c == '.' && !point) {
      point = true;
    } else if (is_digit(c)) {
      const auto digit = static_cast<std::uint64_t>(c - '0');
      ++out.digit_count;
      out.whole_magnitude = std::min(out.whole_magnitude * 10 + digit, whole_cap);
      if (significant > 0 || digit != 0) {
        if (significant < significant_digits) out.mantissa = out.mantissa * 10 + digit;
        ++significant;
        if (!point) ++before_point;
      } else if (point) {
        ++zeros_after_point;
      }
    } else {
      break;  // a second point ends the number too
    }
    ++in.at;
  }
  if (significant == 0) return;
  out.mantissa *= pow10_table[significant_digits - std::min(significant, significant_digits)];
  out.lead_place = before_point > 0 ? before_point - 1 : -(zeros_after_point + 1);
}

// "E" or "D", an optional sign and digits; the letter alone means exponent 0.
bool scan_exponent(Reader& in, ScannedNumber& out) {
  if (in.done() || (upper(in.peek()) != 'E' && upper(in.peek()) != 'D')) return false;
  ++in.at;
  in.skip_blanks();
  bool negative = false;
  if (!in.done() && (in.peek() == '+' || in.peek() == '-')) {
    negative = in.peek() == '-';
    ++in.at;
  }
  std::int32_t value = 0;
  for (in.skip_blanks(); !in.done() && is_digit(in.peek()); in.skip_blanks()) {
    value = std::min(value * 10 + (in.peek() - '0'), exponent_limit);
    ++in.at;
  }
  out.exponent = negative ? -value : value;
  return true;
}

void take_mark(Reader& in, ScannedNumber& out) {
  if (!in.done() && is_mark(in.peek())) out.mark = in.text[in.at++];
  out.end = in.at;
}

ScannedNumber scan_decimal(std::string_view text, std::size_t start) {
  ScannedNumber out;
  Reader in{text, start, std::min(text.size(), start + number_window)};
  in.skip_blanks();
  if (!in.done() && (in.peek() == '+' || in.peek() == '-')) {
    out.negative = in.peek() == '-';
    ++in.at;
  }
  bool point = false;
  scan_mantissa(in, out, point);
  const bool exponent = scan_exponent(in, out);
  out.whole = out.digit_count > 0 && !point && !exponent;
  in.skip_blanks();  // blanks before a type mark are passed over
  take_mark(in, out);
  return out;
}

int digit_value(char c) {
  if (is_digit(c)) return c - '0';
  const char u = upper(c);
  return u >= 'A' && u <= 'F' ? u - 'A' + 10 : 99;
}

// "&H", "&O" or "&": digits of the base into 32 bits. A digit that no longer fits ends the
// reading: it is taken, its value is not, and the number is then not whole.
ScannedNumber scan_based(std::string_view text, std::size_t start) {
  ScannedNumber out;
  out.kind = NumberKind::based;
  std::uint32_t base = 8;
  if (start < text.size() && (upper(text[start]) == 'H' || upper(text[start]) == 'O')) {
    base = upper(text[start]) == 'H' ? 16 : 8;
    ++start;
  }
  Reader in{text, start, std::min(text.size(), start + number_window)};
  if (!in.done() && (in.peek() == '+' || in.peek() == '-')) {
    out.negative = in.peek() == '-';
    ++in.at;
  }
  bool fits = true;
  for (; !in.done() && digit_value(in.peek()) < static_cast<int>(base); ++in.at) {
    const auto digit = static_cast<std::uint64_t>(digit_value(in.peek()));
    ++out.digit_count;
    if (out.mantissa * base + digit > 0xFFFFFFFFu) {
      fits = false;
      ++in.at;
      break;
    }
    out.mantissa = out.mantissa * base + digit;
  }
  out.whole = out.digit_count > 0 && fits;
  out.whole_magnitude = fits ? out.mantissa : whole_cap;
  take_mark(in, out);
  return out;
}

}  // namespace

ScannedNumber scan_number(std::string_view text) noexcept {
  std::size_t start = 0;
  while (start < text.size() && is_leading_blank(text[start])) ++start;
  if (start < text.size() && text[start] == '&') return scan_based(text, start + 1);
  return scan_decimal(text, start);
}

}  // namespace easter
