// The keyboard: a queue of key presses filled from the terminal through the key decoder.
// Nothing here spins: waits block in wait_with_breaks (keyboard/breaks.h) on the terminal,
// which a break, a resize or a continue ends at once, with the lone-Esc timeout as the only
// deadline. The terminal is read a byte at a time, and only as far as the key press wanted
// (or the start's answers) goes: what was typed beyond it stays in the terminal, for the
// shell once the program ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "keyboard/answers.h"
#include "keyboard/decoder.h"
#include "runtime/key_press.h"

namespace easter {

struct Keyboard {
  int fd = -1;  // the terminal; -1: only the interrupt signal delivers key presses
  KeyDecoder decoder;
  std::deque<KeyPress> keys;
  std::chrono::steady_clock::time_point last_byte{};  // for the lone-Esc timeout
  bool ended = false;  // end of file or a read error: the terminal hung up
  int error_number = 0;
  // While a cursor position report is awaited: the last report so far, and where in the
  // queue its key goes should it turn out to be a key (Shift-F3 is CSI 1 ; 2 R).
  bool awaiting_report = false;
  bool cursor_asked = false;  // the wait is for a cursor report too, not only the answers
  bool report_seen = false;
  bool report_end_seen = false;
  DecodeResult report;
  std::size_t report_at = 0;
  // What the terminal answered about its modes and cursor style before the sentinel of
  // the last wait for a report.
  ModesFound modes;
  // Until the start's cursor report (or its sentinel) arrives, the bytes read were typed
  // ahead under the shell's settings, where ICRNL made Enter an LF: an LF then is Enter.
  bool typed_ahead = true;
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

// After the request (CSI 6 n, CSI 5 n) was written: reads up to the CSI 0 n that follows
// the report, and no further, or until `deadline_ms`. The report is the last CSI r ; c R
// before it; the answers about the modes and the cursor style before it go to `modes`;
// every other byte meanwhile is a key press and stays queued, in order, and what follows
// the CSI 0 n (a report too) is read later as keys. An answer is never a key, in the wait
// or outside it. False when no report came; else `row` and `column` are 1..255.
// A terminal that answers the status request with a cursor report of its own (Emacs's
// term) sends the same report twice: the second one ends the wait as the CSI 0 n would.
bool keyboard_cursor_report(Keyboard& keyboard, int deadline_ms, std::uint8_t& row,
                            std::uint8_t& column);
// After further questions and a status request (CSI 5 n) alone: reads the answers up to the
// CSI 0 n, or until `deadline_ms`, adding them to `modes`; every other byte meanwhile, a
// CSI r ; c R included, is a key press and stays queued, in order.
void keyboard_await_answers(Keyboard& keyboard, int deadline_ms);

}  // namespace easter
