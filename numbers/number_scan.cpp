#include "numbers/number_scan.h"

#include <algorithm>

namespace easter {

namespace {

constexpr int significant_digits = 18;
constexpr std::int32_t exponent_limit = 32767;
constexpr std::uint64_t whole_cap = std::uint64_t{1} << 32;

bool is_leading_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
// Inside a decimal number a carriage return is passed over as well.
bool is_inner_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_mark(char c) { return c == '%' || c == '&' || c == '!' || c == '#'; }

// The scanners work on local pointers and counters and write the record once at the end:
// a char pointer may alias anything, so record fields updated inside the loops would be
// stored and reloaded for every character.

const char* skip_blanks(const char* at, const char* end) {
  while (at != end && is_inner_blank(*at)) ++at;
  return at;
}

// The digits and at most one point of a decimal mantissa, into M, k and the counts. Runs
// of digits take the tight inner loop; blanks and the point are handled between runs.
const char* scan_mantissa(const char* at, const char* end, ScannedNumber& out, bool& point) {
  int digits = 0;
  int significant = 0;        // significant digits seen, the dropped ones included
  int before_point = 0;       // of them, those before the point
  int zeros_after_point = 0;  // zeros between the point and the first significant digit
  std::uint64_t leading = 0;
  bool seen_point = false;
  for (;;) {
    for (; at != end && is_digit(*at); ++at) {
      const auto digit = static_cast<std::uint64_t>(*at - '0');
      ++digits;
      if (significant == 0 && digit == 0) {
        zeros_after_point += seen_point ? 1 : 0;
        continue;
      }
      if (significant < significant_digits) leading = leading * 10 + digit;
      ++significant;
      before_point += seen_point ? 0 : 1;
    }
    if (at == end) break;
    if (is_inner_blank(*at) || (*at == '.' && !seen_point)) {
      seen_point = seen_point || *at == '.';
      ++at;
      continue;
    }
    break;  // a second point ends the number too
  }
  point = seen_point;
  out.digit_count = digits;
  if (significant == 0) return at;
  out.significant = significant;
  out.leading_digits = leading;
  // The digits as a whole number, for the type marks: more than ten exceed every range.
  out.whole_magnitude = significant <= 10 ? std::min(leading, whole_cap) : whole_cap;
  out.mantissa =
      leading * powers_of_ten[significant_digits - std::min(significant, significant_digits)];
  out.lead_place = before_point > 0 ? before_point - 1 : -(zeros_after_point + 1);
  return at;
}

// "E" or "D", an optional sign and digits; the letter alone means exponent 0. Answers
// where reading stopped, or nullptr without an exponent letter.
const char* scan_exponent(const char* at, const char* end, ScannedNumber& out) {
  if (at == end || (upper(*at) != 'E' && upper(*at) != 'D')) return nullptr;
  at = skip_blanks(at + 1, end);
  bool negative = false;
  if (at != end && (*at == '+' || *at == '-')) {
    negative = *at == '-';
    ++at;
  }
  std::int32_t value = 0;
  for (at = skip_blanks(at, end); at != end && is_digit(*at); at = skip_blanks(at + 1, end)) {
    value = std::min(value * 10 + (*at - '0'), exponent_limit);
  }
  out.exponent = negative ? -value : value;
  return at;
}

// A type mark right at `at`, then where reading stopped, as an offset into `text`.
void take_mark(std::string_view text, const char* at, const char* end, ScannedNumber& out) {
  if (at != end && is_mark(*at)) out.mark = *at++;
  out.end = static_cast<std::size_t>(at - text.data());
}

ScannedNumber scan_decimal(std::string_view text, std::size_t start) {
  ScannedNumber out;
  const char* at = text.data() + start;
  const char* const end = text.data() + std::min(text.size(), start + number_window);
  at = skip_blanks(at, end);
  if (at != end && (*at == '+' || *at == '-')) {
    out.negative = *at == '-';
    ++at;
  }
  bool point = false;
  at = scan_mantissa(at, end, out, point);
  const char* const after_exponent = scan_exponent(at, end, out);
  out.whole = out.digit_count > 0 && !point && after_exponent == nullptr;
  if (after_exponent != nullptr) at = skip_blanks(after_exponent, end);
  take_mark(text, at, end, out);  // blanks before a mark were passed over already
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
  const char* at = text.data() + start;
  const char* const end = text.data() + std::min(text.size(), start + number_window);
  if (at != end && (*at == '+' || *at == '-')) {
    out.negative = *at == '-';
    ++at;
  }
  std::uint64_t value = 0;
  int digits = 0;
  bool fits = true;
  for (; at != end && digit_value(*at) < static_cast<int>(base); ++at) {
    const auto digit = static_cast<std::uint64_t>(digit_value(*at));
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
  take_mark(text, at, end, out);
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
