// The terminal's answers, told apart from keys by their form: CSI r ; c R, CSI 0 n,
// CSI ? mode ; setting $ y and the device control string DCS Ps $ r Pt ST.
#include "keyboard/answers.h"

#include <string_view>

#include "keyboard/decoder_parts.h"

namespace easter {

namespace decoding {

namespace {

std::uint8_t clamp_8bit(unsigned v) { return static_cast<std::uint8_t>(v > 255 ? 255 : v); }

}  // namespace

// Nothing but digits and the one semicolon between the ? and the $.
bool is_mode_report(const KeyDecoder& d, std::uint8_t final, const CsiParams& p) {
  if (final != 'y' || p.count != 2 || d.length < 4) return false;
  if (d.bytes[0] != '?' || d.bytes[d.length - 1] != '$') return false;
  for (std::size_t i = 1; i + 1 < d.length; ++i) {
    if (!is_digit(d.bytes[i]) && d.bytes[i] != ';') return false;
  }
  return true;
}

DecodeResult mode_report(const CsiParams& p) {
  DecodeResult r = result(Decoded::mode_report);
  r.mode = static_cast<std::uint16_t>(p.values[0] > 65535 ? 65535 : p.values[0]);
  r.setting = clamp_8bit(p.values[1]);
  return r;
}

// CSI 1 ; m R is also Shift/Ctrl/Alt-F3. The caller tells which it is by whether it asked
// for a report.
DecodeResult cursor_report(const CsiParams& p) {
  DecodeResult r = result(Decoded::cursor_report);
  r.row = clamp_8bit(p.values[0]);
  r.column = clamp_8bit(p.values[1]);
  if (p.values[0] == 1) {
    const DecodeResult key = pc_key(key_tables::KeyId::f3, modifier_bits(p.values[1]));
    r.is_key = key.what == Decoded::key;
    r.key = key.key;
  }
  return r;
}

DecodeResult status_report(const KeyDecoder& d) {
  const bool zero = d.length == 1 && d.bytes[0] == '0';
  return result(zero ? Decoded::report_end : Decoded::drop);
}

// DCS Ps $ r Pt ST with Pt the DECSCUSR that sets the style ("2 q"). xterm's Ps is 1 for a
// valid request and very old xterms said 0: any Ps is taken, and any answer whose Pt is a
// DECSCUSR. Anything else is dropped.
DecodeResult style_report(const KeyDecoder& d) {
  if (d.string_length > d.length) return result(Decoded::drop);  // overlong: skipped whole
  const std::string_view s(reinterpret_cast<const char*>(d.bytes.data()), d.length);
  std::size_t i = 0;
  while (i < s.size() && is_digit(static_cast<std::uint8_t>(s[i]))) ++i;
  if (s.substr(i, 2) != "$r") return result(Decoded::drop);
  unsigned style = 0;
  std::size_t digits = 0;
  for (i += 2; i < s.size() && is_digit(static_cast<std::uint8_t>(s[i])) && digits < 3; ++i) {
    style = style * 10 + static_cast<unsigned>(s[i] - '0');
    ++digits;
  }
  if (s.substr(i) != " q" || style > 255) return result(Decoded::drop);
  DecodeResult r = result(Decoded::style_report);
  r.setting = static_cast<std::uint8_t>(style);
  return r;
}

}  // namespace decoding

void note_answer(ModesFound& found, const DecodeResult& answer) {
  if (answer.what == Decoded::style_report) {
    found.cursor_style = answer.setting;
    return;
  }
  if (answer.what != Decoded::mode_report) return;
  found.answered = true;
  ModeFound setting = ModeFound::unknown;
  if (answer.setting == 0) setting = ModeFound::not_recognized;
  if (answer.setting == 1 || answer.setting == 3) setting = ModeFound::set;
  if (answer.setting == 2 || answer.setting == 4) setting = ModeFound::reset;
  if (setting == ModeFound::unknown) return;
  if (answer.mode == mode_autowrap) found.autowrap = setting;
  if (answer.mode == mode_cursor_visible) found.cursor_visible = setting;
  if (answer.mode == mode_meta_sends_escape) found.meta_sends_escape = setting;
  if (answer.mode == mode_cursor_keys) found.cursor_keys = setting;
  if (answer.mode == mode_keypad) found.keypad = setting;
}

}  // namespace easter
