// What a finished key sequence is as a PC key: the sequences of xterm, VTE, tmux, rxvt and
// the Linux console, and the keys by their code of kitty's keyboard protocol and xterm's
// modifyOtherKeys, parsed by the decoder and looked up here in key_tables.h.
#include <iterator>

#include "keyboard/decoder_parts.h"
#include "runtime/cp437.h"

namespace easter::decoding {

using namespace key_tables;

namespace {

DecodeResult letter_key(const LetterKey* begin, const LetterKey* end, std::uint8_t final,
                        unsigned modifiers) {
  for (const LetterKey* k = begin; k != end; ++k) {
    if (k->final == static_cast<char>(final)) return pc_key(k->key, modifiers | k->modifiers);
  }
  return result(Decoded::drop);
}

DecodeResult numbered_key(const CsiParams& p, unsigned final_modifiers) {
  for (const NumberedKey& k : numbered_keys) {
    if (k.number == p.values[0]) {
      return pc_key(k.key, k.modifiers | final_modifiers | modifier_bits(p.values[1]));
    }
  }
  return result(Decoded::drop);
}

DecodeResult press(KeyPress key) {
  if (key == no_key) return result(Decoded::drop);
  return {Decoded::key, key, false, 0, 0};
}

// The modifier parameter of the keys by their code, 1 + bits: Shift, Alt and Ctrl, and
// kitty's Super (xterm's Meta there), Hyper and Meta, which the PC lacks and which count as
// Alt, as xterm's Meta does in the other forms. The locks (Caps, Num) change no key's code
// and are left out.
unsigned coded_modifiers(unsigned m, bool alt) {
  const unsigned bits = m >= 2 ? m - 1 : 0;
  unsigned modifiers = bits & (mod_shift | mod_ctrl);
  if (alt || (bits & (mod_alt | mod_meta | mod_hyper | mod_kitty_meta)) != 0) {
    modifiers |= mod_alt;
  }
  return modifiers;
}

KeyPress held(const CodedKey& k, unsigned modifiers) {
  if (modifiers & mod_alt) return k.alt;
  if (modifiers & mod_ctrl) return k.ctrl;
  if (modifiers & mod_shift) return k.shift;
  return k.plain;
}

// A character key: Alt with it is its scan code (Alt-A 30, Alt-1 120 ...), Ctrl by the PC's
// Ctrl table, Ctrl and Alt together nothing; alone or with Shift the character itself, in
// code page 437 (kitty names the key by its unshifted character: Shift makes a letter
// capital; xterm sends the character as typed).
DecodeResult character_key(unsigned code, unsigned modifiers) {
  const bool ascii = code < 128;
  if ((modifiers & mod_alt) && (modifiers & mod_ctrl)) return result(Decoded::drop);
  if (modifiers & mod_alt) {
    const std::uint8_t scan = ascii ? alt_scan_codes[code] : 0;
    return scan == 0 ? result(Decoded::drop) : extended(scan);
  }
  if (modifiers & mod_ctrl) return ascii ? press(ctrl_keys[code]) : result(Decoded::drop);
  if (code < 0x20 || code == 0x7F) return result(Decoded::drop);  // no character key's
  if ((modifiers & mod_shift) && code >= 'a' && code <= 'z') code -= 'a' - 'A';
  const auto c = cp437::from_unicode(static_cast<char32_t>(code));
  return c ? character(*c) : result(Decoded::drop);
}

}  // namespace

DecodeResult coded_key(unsigned code, unsigned m, bool alt) {
  const unsigned modifiers = coded_modifiers(m, alt);
  for (const CodedKey& k : coded_keys) {
    if (k.code == code) return press(held(k, modifiers));
  }
  if (code >= kitty_keypad_0 && code < kitty_keypad_0 + kitty_keypad_digits) {
    if (modifiers & (mod_alt | mod_ctrl)) return result(Decoded::drop);
    return character(static_cast<std::uint8_t>('0' + (code - kitty_keypad_0)));
  }
  if (code >= kitty_keypad_left && code < kitty_keypad_left + std::size(keypad_cursor_keys)) {
    return pc_key(keypad_cursor_keys[code - kitty_keypad_left], modifiers);
  }
  if (code >= 0xE000 && code <= 0xF8FF) return result(Decoded::drop);  // the rest of kitty's
  return character_key(code, modifiers);
}

DecodeResult pc_key(KeyId key, unsigned modifiers) {
  const PcCodes& codes = pc_codes[static_cast<std::size_t>(key)];
  std::uint8_t code = codes.plain;
  if (modifiers & (mod_alt | mod_meta)) {
    code = codes.alt;
  } else if (modifiers & mod_ctrl) {
    code = codes.ctrl;
  } else if (modifiers & mod_shift) {
    code = codes.shift;
  }
  return code == 0 ? result(Decoded::drop) : extended(code);
}

unsigned modifier_bits(unsigned m) { return m >= 2 ? (m - 1) & 0xFu : 0u; }

DecodeResult csi_key(const KeyDecoder& d, const CsiParams& p, std::uint8_t final) {
  const unsigned alt = d.alt ? mod_alt : 0u;
  for (const ModifierFinal& m : modifier_finals) {
    if (m.final == static_cast<char>(final)) return numbered_key(p, m.modifiers | alt);
  }
  // pterm under DECCKM: the arrows alone as SS3, with Ctrl as CSI.
  const bool arrow = final >= 'A' && final <= 'D';
  if (d.ctrl_arrows_by_csi && arrow && p.count == 0) {
    return letter_key(std::begin(csi_letters), std::end(csi_letters), final, mod_ctrl | alt);
  }
  // CSI 1 ; m X, or the older form with the modifier as the only parameter, CSI m X.
  const unsigned m = p.count >= 2 ? p.values[1] : p.values[0];
  return letter_key(std::begin(csi_letters), std::end(csi_letters), final, modifier_bits(m) | alt);
}

DecodeResult ss3_key(const KeyDecoder& d, std::uint8_t final) {
  if (d.keypad_edits && d.length == 0) {
    for (const KeypadEditingKey& k : ss3_keypad_editing) {
      if (k.final == static_cast<char>(final)) return pc_key(k.key, d.alt ? mod_alt : 0u);
    }
  }
  for (const KeypadKey& k : ss3_keypad) {
    if (k.final == static_cast<char>(final))
      return character(static_cast<std::uint8_t>(k.character));
  }
  unsigned m = 0;
  for (std::size_t i = 0; i < d.length && m < 1000; ++i) m = m * 10 + (d.bytes[i] - '0');
  const unsigned alt = d.alt ? mod_alt : 0u;
  return letter_key(std::begin(ss3_letters), std::end(ss3_letters), final, modifier_bits(m) | alt);
}

DecodeResult linux_fkey(std::uint8_t final) {
  if (final < 'A' || final > 'E') return result(Decoded::drop);
  return pc_key(static_cast<KeyId>(static_cast<int>(KeyId::f1) + (final - 'A')), 0);
}

DecodeResult alt_key(const KeyDecoder& d, std::uint8_t byte) {
  if (byte == '\t') return extended(pc_key::alt_tab);
  if (byte == '\r') return extended(pc_key::alt_enter);
  if (byte == d.erase || byte == 0x7F || byte == 0x08) return extended(pc_key::alt_backspace);
  const std::uint8_t code = byte < 0x80 ? alt_scan_codes[byte] : 0;
  return code == 0 ? result(Decoded::drop) : extended(code);
}

}  // namespace easter::decoding
