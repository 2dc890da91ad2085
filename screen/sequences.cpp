// The sequences with parameters.
#include "screen/sequences.h"

namespace easter::sequence {

namespace {

// The recursion writes the higher digits first, so they come out in reading order: 407 passes down
// 40, then 4, and appends 4, 0, 7. Zero still gives one digit.
void append_number(std::string& out, unsigned n) {
  if (n >= 10) append_number(out, n / 10);
  out.push_back(static_cast<char>('0' + n % 10));
}

// CSI a ; b final: the two-parameter controls.
std::string csi_pair(unsigned a, unsigned b, char final_byte) {
  std::string s = "\x1b[";
  append_number(s, a);
  s.push_back(';');
  append_number(s, b);
  s.push_back(final_byte);
  return s;
}

}  // namespace

std::string cup(unsigned row, unsigned column) { return csi_pair(row, column, 'H'); }

std::string column_one_cup(unsigned row, unsigned column) {
  // Only column 1 is left out: row 12 gives CSI 12 H, two bytes shorter than CSI 12 ; 1 H. The
  // length must agree with column_one_cup_size.
  if (column != 1) return cup(row, column);
  std::string s = "\x1b[";
  append_number(s, row);
  s.push_back('H');
  return s;
}

std::string csi_count(unsigned n, char final_byte) {
  std::string s = "\x1b[";
  // A count of 0 is still written out, not dropped like 1.
  if (n != 1) append_number(s, n);
  s.push_back(final_byte);
  return s;
}

std::string decstbm(unsigned top, unsigned bottom) { return csi_pair(top, bottom, 'r'); }

std::string decrqm(unsigned mode) {
  std::string s = "\x1b[?";
  append_number(s, mode);
  s += "$p";
  return s;
}

std::string decscusr(unsigned style) {
  std::string s = "\x1b[";
  append_number(s, style);
  // The space belongs to the control; without it the final q would select a different one.
  s += " q";
  return s;
}

// The views point at constants, so they stay valid; a shape other than underline or block gets the
// default.
std::string_view cursor_shape(bool linux_console, CursorShape shape) {
  if (linux_console) {
    if (shape == CursorShape::underline) return linux_cursor_underline;
    return shape == CursorShape::block ? linux_cursor_half : linux_cursor_default;
  }
  if (shape == CursorShape::underline) return decscusr_underline;
  return shape == CursorShape::block ? decscusr_block : decscusr_default;
}

}  // namespace easter::sequence
