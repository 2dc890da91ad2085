// The key queue and the waits on the terminal.
#include "keyboard/keyboard.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "keyboard/breaks.h"

namespace easter {

namespace {

using Clock = std::chrono::steady_clock;

int milliseconds_since(Clock::time_point then) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - then).count();
  return ms > 1000000 ? 1000000 : static_cast<int>(ms);
}

// A report seen earlier while awaiting one was a key after all: it goes where it came.
void release_report_key(Keyboard& k) {
  if (k.report_seen && k.report.is_key) {
    k.keys.insert(k.keys.begin() + static_cast<std::ptrdiff_t>(k.report_at), k.report.key);
  }
  k.report_seen = false;
}

// A key typed ahead under the shell's settings, as the PC keyboard would have sent it.
KeyPress as_typed(const Keyboard& k, KeyPress key) {
  if (k.typed_ahead && key.kind == KeyKind::character && key.code == '\n') key.code = '\r';
  return key;
}

void take(Keyboard& k, const DecodeResult& r) {
  // The terminal answers the start's questions in order, after what was typed before them.
  if (is_answer(r.what)) k.typed_ahead = false;
  switch (r.what) {
    case Decoded::key:
      k.keys.push_back(as_typed(k, r.key));
      break;
    case Decoded::cursor_report:
      // Only a report before the sentinel answers the request: one after it, even in the
      // same read, was typed (Shift-F3 is CSI 1 ; 2 R).
      if (k.awaiting_report && k.cursor_asked && !k.report_end_seen && k.report_seen &&
          r.row == k.report.row && r.column == k.report.column) {
        k.report_end_seen = true;  // the status request answered with a cursor report
      } else if (k.awaiting_report && k.cursor_asked && !k.report_end_seen) {
        release_report_key(k);
        k.report = r;
        k.report_seen = true;
        k.report_at = k.keys.size();
      } else if (r.is_key) {
        k.keys.push_back(r.key);  // unasked for: Shift-F3 and its kin, or a stray report
      }
      break;
    case Decoded::report_end:
    case Decoded::attributes_report:  // the last question's answer, from a terminal
      if (k.awaiting_report) k.report_end_seen = true;  // that answers no status request
      break;
    case Decoded::mode_report:
    case Decoded::style_report:
    case Decoded::keyboard_flags:
    case Decoded::modify_keys:
    case Decoded::version_report:
      // Answers to the questions asked with the request; one outside it answers nothing
      // asked (a late one, on a slow link), and is dropped all the same.
      if (k.awaiting_report && !k.report_end_seen) note_answer(k.modes, r);
      break;
    case Decoded::need_more:
    case Decoded::drop:
      break;
  }
}

// The lone-Esc timeout, counted from the last byte.
void settle_timeout(Keyboard& k) {
  if (!decoder_pending(k.decoder)) return;
  const int quiet = milliseconds_since(k.last_byte);
  const int already = esc_timeout_ms - decoder_time_left(k.decoder);
  if (quiet > already) take(k, decoder_elapsed(k.decoder, quiet - already));
}

void queue_breaks(Keyboard& k) {
  for (int n = take_breaks(); n > 0; --n) k.keys.push_back({KeyKind::break_key, 0});
}

