// What a finished key sequence is as a PC key: the sequences of xterm, VTE, tmux, rxvt and
// the Linux console, parsed by the decoder and looked up here in key_tables.h.
#include <iterator>

#include "keyboard/decoder_parts.h"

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

}  // namespace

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
  // CSI 1 ; m X, or the older form with the modifier as the only parameter, CSI m X.
  const unsigned m = p.count >= 2 ? p.values[1] : p.values[0];
  return letter_key(std::begin(csi_letters), std::end(csi_letters), final, modifier_bits(m) | alt);
}

DecodeResult ss3_key(const KeyDecoder& d, std::uint8_t final) {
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
