// The key decoder's state machine. Sequences are parsed generically (CSI parameters,
// intermediates and a final byte; SS3 with optional digits; the Linux console's ESC [ [
// A..E; a control string up to its ST), then handed to key_sequences.cpp for the keys and
// to answers.cpp for the terminal's answers.
#include "keyboard/decoder.h"

#include "keyboard/decoder_parts.h"
#include "runtime/cp437.h"

namespace easter {

namespace {

using namespace decoding;

constexpr std::uint8_t byte_bel = 0x07;
constexpr std::uint8_t byte_esc = 0x1B;
constexpr std::uint8_t byte_mark = 0xFF;  // PARMRK's prefix

void reset(KeyDecoder& d) {
  d.state = DecoderState::ground;
  d.length = 0;
  d.alt = false;
  d.string_cut = false;
  d.string_broken = false;
}

// The CSI's parameters from the bytes kept.
CsiParams parse_params(const KeyDecoder& d) {
  CsiParams p;
  if (d.length == 0) return p;
  p.count = 1;
  unsigned subparameter = 0;  // 0: the parameter's own value; 1 and on: after a colon
  for (std::size_t i = 0; i < d.length; ++i) {
    const std::uint8_t b = d.bytes[i];
    if (b >= '0' && b <= '9') {
      unsigned& v = p.values[p.count - 1];
      if (subparameter == 0 && v < 1000000) v = v * 10 + (b - '0');
      const bool event = p.count == 2 && subparameter == 1;
      if (event && p.event < 100) p.event = p.event * 10 + (b - '0');
    } else if (b == ';') {
      subparameter = 0;
      if (p.count == 4) return p;
      ++p.count;
    } else if (b == ':') {
      // kitty's sub-parameters: the alternate keys after the code are left out, the event
      // type after the modifiers is kept.
      p.subparameters = true;
      if (++subparameter == 1 && p.count == 2) p.event = 0;
    } else {
      p.private_or_intermediate = true;  // < = > ? or an intermediate byte
    }
  }
  return p;
}

// A finished CSI: one of the terminal's answers, or a key. kitty's release of a key (event
// type 3) is no press; its repeat (2) is one, as the PC's typematic repeat is.
DecodeResult csi_final(const KeyDecoder& d, std::uint8_t final) {
  const CsiParams p = parse_params(d);
  if (is_mode_report(d, final, p)) return mode_report(p);
  if (p.private_or_intermediate) return private_answer(d, final, p);
  if (final == 'R' && p.count == 2 && !p.subparameters) return cursor_report(p);
  if (final == 'n') return status_report(d);
  if (p.event == event_release) return result(Decoded::drop);
  if (final == 'u') return coded_key(p.values[0], p.values[1], d.alt);
  if (final == '~' && p.values[0] == 27 && p.count == 3) {
    return coded_key(p.values[2], p.values[1], d.alt);  // xterm's modifyOtherKeys
  }
  return csi_key(d, p, final);
}

DecodeResult utf8_character(const KeyDecoder& d) {
  constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
  const char32_t c = d.code_point;
  if (c < least[d.continuation_total] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    return result(Decoded::drop);  // overlong, a surrogate or out of range: not a character
  }
  const auto code = cp437::from_unicode(c);
  // A character code page 437 lacks is no key the PC keyboard has: dropped, as any other.
  return code ? character(*code) : result(Decoded::drop);
}

DecodeResult utf8_lead(KeyDecoder& d, std::uint8_t byte) {
  if (!d.utf8) return result(Decoded::drop);  // no way to tell which character it is
  std::uint8_t continuation = 0;
  if (byte >= 0xC2 && byte <= 0xDF) {
    continuation = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    continuation = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    continuation = 3;
  } else {
    return result(Decoded::drop);  // a stray continuation byte or no UTF-8 lead at all
  }
  d.state = DecoderState::utf8;
  d.continuation_left = d.continuation_total = continuation;
  d.code_point = byte & (0x3Fu >> continuation);
  return result(Decoded::need_more);
}

// A byte with nothing pending.
DecodeResult ground_byte(KeyDecoder& d, std::uint8_t byte) {
  reset(d);
  if (byte == byte_esc || byte == byte_mark) {
    d.state = byte == byte_esc ? DecoderState::escape : DecoderState::mark;
    return result(Decoded::need_more);
  }
  if (byte == d.erase) return character(8);                        // the terminal's Backspace
  if (byte == 0x08 && d.modify_other_keys) return character(127);  // Ctrl-Backspace
  if (byte == 0) return extended(pc_key::ctrl_2);
  if (byte < 0x80) return character(byte);  // Ctrl keys 1-31 and 127 as they are
  return utf8_lead(d, byte);
}

bool is_final(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// The bytes kept hold `b`.
bool holds(const KeyDecoder& d, std::uint8_t b) {
  for (std::size_t i = 0; i < d.length; ++i) {
    if (d.bytes[i] == b) return true;
  }
  return false;
}

// A byte that continues a sequence is kept; the sequence is skipped when it grows too long.
DecodeResult keep(KeyDecoder& d, std::uint8_t byte) {
  if (d.length == max_sequence_length) {
    d.state = DecoderState::skipping;
    return result(Decoded::need_more);
  }
  d.bytes[d.length++] = byte;
  return result(Decoded::need_more);
}

// The byte after ESC that introduces each kind of control string.
constexpr std::uint8_t string_introducers[] = {'P', ']', '_', '^', 'X'};

std::uint8_t introducer_of(ControlString kind) {
  return string_introducers[static_cast<std::size_t>(kind)];
}

DecodeResult escape_byte(KeyDecoder& d, std::uint8_t byte) {
  if (byte == '[') {
    d.state = DecoderState::csi;
    return result(Decoded::need_more);
  }
  if (byte == 'O') {
    d.state = DecoderState::ss3;
    return result(Decoded::need_more);
  }
  for (std::size_t kind = 0; kind < std::size(string_introducers); ++kind) {
    if (byte != string_introducers[kind]) continue;
    d.state = DecoderState::string;
    d.string_kind = static_cast<ControlString>(kind);
    return result(Decoded::need_more);
  }
  if (byte == byte_esc && !d.alt && !d.modify_other_keys) {
    d.state = DecoderState::alt_escape;
    return result(Decoded::need_more);
  }
  reset(d);
  if (d.modify_other_keys) {
    DecodeResult esc = character(27);  // the Esc key, and the byte after it taken anew
    esc.again = true;
    return esc;
  }
  // Alt with a non-ASCII character: the Alt is ignored and the character decoded.
  return byte < 0x80 ? alt_key(d, byte) : ground_byte(d, byte);
}

// ESC ESC: a sequence with Alt held follows (rxvt sends Alt-Up as ESC ESC [ A), or it was
// Alt-Esc, which has no PC code and is dropped; the byte after it is taken as it is.
DecodeResult alt_escape_byte(KeyDecoder& d, std::uint8_t byte) {
  if (byte == '[' || byte == 'O') {
    d.state = DecoderState::escape;
    d.alt = true;
    return escape_byte(d, byte);
  }
  return ground_byte(d, byte);
}

DecodeResult csi_byte(KeyDecoder& d, std::uint8_t byte) {
  if (d.length == 0 && byte == '[') {
    d.state = DecoderState::linux_fkey;
    return result(Decoded::need_more);
  }
  // rxvt ends its Shift-F11/F12 with '$' behind one parameter (CSI 23 $), which the
  // grammar would take as an intermediate; no key's sequence has a real intermediate, so
  // '$' ends such a sequence here. After '?', or behind two parameters, it is DECRPM's
  // intermediate (CSI ? 7 ; 2 $ y, CSI 4 ; 2 $ y), and no key has either form.
  const bool decrpm = d.length > 0 && (d.bytes[0] == '?' || holds(d, ';'));
  // CSI M with no parameter is an X10 mouse report: three raw bytes follow, dropped whole.
  if (byte == 'M' && d.length == 0) {
    d.state = DecoderState::mouse;
    return result(Decoded::need_more);
  }
  if ((byte == '$' && !decrpm) || is_final(byte)) {
    const DecodeResult r = csi_final(d, byte);
    reset(d);
    return r;
  }
  if (byte >= 0x20 && byte <= 0x3F) return keep(d, byte);
  return ground_byte(d, byte);  // interrupted: the sequence so far is dropped
}

DecodeResult ss3_byte(KeyDecoder& d, std::uint8_t byte) {
  if (byte >= '0' && byte <= '9') return keep(d, byte);
  if (!is_final(byte)) return ground_byte(d, byte);
  const DecodeResult r = ss3_key(d, byte);
  reset(d);
  return r;
}

DecodeResult linux_fkey_byte(KeyDecoder& d, std::uint8_t byte) {
  if (!is_final(byte)) return ground_byte(d, byte);
  reset(d);
  return linux_fkey(byte);
}

DecodeResult utf8_byte(KeyDecoder& d, std::uint8_t byte) {
  if ((byte & 0xC0) != 0x80) return ground_byte(d, byte);  // broken off: dropped
  d.code_point = (d.code_point << 6) | (byte & 0x3Fu);
  if (--d.continuation_left > 0) return result(Decoded::need_more);
  reset(d);
  return utf8_character(d);
}

// PARMRK: \377 \377 is the byte 255, \377 \0 \0 a break, \377 \0 x a byte with a parity
// error (dropped).
DecodeResult mark_byte(KeyDecoder& d, std::uint8_t byte) {
  if (d.state == DecoderState::mark) {
    if (byte == byte_mark) {
      reset(d);
      return character(255);
    }
    if (byte == 0) {
      d.state = DecoderState::mark_zero;
      return result(Decoded::need_more);
    }
    return ground_byte(d, byte);
  }
  reset(d);
  if (byte == 0) return {Decoded::key, {KeyKind::break_key, 0}, false, 0, 0};
  return result(Decoded::drop);
}

// An overlong sequence loses only itself: its parameter and intermediate bytes are skipped
// up to the final byte, and any other byte (a control such as CR or Ctrl-C, ESC, a
// character) breaks it off and is taken as it is.
DecodeResult skipping_byte(KeyDecoder& d, std::uint8_t byte) {
  if (byte >= 0x20 && byte <= 0x3F) return result(Decoded::need_more);
  if (!is_final(byte)) return ground_byte(d, byte);
  reset(d);
  return result(Decoded::drop);
}

DecodeResult mouse_byte(KeyDecoder& d) {
  if (++d.length < 3) return result(Decoded::need_more);
  reset(d);
  return result(Decoded::drop);
}

// The first byte of a control string as the terminal's own begin: parameters or an
// intermediate for a DCS (DECRQSS's "1$r", XTVERSION's ">|"), a number for an OSC ("11;rgb:
// ...") or xterm's title and label reports ("l...", "L..."), any printable byte for the
// others, which no answer the program asks for comes in. ESC and its introducer followed
// by anything else is Alt with the introducer's key (Alt-P, Alt-] ...), and the byte is
// fed again.
bool starts_string(ControlString kind, std::uint8_t byte) {
  switch (kind) {
    case ControlString::dcs:
      return byte >= 0x20 && byte <= 0x3F;
    case ControlString::osc:
      return is_digit(byte) || byte == 'l' || byte == 'L';
    case ControlString::apc:
    case ControlString::pm:
    case ControlString::sos:
      break;
  }
  return byte >= 0x20 && byte <= 0x7E;
}

// A title (OSC) or a character string (SOS) may hold UTF-8 text; the others are printable
// ASCII, as the answers that come in them are.
bool takes_utf8(ControlString kind) {
  return kind == ControlString::osc || kind == ControlString::sos;
}

// CAN and SUB abort a control string (ECMA-48): it is dropped, and nothing of it is a key.
constexpr std::uint8_t byte_can = 0x18;
constexpr std::uint8_t byte_sub = 0x1A;

// Inside a control string. Its bytes are kept up to max_string_kept and the rest skipped,
// however many; it ends with ST (ESC \), an OSC also with BEL. Everything up to its ST
// belongs to it: a control byte or an ESC that is not the ST's (a string smuggled inside
// an answer) breaks it, and the broken string is dropped whole at its ST, so that no tail
// of it is ever a key. CAN and SUB end it at once. A string never ended is dropped once
// esc_timeout_ms pass without a byte (decoder_elapsed): keys typed later are keys.
DecodeResult string_byte(KeyDecoder& d, std::uint8_t byte) {
  if (d.length == 0 && !d.string_broken && !starts_string(d.string_kind, byte)) {
    const std::uint8_t introducer = introducer_of(d.string_kind);
    reset(d);
    DecodeResult alt = alt_key(d, introducer);
    alt.again = true;
    return alt;
  }
  if (byte == byte_esc) {
    d.state = DecoderState::string_escape;
    return result(Decoded::need_more);
  }
  if (byte == byte_bel && d.string_kind == ControlString::osc) {
    reset(d);
    return result(Decoded::drop);
  }
  if (byte == byte_can || byte == byte_sub) {
    reset(d);
    return result(Decoded::drop);
  }
  const bool text = byte >= 0x80 && takes_utf8(d.string_kind);
  if (!text && (byte < 0x20 || byte > 0x7E)) {
    d.string_broken = true;
    return result(Decoded::need_more);
  }
  if (d.length < d.bytes.size()) {
    d.bytes[d.length++] = byte;
  } else {
    d.string_cut = true;
  }
  return result(Decoded::need_more);
}

// ESC \ ends the string; ESC then anything else breaks it, and it goes on to its ST.
DecodeResult string_escape_byte(KeyDecoder& d, std::uint8_t byte) {
  if (byte == '\\') {
    const bool answer = d.string_kind == ControlString::dcs && !d.string_broken;
    const DecodeResult r = answer ? device_string(d) : result(Decoded::drop);
    reset(d);
    return r;
  }
  d.string_broken = true;
  d.state = DecoderState::string;
  if (byte == byte_esc) d.state = DecoderState::string_escape;
  return result(Decoded::need_more);
}

}  // namespace

KeyDecoder make_key_decoder(std::uint8_t erase, bool utf8) {
  KeyDecoder d;
  d.erase = erase;
  d.utf8 = utf8;
  return d;
}

DecodeResult decoder_feed(KeyDecoder& d, std::uint8_t byte) {
  d.quiet_ms = 0;
  switch (d.state) {
    case DecoderState::ground:
      return ground_byte(d, byte);
    case DecoderState::escape:
      return escape_byte(d, byte);
    case DecoderState::alt_escape:
      return alt_escape_byte(d, byte);
    case DecoderState::csi:
      return csi_byte(d, byte);
    case DecoderState::ss3:
      return ss3_byte(d, byte);
    case DecoderState::linux_fkey:
      return linux_fkey_byte(d, byte);
    case DecoderState::utf8:
      return utf8_byte(d, byte);
    case DecoderState::mark:
    case DecoderState::mark_zero:
      return mark_byte(d, byte);
    case DecoderState::skipping:
      return skipping_byte(d, byte);
    case DecoderState::string:
      return string_byte(d, byte);
    case DecoderState::string_escape:
      return string_escape_byte(d, byte);
    case DecoderState::mouse:
      return mouse_byte(d);
  }
  return result(Decoded::drop);
}

// After the timeout, ESC alone is the Esc key, and ESC [, ESC O or a control string's
// introducer left alone (ESC P, ESC ] ...) is Alt with that key; anything else still
// incomplete, a control string begun too, is dropped.
namespace {

// How long what is pending waits for its next byte: a lone ESC as long as it is held.
int patience(const KeyDecoder& d) {
  const bool held = d.state == DecoderState::escape && d.escape_hold_ms > esc_timeout_ms;
  return held ? d.escape_hold_ms : esc_timeout_ms;
}

}  // namespace

DecodeResult decoder_elapsed(KeyDecoder& d, int ms) {
  if (d.state == DecoderState::ground) return result(Decoded::need_more);
  const int limit = patience(d);
  d.quiet_ms = d.quiet_ms + ms > limit ? limit : d.quiet_ms + ms;
  if (d.quiet_ms < limit) return result(Decoded::need_more);
  const DecoderState state = d.state;
  const bool bare = d.length == 0 && !d.string_broken;
  const ControlString kind = d.string_kind;
  reset(d);
  d.quiet_ms = 0;
  if (state == DecoderState::escape) return character(27);
  if (state == DecoderState::alt_escape) return result(Decoded::drop);  // Alt-Esc
  if (state == DecoderState::csi && bare) return extended(pc_key::alt_left_bracket);
  if (state == DecoderState::ss3 && bare) return extended(pc_key::alt_o);
  if (state == DecoderState::string && bare) return alt_key(d, introducer_of(kind));
  return result(Decoded::drop);
}

bool decoder_pending(const KeyDecoder& d) { return d.state != DecoderState::ground; }

int decoder_time_left(const KeyDecoder& d) {
  if (!decoder_pending(d)) return 0;
  return d.quiet_ms < patience(d) ? patience(d) - d.quiet_ms : 0;
}

bool decoder_escape_alone(const KeyDecoder& d) { return d.state == DecoderState::escape; }

DecodeResult decoder_escape_key(KeyDecoder& d) {
  if (d.state != DecoderState::escape) return result(Decoded::need_more);
  reset(d);
  d.quiet_ms = 0;
  return character(27);
}

void decoder_forget(KeyDecoder& d) {
  reset(d);
  d.quiet_ms = 0;
}

}  // namespace easter
