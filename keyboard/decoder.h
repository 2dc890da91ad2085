// The key decoder: turns the bytes a terminal sends for its keys into the key presses of
// the PC keyboard (the legacy sequences, kitty's keyboard protocol and xterm's
// modifyOtherKeys), tells the terminal's answers to the start's questions (the cursor
// position, the modes, the cursor style, the keyboard protocols, the terminal's version)
// from keys wherever they come, and drops every control string whole. A push parser: the
// caller feeds it one byte at a time and tells it how much time went by without a byte; it
// never reads and never waits, so the tests of its timing need no sleeps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/key_press.h"

namespace easter {

// A lone ESC is the Esc key once this long has passed without a further byte; a sequence
// left incomplete that long is dropped.
inline constexpr int esc_timeout_ms = 50;
// While the terminal owes an answer, a lone ESC waits up to this long for the rest: a link
// may cut an answer after its ESC (KeyDecoder.escape_hold_ms).
inline constexpr int answer_split_ms = 1000;
// The longest escape sequence kept; a longer one is skipped up to its final byte.
inline constexpr std::size_t max_sequence_length = 32;
// The most of a control string kept (its answer is read from these); the rest of a longer
// one is skipped up to its end, however long, and nothing of it is counted.
inline constexpr std::size_t max_string_kept = 80;
// The most of the terminal's name and version (XTVERSION's answer) kept.
inline constexpr std::size_t max_version_length = 64;

enum class Decoded : std::uint8_t {
  need_more,          // nothing yet: feed more bytes, or let time pass
  key,                // `key` holds a key press
  drop,               // an unknown or ignored sequence, or a control string, was swallowed
  cursor_report,      // CSI row ; column R; the same bytes may also spell a key (is_key)
  report_end,         // CSI 0 n, the terminal's "ready" answer sent after the cursor report
  mode_report,        // CSI ? mode ; setting $ y (DECRPM), the answer to a DECRQM
  style_report,       // DCS Ps $ r setting SP q ST, the answer to DECRQSS for the cursor style
  region_report,      // DCS Ps $ r top ; bottom r ST, the answer to DECRQSS for the scroll region
  keyboard_flags,     // CSI ? flags u: kitty's keyboard protocol, the flags in force (setting)
  modify_keys,        // CSI > resource ; value m: XTQMODKEYS's answer (mode, setting, valued)
  version_report,     // DCS > | text ST: XTVERSION's answer, the terminal's name and version
  attributes_report,  // CSI ? attributes c: DA1's answer (setting: the first; valued: alone)
};

// Every kind of the terminal's answers: never a key, wherever it comes.
constexpr bool is_answer(Decoded what) {
  return what != Decoded::need_more && what != Decoded::key && what != Decoded::drop;
}

// The terminal's name and version as it answered, cut to max_version_length.
struct VersionText {
  std::array<char, max_version_length> bytes{};
  std::uint8_t length = 0;
  friend bool operator==(const VersionText&, const VersionText&) = default;
};
inline std::string_view text_of(const VersionText& v) { return {v.bytes.data(), v.length}; }

struct DecodeResult {
  Decoded what = Decoded::need_more;
  KeyPress key;
  bool is_key = false;       // cursor_report: `key` is what the bytes mean as a key (Shift-F3 ...)
  std::uint8_t row = 0;      // cursor_report; region_report: the region's top row
  std::uint8_t column = 0;   // cursor_report; region_report: the region's bottom row
  std::uint16_t mode = 0;    // mode_report: the mode's number; modify_keys: the resource's
  std::uint8_t setting = 0;  // mode_report: DECRPM's Pm; style_report: DECSCUSR's parameter;
                             // keyboard_flags: the flags; modify_keys: the value
  // The byte fed did not belong to what came before it (ESC P then a byte that does not
  // start a control string: Alt-P, then that byte): feed it once more.
  bool again = false;
  bool valued = false;    // modify_keys: a value came (CSI > 4 m, the initial level, has none);
                          // attributes_report: one attribute alone
  VersionText version{};  // version_report
  friend bool operator==(const DecodeResult&, const DecodeResult&) = default;
};

// The control strings, each begun by ESC and its introducer and ended by ST (ESC \), the
// operating system command also by BEL. None is ever a key.
enum class ControlString : std::uint8_t {
  dcs,  // ESC P, device control string: the answers to DECRQSS and XTVERSION
  osc,  // ESC ], operating system command: a title or colour report
  apc,  // ESC _, application program command
  pm,   // ESC ^, privacy message
  sos,  // ESC X, start of string
};

enum class DecoderState : std::uint8_t {
  ground,         // nothing pending
  escape,         // ESC
  alt_escape,     // ESC ESC: Alt-Esc, or the Alt prefix of a sequence (rxvt's ESC ESC [ A)
  csi,            // ESC [ parameters and intermediates
  ss3,            // ESC O and digits
  linux_fkey,     // ESC [ [ (the Linux console's F1-F5)
  utf8,           // inside a multi-byte UTF-8 character
  mark,           // \377 of the input marking (PARMRK)
  mark_zero,      // \377 \0
  skipping,       // an overlong sequence, discarded up to its final byte
  string,         // a control string (`string_kind`), kept up to max_string_kept
  string_escape,  // ESC inside a control string: ST when a backslash follows
  mouse,          // CSI M and the three bytes of an X10 mouse report, never asked for
};

struct KeyDecoder {
  std::uint8_t erase = 127;  // the terminal's Backspace byte (termios VERASE)
  bool utf8 = true;          // typed characters arrive as UTF-8
  // xterm's modifyOtherKeys is at level 2: a Ctrl or Alt key with a character arrives as
  // CSI 27 ; m ; code ~, Ctrl-H too, while Ctrl-Backspace stays the byte 08. So ESC and a
  // character is Esc and then the character, never Alt with it, and 08 where it is not
  // the terminal's Backspace is Ctrl-Backspace.
  bool modify_other_keys = false;
  // pterm with its cursor keys in application mode sends an arrow alone as SS3 and with
  // Ctrl as CSI with no parameter: CSI C and CSI D are Ctrl-Right and Ctrl-Left.
  bool ctrl_arrows_by_csi = false;
  // zutty in application keypad mode sends the keypad's editing keys (Num Lock off) as the
  // application keypad's digits, SS3 p .. y and SS3 n, and the digits themselves with Num
  // Lock on: those codes are the editing keys.
  bool keypad_edits = false;
  DecoderState state = DecoderState::ground;
  // A sequence's bytes after ESC [ / ESC O, or a control string's after its introducer.
  std::array<std::uint8_t, max_string_kept> bytes{};
  std::uint8_t length = 0;
  bool alt = false;  // the sequence came behind a second ESC: Alt is held
  ControlString string_kind = ControlString::dcs;
  bool string_cut = false;  // the control string ran past what is kept
  // The control string held a control byte or an ESC that is not its ST: it is no answer,
  // and it is dropped whole once its ST comes.
  bool string_broken = false;
  char32_t code_point = 0;  // a UTF-8 character so far
  std::uint8_t continuation_left = 0;
  std::uint8_t continuation_total = 0;
  int quiet_ms = 0;  // time since the last byte
  // How long a lone ESC waits before it is the Esc key; below esc_timeout_ms: that long.
  // The keyboard sets answer_split_ms while the terminal owes an answer.
  int escape_hold_ms = 0;
};

KeyDecoder make_key_decoder(std::uint8_t erase, bool utf8);

// One more byte from the terminal; when the result says `again`, the same byte once more.
DecodeResult decoder_feed(KeyDecoder& decoder, std::uint8_t byte);
// `ms` more milliseconds went by without a byte: a lone ESC becomes the Esc key, an
// incomplete sequence is dropped, once esc_timeout_ms have passed since the last byte.
DecodeResult decoder_elapsed(KeyDecoder& decoder, int ms);
// Something fed is not decoded yet.
bool decoder_pending(const KeyDecoder& decoder);
// Milliseconds until decoder_elapsed would settle what is pending; 0 when nothing is.
int decoder_time_left(const KeyDecoder& decoder);
// A lone ESC is pending, nothing after it yet.
bool decoder_escape_alone(const KeyDecoder& decoder);
// The lone ESC pending as the Esc key now, however short the time since.
DecodeResult decoder_escape_key(KeyDecoder& decoder);
// Whatever is pending is forgotten; the settings stay.
void decoder_forget(KeyDecoder& decoder);

}  // namespace easter
