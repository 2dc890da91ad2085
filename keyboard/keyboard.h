// The keyboard: a queue of key presses filled from the terminal through the key decoder.
// Nothing here spins: waits block in wait_with_breaks (keyboard/breaks.h) on the terminal,
// which a break, a resize or a continue ends at once, with the lone-Esc timeout as the only
// deadline. The terminal is read a byte at a time, and only as far as the key press wanted
// (or the start's answers) goes: what was typed beyond it stays in the terminal, for the
// shell once the program ends.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "keyboard/answers.h"
#include "keyboard/decoder.h"
#include "runtime/key_press.h"

namespace easter {

// How long after its question the terminal is taken to owe an answer still: on a slow link
// the answers may come long after the wait for them ended (a round trip of 3 s where each
// way takes 1.5 s), and until then what has an answer's form is that answer.
inline constexpr int late_answer_ms = 5000;

// A cursor position report, 1-based (a terminal that counts from 0 is put right).
struct CursorReport {
  std::uint8_t row = 0;
  std::uint8_t column = 0;
  friend bool operator==(const CursorReport&, const CursorReport&) = default;
};

// The cursor reports of the last round awaited, in the order they came.
struct RoundReports {
  int seen = 0;  // 0, 1 or 2
  CursorReport first;
  CursorReport last;
  // Where in the key queue the first one's key goes, should it turn out to be a key
  // typed (Shift-F3 is CSI 1 ; 2 R): `first_key` where it has that form.
  std::size_t first_at = 0;
  bool first_is_key = false;
  KeyPress first_key;
};

struct Keyboard {
  int fd = -1;  // the terminal; -1: only the interrupt signal delivers key presses
  KeyDecoder decoder;
  std::deque<KeyPress> keys;
  std::chrono::steady_clock::time_point last_byte{};  // for the lone-Esc timeout
  bool ended = false;  // end of file or a read error: the terminal hung up
  int error_number = 0;
  // The cursor position requests written and not answered yet, and when the last went
  // out: until they are answered (or late_answer_ms pass), a CSI r ; c R is their answer,
  // whenever it comes, and a lone ESC waits answer_split_ms for the rest of an answer.
  int reports_owed = 0;
  std::chrono::steady_clock::time_point asked_at{};
  // The terminal counts its rows and columns from 0 (dvtm).
  bool zero_based_reports = false;
  // While a round's answers are awaited: its reports still to come, and those come.
  bool awaiting = false;
  int round_left = 0;
  RoundReports round;
  // What the terminal answered about its modes, cursor style and region during the waits
  // for a round, each answer over what an earlier one said (the start sets it first).
  ModesFound modes;
  // Until the start's answers arrive, the bytes read were typed ahead under the shell's
  // settings, where ICRNL made Enter an LF: an LF then is Enter.
  bool typed_ahead = true;
  // A lone ESC held past esc_timeout_ms, then `[` or `P`: the bytes since, which are an
  // answer cut after its ESC, or else the Esc key and the keys typed after it.
  bool tail_open = false;
  std::array<unsigned char, 128> tail{};
  std::size_t tail_length = 0;
  // The bytes the terminal holds still, as FIONREAD last told less those read since: while
  // there are any, the next one is read without a look first (a paste costs one read(2) a
  // byte). Forgotten where another reader may have taken them (after a stop).
  int held = 0;
};

Keyboard make_keyboard(int fd, std::uint8_t erase, bool utf8);

// Takes the next key press if the terminal holds its bytes by now, without waiting, and
// answers whether a key press waits. A lone ESC counts once its 50 ms have passed; this
// never waits for them.
bool keyboard_key_waiting(Keyboard& keyboard);
// Blocks until a key press waits or the terminal has ended (true), or until a signal
// interrupts the wait (false): the caller does the signal's work, then waits again.
bool keyboard_wait(Keyboard& keyboard);
// The oldest key press, without waiting; end_of_input once the queue is empty (after a wait
// that answered true, only when the terminal has hung up).
KeyRead keyboard_take(Keyboard& keyboard);
// Everything typed so far is forgotten, all the terminal holds and a sequence half read
// included.
void keyboard_discard(Keyboard& keyboard);
// After a stop the shell may have read from the terminal: what it holds is asked again.
void keyboard_forget_held(Keyboard& keyboard);

// The bytes of one read from the terminal, decoded into the queue; while a cursor report
// is awaited, a report is set aside as below. What every read does with what it brought.
void keyboard_take_bytes(Keyboard& keyboard, const unsigned char* bytes, std::size_t count);

// After a round was written whose first and last questions are cursor position requests
// (CSI 6 n, twice: nothing between them at a resize, the start's questions at start):
// reads until the round's two reports have come, and no further, or until `deadline_ms`.
// The reports go to `round`; the answers meanwhile about the modes, the cursor style and
// the region are noted in `modes`; every other byte is a key press and stays queued, in order. An
// answer is never a key, in the wait or outside it: one that comes after the wait (a slow
// link) is dropped, and a report is taken as one while any is owed.
void keyboard_await_round(Keyboard& keyboard, int deadline_ms);
// The round's first report was a key typed before the answers after all (the two reports
// are too far apart to be one answer's): its key, where it has one, goes where it came.
void keyboard_release_first_report(Keyboard& keyboard);

}  // namespace easter
