// The key decoder's parts, shared by its three files: the state machine that takes the
// bytes one at a time (decoder.cpp), what a finished key sequence means as a PC key
// (key_sequences.cpp, over the data of key_tables.h), and which finished sequences are the
// terminal's answers (answers.cpp). Private to the keyboard.
#pragma once

#include <cstddef>
#include <cstdint>

#include "keyboard/decoder.h"
#include "keyboard/key_tables.h"

namespace easter::decoding {

inline DecodeResult result(Decoded what) { return {what, {}, false, 0, 0}; }
inline DecodeResult character(std::uint8_t code) {
  return {Decoded::key, {KeyKind::character, code}, false, 0, 0};
}
inline DecodeResult extended(std::uint8_t code) {
  return {Decoded::key, {KeyKind::extended, code}, false, 0, 0};
}

inline bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }

// The CSI's parameters, as the bytes between ESC [ and the final byte hold them. kitty's
// sub-parameters after a colon are left out but one: the event type after the modifiers.
struct CsiParams {
  unsigned values[4] = {0, 0, 0, 0};
  std::size_t count = 0;  // "" has none, "1;5" two
  bool private_or_intermediate = false;
  bool subparameters = false;  // a colon came
  unsigned event = 1;          // "1;5:3": 3, a release; 1 a press, 2 a repeat
};

// kitty's event types.
inline constexpr unsigned event_release = 3;

// --- key_sequences.cpp: the keys -------------------------------------------------------
// The PC code of `key` with `modifiers` (key_tables' bits); a key the PC has no code for
// is dropped.
DecodeResult pc_key(key_tables::KeyId key, unsigned modifiers);
// xterm's modifier parameter: m - 1 is the bit mask; 0 or 1 means none.
unsigned modifier_bits(unsigned m);
// CSI with the parameters `p` and the final byte `final`, as a key.
DecodeResult csi_key(const KeyDecoder& d, const CsiParams& p, std::uint8_t final);
// A key by its code and its modifier parameter: kitty's CSI code ; m u, and xterm's
// modifyOtherKeys, CSI 27 ; m ; code ~. `alt`: a second ESC came before.
DecodeResult coded_key(unsigned code, unsigned m, bool alt);
// SS3 with the decoder's digits and the final byte `final`, as a key.
DecodeResult ss3_key(const KeyDecoder& d, std::uint8_t final);
// The Linux console's ESC [ [ A .. E: F1 .. F5.
DecodeResult linux_fkey(std::uint8_t final);
// ESC followed by a byte that does not start a sequence: Alt with that key.
DecodeResult alt_key(const KeyDecoder& d, std::uint8_t byte);

// --- answers.cpp: the terminal's answers -----------------------------------------------
// DECRPM, CSI ? mode ; setting $ y.
bool is_mode_report(const KeyDecoder& d, std::uint8_t final, const CsiParams& p);
DecodeResult mode_report(const CsiParams& p);
// CSI r ; c R: a cursor position report, on row 1 also Shift/Ctrl/Alt-F3.
DecodeResult cursor_report(const CsiParams& p);
// CSI n with the decoder's parameter bytes: CSI 0 n is the status report.
DecodeResult status_report(const KeyDecoder& d);
// A CSI with a private marker or an intermediate byte: kitty's flags (CSI ? flags u),
// XTQMODKEYS's answer (CSI > resource ; value m), or dropped (DECRPM without the ?, a
// device attributes answer, a mouse report ...).
DecodeResult private_answer(const KeyDecoder& d, std::uint8_t final, const CsiParams& p);
// The device control string the decoder holds, ended by its ST: DECRQSS's answer for the
// cursor style, XTVERSION's, or dropped.
DecodeResult device_string(const KeyDecoder& d);

}  // namespace easter::decoding