// One read(2) of at most `most` bytes (up to 256) from the terminal, taken; false when
// none came (EINTR, EAGAIN), or at its end or a failed read.
bool read_bytes(Keyboard& k, std::size_t most) {
  unsigned char buffer[256];
  const ssize_t n = ::read(k.fd, buffer, most < sizeof buffer ? most : sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  if (n <= 0) {
    k.ended = true;  // end of file, or EIO: the terminal hung up
    k.error_number = n < 0 ? errno : 0;
    return false;
  }
  k.held = k.held > n ? k.held - static_cast<int>(n) : 0;
  keyboard_take_bytes(k, buffer, static_cast<std::size_t>(n));
  return true;
}

// How many bytes the terminal holds, where that is not known already; false when it cannot
// tell.
bool ask_held(Keyboard& k) {
  if (k.held > 0) return true;
  if (::ioctl(k.fd, FIONREAD, &k.held) == 0) return true;
  k.held = 0;
  return false;
}

// The bytes taken complete what the read is for: the answers up to the sentinel while a
// cursor report is awaited, else a key press.
bool read_enough(const Keyboard& k) {
  if (k.awaiting_report) return k.report_end_seen;
  return !k.keys.empty() && !decoder_pending(k.decoder);
}

// What one key press needs (or the answers, up to their sentinel), a byte a read(2), so
// that nothing past it is taken: on the PC the keys left in the keyboard's buffer reach the
// next program, and here the bytes left in the terminal reach the shell. The terminal was
// found readable; how many more bytes it holds is asked only where one is not enough.
bool read_one_key(Keyboard& k) {
  if (!read_bytes(k, 1)) return false;
  while (!read_enough(k) && ask_held(k) && k.held > 0) {
    if (!read_bytes(k, 1)) break;
  }
  return true;
}

enum class Filled : std::uint8_t { nothing, bytes, interrupted };
enum class Reading : std::uint8_t { one_key, everything };

// Waits up to `timeout_ms` (-1: for ever) for the terminal or a break and takes what
// came; a signal ends the wait early. A wait that cannot be made at all ends the terminal
// as a failed read would, rather than being tried again at once.
Filled fill(Keyboard& k, int timeout_ms, Reading reading = Reading::one_key) {
  pollfd fds[1];
  nfds_t count = 0;
  const bool terminal = k.fd >= 0 && !k.ended;
  if (terminal) fds[count++] = {k.fd, POLLIN, 0};
  const int ready = wait_with_breaks(fds, count, timeout_ms);
  const int wait_errno = errno;
  queue_breaks(k);
  if (ready < 0 && wait_errno == EINTR) return Filled::interrupted;
  if (ready < 0 && terminal) {
    k.ended = true;
    k.error_number = wait_errno;
    return Filled::nothing;
  }
  if (ready <= 0 || !terminal || (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
    return Filled::nothing;
  }
  // Everything there is to be discarded: a block at a time.
  const bool took = reading == Reading::one_key ? read_one_key(k) : read_bytes(k, 256);
  return took ? Filled::bytes : Filled::nothing;
}

// A look without waiting: the bytes the terminal holds are asked once and counted down as
// they are read, so that the keys of a paste cost a read(2) each and nothing more. Where
// the terminal cannot tell, a poll looks.
Filled look(Keyboard& k) {
  if (k.fd < 0 || k.ended || !ask_held(k)) return fill(k, 0);
  queue_breaks(k);
  if (k.held == 0) return Filled::nothing;
  return read_one_key(k) ? Filled::bytes : Filled::nothing;
}

// Without waiting, the next key press if its bytes are there (a bounded number of reads of
// sequences that are dropped: more of them are taken on the next call).
void fill_now(Keyboard& k) {
  for (int reads = 0; reads < 64 && k.keys.empty() && look(k) == Filled::bytes; ++reads) {
  }
  settle_timeout(k);
}

}  // namespace

Keyboard make_keyboard(int fd, std::uint8_t erase, bool utf8) {
  Keyboard k;
  k.fd = fd;
  k.decoder = make_key_decoder(erase, utf8);
  return k;
}

void keyboard_take_bytes(Keyboard& k, const unsigned char* bytes, std::size_t count) {
  k.last_byte = Clock::now();
  for (std::size_t i = 0; i < count; ++i) {
    DecodeResult r;
    do {
      r = decoder_feed(k.decoder, bytes[i]);
      take(k, r);
    } while (r.again);
  }
}

bool keyboard_key_waiting(Keyboard& k) {
  if (k.keys.empty()) fill_now(k);
  return !k.keys.empty() || k.ended;
}

bool keyboard_wait(Keyboard& k) {
  while (k.keys.empty() && !k.ended) {
    settle_timeout(k);
    if (!k.keys.empty()) return true;
    const int timeout = decoder_pending(k.decoder) ? decoder_time_left(k.decoder) : -1;
    if (fill(k, timeout) == Filled::interrupted && k.keys.empty()) return false;
  }
  return true;
}

KeyRead keyboard_take(Keyboard& k) {
  if (k.keys.empty()) return {KeyStatus::end_of_input, {}, k.error_number};
  const KeyPress key = k.keys.front();
  k.keys.pop_front();
  return {KeyStatus::key, key, 0};
}

void keyboard_discard(Keyboard& k) {
  for (int reads = 0; reads < 64 && fill(k, 0, Reading::everything) == Filled::bytes; ++reads) {
  }
  settle_timeout(k);
  k.keys.clear();
  k.held = 0;
  const bool modify_other_keys = k.decoder.modify_other_keys;
  k.decoder = make_key_decoder(k.decoder.erase, k.decoder.utf8);
  k.decoder.modify_other_keys = modify_other_keys;
}

void keyboard_forget_held(Keyboard& k) { k.held = 0; }

namespace {

// Reads until the sentinel has come, or the deadline.
void read_answers(Keyboard& k, int deadline_ms) {
  k.awaiting_report = true;
  k.report_end_seen = false;
  const Clock::time_point start = Clock::now();
  while (!k.report_end_seen && !k.ended) {
    const int left = deadline_ms - milliseconds_since(start);
    if (left <= 0) break;
    fill(k, left);
  }
  k.awaiting_report = false;
  k.cursor_asked = false;
}

}  // namespace

void keyboard_await_answers(Keyboard& k, int deadline_ms) { read_answers(k, deadline_ms); }

bool keyboard_cursor_report(Keyboard& k, int deadline_ms, std::uint8_t& row, std::uint8_t& column) {
  k.report_seen = false;
  k.cursor_asked = true;
  k.modes = {};
  read_answers(k, deadline_ms);
  k.typed_ahead = false;  // whatever comes from now on is typed in raw mode
  if (!k.report_seen) return false;
  // A parameter left out or 0 means 1, the default of both (ECMA-48, CPR).
  row = k.report.row < 1 ? 1 : k.report.row;
  column = k.report.column < 1 ? 1 : k.report.column;
  k.report_seen = false;
  return true;
}

}  // namespace easter
