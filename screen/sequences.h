// Every escape sequence the program sends, named once (ECMA-48 and DEC names, as xterm's
// ctlseqs.txt has them; CSI = ESC [, DCS = ESC P, ST = ESC \), and where each is sent:
//
//   the start's questions, in one write: DSR 6 CSI 6 n (the cursor position), then as the
//     terminal's type and the variables its host sets allow (terminal/start.cpp): DECRQM
//     CSI ? 7 $ p, CSI ? 25 $ p, CSI ? 1036 $ p (autowrap, the cursor shown, Alt sending
//     ESC; CSI ? 1 $ p and CSI ? 66 $ p too where keypad transmit mode sets them); DECRQSS
//     for the cursor style DCS $ q SP q ST and the scroll region DCS $ q r ST; where the
//     keys come from the terminal kitty's CSI ? u, XTVERSION CSI > q and XTQMODKEYS
//     CSI ? 4 m (not to kitty); then DSR 6 again, whose answer ends the wait; where the
//     two reports differ, spaces over what the terminal printed of the questions;
//   a resize's and a continue's question: DSR 6 twice;
//   the run's settings: DECAWM off CSI ? 7 l; CSI ? 1036 h (unless the terminal answered
//     that it does not know it); the terminal's smkx; kitty's flags pushed CSI > 1 u, or
//     modifyOtherKeys CSI > 4 ; 2 m (xterm, tmux); DECSTBM
//     CSI 1 ; h-1 r; all again after a continue, DECSTBM again after a resize;
//   the output: CUP CSI row ; column H (CSI row H for column 1); CR; BS; CUF CSI n C;
//     CUB CSI n D (CSI C, CSI D for 1); EL CSI K; ED CSI J; LF at the region's bottom; the
//     glyphs; BEL; where the terminal has them, ICH CSI n @ and DCH CSI n P (CSI @, CSI P
//     for 1); DECSC ESC 7 and DECRC ESC 8 around the cells an update sends past the
//     cursor's cell;
//   the cursor: DECTCEM CSI ? 25 l and CSI ? 25 h; DECSCUSR CSI 4 SP q (underline) and
//     CSI 2 SP q (block), on the Linux console CSI ? 2 c and CSI ? 4 c;
//   every end, newest change first: the last row cleared, CUP CSI h ; 1 H and EL
//     CSI 2 K; the cursor style as DECRQSS answered it, CSI Ps SP q, else CSI 0 SP q
//     (on the Linux console CSI ? 0 c); the cursor shown or hidden as DECRQM answered,
//     else CSI ? 25 h; DECSTBM as DECRQSS answered, CSI top ; bottom r, else CSI r, and a CUP
//     where the output left the cursor; kitty's
//     flags popped CSI < u, or modifyOtherKeys as XTQMODKEYS answered, CSI > 4 ; level m,
//     else CSI > 4 m; keypad
//     transmit mode's two modes as answered, else the terminal's rmkx; CSI ? 1036 h or l
//     as answered, else l, none where it was not recognized; autowrap CSI ? 7 h or l as
//     answered, else h. Another mode answered "not recognized" (0) counts as no answer.
#pragma once

#include <string>
#include <string_view>

#include "runtime/key_press.h"

