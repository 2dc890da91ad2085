// Every escape sequence the program sends, named once (ECMA-48 and DEC names, as xterm's
// ctlseqs.txt has them). CSI is ESC [, DCS ESC P, ST ESC \; h is the screen's height.
//
// sequence             name          when sent                          its inverse, at every end
// -------------------- ------------- ---------------------------------- -----------------------
// The start's questions, in one write, as what the terminal is allows (terminal/start.cpp):
// CSI 6 n              DSR 6         the cursor's cell, first and last  (a question)
//                                    at start, twice after a resize or
//                                    a continue: the last ends the wait
// CSI ? n $ p          DECRQM        modes 7, 25, 1036; 1 and 66 where  (a question)
//                                    keypad transmit mode sets them;
//                                    not to zutty
// DCS $ q SP q ST      DECRQSS       the cursor style, the region; to   (a question)
// DCS $ q r ST                       the xterm kind and kitty
// CSI > q              XTVERSION     the terminal's name, to the same   (a question)
// CSI c                DA1           its attributes, to the xterm kind  (a question)
//                                    (pterm's VT102 tells it)
// CSI ? u              kitty query   the keyboard flags, to the same    (a question)
// CSI ? 4 m            XTQMODKEYS    modifyOtherKeys, not to kitty      (a question)
// spaces               -             over what the terminal printed of  -
//                                    the questions, where the two
//                                    reports differ
// The run's settings, at start and again after a continue:
// CSI ? 7 l            DECAWM off    always: the console wraps itself   CSI ? 7 h or l as
//                                                                       answered, else h
// CSI ? 1036 h         metaSendsEsc  unless answered "not recognized"   CSI ? 1036 h or l as
//                                                                       answered, else l
// the entry's smkx     keypad mode   where standard input is the        DECCKM CSI ? 1 h/l and
//                                    terminal and the entry has it;     DECKPAM ESC = / DECKPNM
//                                    DECCKM alone where it sets         ESC > as answered, each
//                                    DECKPAM too, but for st            where set, else rmkx
// CSI > 1 u            kitty push    where the terminal answered the    CSI < u
//                                    flags query
// CSI > 4 ; 2 m        XTMODKEYS     modifyOtherKeys (xterm, tmux)      CSI > 4 ; level m as
//                                                                       answered, else CSI > 4 m
// CSI 1 ; h-1 r        DECSTBM       the text area; again after a       the region DECRQSS told,
//                                    resize; CSI r while the whole      else CSI r, then a CUP
//                                    screen scrolls                     where the output left
//                                                                       the cursor
// The output, in one write an update:
// CSI r ; c H          CUP           a move (CSI r H for column 1)      -
// CR, BS, LF           -             a move within a row; CR LF to the  -
//                                    next; LF at the region's bottom
//                                    scrolls it
// CSI n C              CUF           forward within a row               -
// CSI n A, CSI n B     CUU, CUD      to the last column of another row  -
//                                    after a glyph in the last column
// CSI K, CSI J         EL 0, ED 0    the rest of a row, of the screen,  -
//                                    to be blank
// CSI n @, CSI n P     ICH, DCH      an insert, a delete, where the     -
//                                    terminal has them
// ESC 7, ESC 8         DECSC, DECRC  the cursor back to a cell the      -
//                                    update passed
// BEL                  -             the bell                           -
// The cursor:
// CSI ? 25 l, h        DECTCEM       hidden through an update that      CSI ? 25 h or l as
//                                    moves it or changes its shape      answered, else h
// CSI 4 SP q, 2 SP q   DECSCUSR      underline (overwrite), block       CSI Ps SP q as DECRQSS
//                                    (insert)                           answered, else 0 SP q
// CSI ? 2 c, ? 4 c     Linux cursor  the same, on the Linux console     CSI ? 0 c
// The function-key line: while it is shown, every end clears the last row, CSI h ; 1 H and
// EL 2, CSI 2 K. A DECRQM mode answered "not recognized" (0) counts as no answer.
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
constexpr std::string_view da1 = "\x1b[c";             // DA1: the primary device attributes
// DECRQSS for DECSCUSR, request the cursor style; the answer is DCS Ps $ r style SP q ST.
constexpr std::string_view decrqss_cursor_style = "\x1bP$q q\x1b\\";
// DECRQSS for DECSTBM, request the scroll region; the answer is DCS Ps $ r top ; bottom r ST.
constexpr std::string_view decrqss_region = "\x1bP$qr\x1b\\";
// Erases a stray print of the questions: spaces over it (every terminal has them).
constexpr char wipe_blank = ' ';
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

// The decimal digits of n into `to` from `at`; where they end.
inline std::size_t put_number(char* to, std::size_t at, unsigned n) {
  char digits[10];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (count > 0) to[at++] = digits[--count];
  return at;
}

// CSI a ; b final: the two-parameter controls, appended where they go (in one append: the
// screen keeps one, the region's inverse, up to date with nearly every key), or built.
inline void append_csi_pair(std::string& out, unsigned a, unsigned b, char final_byte) {
  char control[2 + 10 + 1 + 10 + 1] = {'\x1b', '['};
  std::size_t at = put_number(control, 2, a);
  control[at++] = ';';
  at = put_number(control, at, b);
  control[at++] = final_byte;
  out.append(control, at);
}
inline std::string csi_pair(unsigned a, unsigned b, char final_byte) {
  std::string s;
  append_csi_pair(s, a, b, final_byte);
  return s;
}

}  // namespace detail

// The controls with parameters, built where they are sent (inline: the screen builds one
// for nearly every move of an update).

// CUP, cursor position: CSI row ; column H; appended where it goes, or built.
inline void append_cup(std::string& out, unsigned row, unsigned column) {
  detail::append_csi_pair(out, row, column, 'H');
}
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

// CSI n final, n left out where it is 1 (its default): CUF CSI n C, CUU CSI n A and CUD
// CSI n B, which stop at the margins, and ICH CSI n @ and DCH CSI n P.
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

// XTMODKEYS for modifyOtherKeys at `level`: CSI > 4 ; level m.
inline std::string csi_modify_other_keys(unsigned level) {
  std::string s = "\x1b[>4;";
  detail::append_number(s, level);
  s += "m";
  return s;
}

// DECSCUSR with a style DECRQSS gave: CSI style SP q.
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
