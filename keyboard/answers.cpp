// The terminal's answers, told apart from keys by their form: CSI r ; c R, CSI 0 n,
// CSI ? mode ; setting $ y, CSI ? flags u, CSI > resource ; value m, CSI ? attributes c, and
// the device control strings DCS Ps $ r Pt ST and DCS > | text ST.
#include "keyboard/answers.h"

#include <optional>
#include <string_view>

#include "keyboard/decoder_parts.h"

namespace easter {

namespace decoding {

namespace {

std::uint8_t clamp_8bit(unsigned v) { return static_cast<std::uint8_t>(v > 255 ? 255 : v); }
std::uint16_t clamp_16bit(unsigned v) { return static_cast<std::uint16_t>(v > 65535 ? 65535 : v); }

// The parameter bytes after a private marker `marker` are digits and semicolons only.
bool plain_private(const KeyDecoder& d, std::uint8_t marker) {
  if (d.length == 0 || d.bytes[0] != marker) return false;
  for (std::size_t i = 1; i < d.length; ++i) {
    if (!is_digit(d.bytes[i]) && d.bytes[i] != ';') return false;
  }
  return true;
}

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
  r.mode = clamp_16bit(p.values[0]);
  r.setting = clamp_8bit(p.values[1]);
  return r;
}

// CSI 1 ; m R is also Shift/Ctrl/Alt-F3, where m is xterm's modifier parameter, 2 to 16
// (Shift, Alt, Ctrl and Meta in any combination); no terminal sends the F3 of that form with
// m 1 or beyond 16 (kitty sends its F3 as CSI 13 ~), so those, and every report off row
// 1, are reports only. The caller tells which the rest are by whether a report is owed:
// while one is, they are reports, whenever they come (a late one on a slow link too);
// once none is, they are keys. The program asks for reports only at the start, after a
// resize and after a continue, two each time.
DecodeResult cursor_report(const CsiParams& p) {
  DecodeResult r = result(Decoded::cursor_report);
  r.row = clamp_8bit(p.values[0]);
  r.column = clamp_8bit(p.values[1]);
  if (p.values[0] == 1 && p.values[1] >= 2 && p.values[1] <= 16) {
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

DecodeResult private_answer(const KeyDecoder& d, std::uint8_t final, const CsiParams& p) {
  if (final == 'u' && p.count <= 1 && plain_private(d, '?')) {
    DecodeResult r = result(Decoded::keyboard_flags);
    r.setting = clamp_8bit(p.values[0]);
    return r;
  }
  if (final == 'c' && plain_private(d, '?')) {
    DecodeResult r = result(Decoded::attributes_report);
    r.setting = clamp_8bit(p.values[0]);
    r.valued = p.count == 1;  // one attribute alone
    return r;
  }
  if (final == 'm' && p.count <= 2 && plain_private(d, '>')) {
    DecodeResult r = result(Decoded::modify_keys);
    r.mode = clamp_16bit(p.values[0]);
    r.setting = clamp_8bit(p.values[1]);
    r.valued = p.count == 2;
    return r;
  }
  return result(Decoded::drop);
}

namespace {

// Up to three digits at the front of `s`, taken off; nullopt where none comes.
std::optional<unsigned> take_number(std::string_view& s) {
  unsigned n = 0;
  std::size_t digits = 0;
  while (digits < s.size() && digits < 3 && is_digit(static_cast<std::uint8_t>(s[digits]))) {
    n = n * 10 + static_cast<unsigned>(s[digits] - '0');
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  s.remove_prefix(digits);
  return n;
}

// Pt "top ; bottom r": DECSTBM as the terminal has it.
DecodeResult region_report(std::string_view pt) {
  const auto top = take_number(pt);
  if (!top || pt.empty() || pt.front() != ';') return result(Decoded::drop);
  pt.remove_prefix(1);
  const auto bottom = take_number(pt);
  if (!bottom || pt != "r" || *top < 1 || *bottom <= *top || *bottom > 255) {
    return result(Decoded::drop);
  }
  DecodeResult r = result(Decoded::region_report);
  r.row = static_cast<std::uint8_t>(*top);
  r.column = static_cast<std::uint8_t>(*bottom);
  return r;
}

// DCS Ps $ r Pt ST with Pt the DECSCUSR that sets the style ("2 q") or the DECSTBM that sets
// the region ("3;20r"). xterm's Ps is 1 for a valid request and very old xterms said 0: any
// Ps is taken, and any answer whose Pt is one of those. Anything else is dropped (zutty's
// empty "0$r" among them).
DecodeResult setting_report(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_digit(static_cast<std::uint8_t>(s[i]))) ++i;
  if (s.substr(i, 2) != "$r") return result(Decoded::drop);
  std::string_view pt = s.substr(i + 2);
  if (pt.find(';') != std::string_view::npos) return region_report(pt);
  const unsigned style = take_number(pt).value_or(0);  // left out: 0
  if (pt != " q" || style > 255) return result(Decoded::drop);
  DecodeResult r = result(Decoded::style_report);
  r.setting = static_cast<std::uint8_t>(style);
  return r;
}

// DCS > | text ST: the text as far as it is kept, cut to max_version_length.
DecodeResult version_report(std::string_view text) {
  DecodeResult r = result(Decoded::version_report);
  const std::size_t n = text.size() < max_version_length ? text.size() : max_version_length;
  for (std::size_t i = 0; i < n; ++i) r.version.bytes[i] = text[i];
  r.version.length = static_cast<std::uint8_t>(n);
  return r;
}

}  // namespace

DecodeResult device_string(const KeyDecoder& d) {
  const std::string_view s(reinterpret_cast<const char*>(d.bytes.data()), d.length);
  if (s.substr(0, 2) == ">|") return version_report(s.substr(2));
  if (d.string_cut) return result(Decoded::drop);  // overlong: no style answer, skipped whole
  return setting_report(s);
}

}  // namespace decoding

void note_answer(ModesFound& found, const DecodeResult& answer) {
  if (answer.what == Decoded::style_report) {
    found.cursor_style = answer.setting;
    return;
  }
  if (answer.what == Decoded::region_report) {
    found.region_top = answer.row;
    found.region_bottom = answer.column;
    return;
  }
  if (answer.what == Decoded::keyboard_flags) {
    found.kitty_keyboard_seen = true;
    found.kitty_keyboard_flags = answer.setting;
    return;
  }
  if (answer.what == Decoded::modify_keys) {
    if (answer.mode != modify_other_keys_resource) return;
    found.modify_other_keys_seen = true;
    found.modify_other_keys = answer.valued ? answer.setting : -1;
    return;
  }
  if (answer.what == Decoded::attributes_report) {
    found.vt102_attributes = answer.valued && answer.setting == 6;
    return;
  }
  if (answer.what == Decoded::version_report) {
    found.version_seen = true;
    found.version = answer.version;
    return;
  }
  if (answer.what != Decoded::mode_report) return;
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