namespace easter::sequence {

constexpr std::string_view decstbm_reset = "\x1b[r";        // margins back to the whole screen
constexpr std::string_view decawm_off = "\x1b[?7l";         // no autowrap at the right margin
constexpr std::string_view decawm_on = "\x1b[?7h";          // autowrap, the terminal's default
constexpr std::string_view meta_sends_esc = "\x1b[?1036h";  // xterm: Alt sends an ESC prefix
constexpr std::string_view meta_default = "\x1b[?1036l";    // xterm's default again
// Keypad transmit mode's parts, for its exact inverse (the terminal's smkx sets it).
constexpr std::string_view decckm_set = "\x1b[?1h";          // DECCKM: cursor keys send SS3
constexpr std::string_view decckm_reset = "\x1b[?1l";        // DECCKM: cursor keys send CSI
constexpr std::string_view deckpam = "\x1b=";                // DECKPAM: application keypad
constexpr std::string_view deckpnm = "\x1b>";                // DECKPNM: numeric keypad
constexpr std::string_view dectcem_hide = "\x1b[?25l";       // hide the cursor
constexpr std::string_view dectcem_show = "\x1b[?25h";       // show the cursor
constexpr std::string_view decscusr_default = "\x1b[0 q";    // the user's own cursor shape
constexpr std::string_view decscusr_block = "\x1b[2 q";      // steady block
constexpr std::string_view decscusr_underline = "\x1b[4 q";  // steady underline
// The Linux console ignores DECSCUSR and has CSI ? n c: 0 default, 2 underline, 4 lower half.
constexpr std::string_view linux_cursor_default = "\x1b[?0c";
constexpr std::string_view linux_cursor_underline = "\x1b[?2c";
constexpr std::string_view linux_cursor_half = "\x1b[?4c";
constexpr std::string_view el_whole_line = "\x1b[2K";  // EL 2: erase the whole line
constexpr std::string_view el_to_end = "\x1b[K";       // EL 0: erase to the end of the line
constexpr std::string_view ed_to_end = "\x1b[J";       // ED 0: erase to the end of the screen
constexpr std::string_view decsc = "\x1b\x37";         // DECSC, ESC 7: save the cursor
constexpr std::string_view decrc = "\x1b\x38";         // DECRC, ESC 8: back to the cursor saved
constexpr std::string_view dsr_cursor = "\x1b[6n";     // DSR 6: report the cursor position
// DECRQSS for DECSCUSR, request the cursor style; the answer is DCS Ps $ r style SP q ST.
constexpr std::string_view decrqss_cursor_style = "\x1bP$q q\x1b\\";
// DECRQSS for DECSTBM, request the scroll region; the answer is DCS Ps $ r top ; bottom r ST.
constexpr std::string_view decrqss_region = "\x1bP$qr\x1b\\";
// Erases a stray print of the questions: spaces over it (every terminal has them).
constexpr char blank_cell = ' ';
// kitty's keyboard protocol: the flags in force asked (answer CSI ? flags u); flags 1,
// "disambiguate", pushed on its stack; the entry popped.
constexpr std::string_view kitty_keyboard_query = "\x1b[?u";
constexpr std::string_view kitty_keyboard_push = "\x1b[>1u";
constexpr std::string_view kitty_keyboard_pop = "\x1b[<u";
// XTVERSION, the terminal's name and version (answer DCS > | text ST).
constexpr std::string_view xtversion = "\x1b[>q";
// xterm's modifyOtherKeys: its level asked (XTQMODKEYS, answer CSI > 4 ; level m), set to
// 2 (every key with a modifier as CSI 27 ; m ; code ~), and put back to the default.
constexpr std::string_view modify_other_keys_query = "\x1b[?4m";
constexpr std::string_view modify_other_keys_on = "\x1b[>4;2m";
constexpr std::string_view modify_other_keys_default = "\x1b[>4m";
constexpr char line_feed = '\n';        // at the bottom margin: scrolls the region
constexpr char carriage_return = '\r';  // to column 1
constexpr char backspace = '\b';        // one column left, never past column 1

namespace detail {

inline void append_number(std::string& out, unsigned n) {
  if (n >= 10) append_number(out, n / 10);
  out.push_back(static_cast<char>('0' + n % 10));
}

// The decimal digits of n.
inline std::size_t digits(unsigned n) {
  std::size_t count = 1;
  for (; n >= 10; n /= 10) ++count;
  return count;
}

// CSI a ; b final: the two-parameter controls.
inline std::string csi_pair(unsigned a, unsigned b, char final_byte) {
  std::string s = "\x1b[";
  append_number(s, a);
  s.push_back(';');
  append_number(s, b);
  s.push_back(final_byte);
  return s;
}

}  // namespace detail

// The controls with parameters, built where they are sent (inline: the screen builds one
// for nearly every move of an update).

// CUP, cursor position: CSI row ; column H.
inline std::string cup(unsigned row, unsigned column) { return detail::csi_pair(row, column, 'H'); }

// CUP with the column left out where it is 1 (its default): CSI row H.
inline std::string column_one_cup(unsigned row, unsigned column) {
  if (column != 1) return cup(row, column);
  std::string s = "\x1b[";
  detail::append_number(s, row);
  s.push_back('H');
  return s;
}

// How long column_one_cup(row, column) is, without building it: a move is chosen by the
// length of each way. CSI row H, or CSI row ; column H.
inline std::size_t column_one_cup_size(unsigned row, unsigned column) {
  return 3 + detail::digits(row) + (column != 1 ? 1 + detail::digits(column) : 0);
}

// CSI n final, n left out where it is 1 (its default): CUF CSI n C and CUB CSI n D, which
// stop at the margins.
inline std::string csi_count(unsigned n, char final_byte) {
  std::string s = "\x1b[";
  if (n != 1) detail::append_number(s, n);
  s.push_back(final_byte);
  return s;
}

// How long csi_count(n, final) is, without building it.
inline std::size_t csi_count_size(unsigned n) { return 3 + (n != 1 ? detail::digits(n) : 0); }

// DECSTBM, set top and bottom margins: CSI top ; bottom r. It homes the cursor, so a CUP
// always follows.
inline std::string decstbm(unsigned top, unsigned bottom) {
  return detail::csi_pair(top, bottom, 'r');
}

// DECRQM, request a private mode: CSI ? mode $ p; the answer is DECRPM,
// CSI ? mode ; setting $ y.
inline std::string decrqm(unsigned mode) {
  std::string s = "\x1b[?";
  detail::append_number(s, mode);
  s += "$p";
  return s;
}

// DECSCUSR with a style DECRQSS gave: CSI style SP q.
// XTMODKEYS for modifyOtherKeys at `level`: CSI > 4 ; level m.
inline std::string csi_modify_other_keys(unsigned level) {
  std::string s = "\x1b[>4;";
  detail::append_number(s, level);
  s += "m";
  return s;
}

inline std::string decscusr(unsigned style) {
  std::string s = "\x1b[";
  detail::append_number(s, style);
  s += " q";
  return s;
}
// The longest DECSCUSR the answers can make.
constexpr std::string_view decscusr_longest = "\x1b[255 q";

// The sequence that shows the cursor in `shape`: DECSCUSR, or the Linux console's own.
inline std::string_view cursor_shape(bool linux_console, CursorShape shape) {
  if (linux_console) {
    if (shape == CursorShape::underline) return linux_cursor_underline;
    return shape == CursorShape::block ? linux_cursor_half : linux_cursor_default;
  }
  if (shape == CursorShape::underline) return decscusr_underline;
  return shape == CursorShape::block ? decscusr_block : decscusr_default;
}

}  // namespace easter::sequence
