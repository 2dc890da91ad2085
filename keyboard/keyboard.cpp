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

// A key typed ahead under the shell's settings, as the PC keyboard would have sent it.
KeyPress as_typed(const Keyboard& k, KeyPress key) {
  if (k.typed_ahead && key.kind == KeyKind::character && key.code == '\n') key.code = '\r';
  return key;
}

// Reports are owed no longer once late_answer_ms passed since the last request: a terminal
// that never answers is not waited for for ever. A lone ESC is held while any are owed.
void settle_owed(Keyboard& k) {
  if (k.reports_owed > 0 && !k.awaiting && milliseconds_since(k.asked_at) > late_answer_ms) {
    k.reports_owed = 0;
  }
  k.decoder.escape_hold_ms = k.reports_owed > 0 ? answer_split_ms : 0;
}

// A cursor position report while one is owed: the round's, where the wait is for it and
// the earlier rounds' owed reports came already (the terminal answers in order), else a
// late one, dropped.
void take_report(Keyboard& k, const DecodeResult& r) {
  const bool this_round = k.awaiting && k.round_left > 0 && k.reports_owed <= k.round_left;
  --k.reports_owed;
  if (!this_round) return;
  --k.round_left;
  // A parameter left out or 0 means 1, the default of both (ECMA-48, CPR); a terminal
  // that counts from 0 gets one added.
  const int add = k.zero_based_reports ? 1 : 0;
  const auto place = [add](std::uint8_t n) {
    const int v = n + add;
    return static_cast<std::uint8_t>(v < 1 ? 1 : v > 255 ? 255 : v);
  };
  const CursorReport report{place(r.row), place(r.column)};
  if (k.round.seen == 0) {
    k.round.first = report;
    k.round.first_at = k.keys.size();
    k.round.first_is_key = r.is_key;
    k.round.first_key = r.key;
  }
  k.round.last = report;
  ++k.round.seen;
}

void take(Keyboard& k, const DecodeResult& r) {
  // The terminal answers the start's questions in order, after what was typed before them.
  if (is_answer(r.what)) k.typed_ahead = false;
  switch (r.what) {
    case Decoded::key:
      k.keys.push_back(as_typed(k, r.key));
      break;
    case Decoded::cursor_report:
      if (k.reports_owed > 0) {
        take_report(k, r);
      } else if (r.is_key) {
        k.keys.push_back(r.key);  // unasked for: Shift-F3 and its kin, or a stray report
      }
      break;
    case Decoded::mode_report:
    case Decoded::style_report:
    case Decoded::region_report:
    case Decoded::keyboard_flags:
    case Decoded::modify_keys:
    case Decoded::version_report:
    case Decoded::attributes_report:
      // Answers to the round's questions; one outside its wait answers nothing still
      // awaited (a late one, on a slow link), and is dropped all the same.
      if (k.awaiting) note_answer(k.modes, r);
      break;
    case Decoded::report_end:
    case Decoded::need_more:
    case Decoded::drop:
      break;
  }
}

// What the decoder answers for one byte, taken, the byte fed again where it asks.
void feed(Keyboard& k, unsigned char byte);

// The bytes after a held ESC made no answer: the Esc key, then those bytes as typed.
void replay_tail(Keyboard& k) {
  k.tail_open = false;
  decoder_forget(k.decoder);
  take(k, {Decoded::key, {KeyKind::character, 27}, false, 0, 0});
  for (std::size_t i = 0; i < k.tail_length; ++i) feed(k, k.tail[i]);
  k.tail_length = 0;
}

void feed(Keyboard& k, unsigned char byte) {
  if (k.tail_open) {
    if (k.tail_length == k.tail.size()) {
      k.tail_open = false;  // longer than any key typed: no keys in it
    } else {
      k.tail[k.tail_length++] = byte;
    }
  }
  DecodeResult r;
  do {
    r = decoder_feed(k.decoder, byte);
    if (k.tail_open && r.what != Decoded::need_more) {
      if (!is_answer(r.what)) {
        replay_tail(k);
        return;
      }
      k.tail_open = false;
      k.tail_length = 0;
    }
    take(k, r);
  } while (r.again);
}

// The lone-Esc timeout, counted from the last byte.
void settle_timeout(Keyboard& k) {
  settle_owed(k);
  if (!decoder_pending(k.decoder)) return;
  const int quiet = milliseconds_since(k.last_byte);
  if (quiet > k.decoder.quiet_ms) {
    const DecodeResult r = decoder_elapsed(k.decoder, quiet - k.decoder.quiet_ms);
    if (k.tail_open && r.what != Decoded::need_more) {
      replay_tail(k);  // an answer's beginning that never ended: typed after all
      return;
    }
    take(k, r);
  }
}

// Milliseconds until what the decoder holds is settled, at least 1 (a wait of 0 would
// spin while the time is not yet up to the millisecond).
int time_left(const Keyboard& k) {
  const int left =
      decoder_time_left(k.decoder) - (milliseconds_since(k.last_byte) - k.decoder.quiet_ms);
  return left < 1 ? 1 : left;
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

// The bytes taken complete what the read is for: the round's answers up to its second
// cursor report while they are awaited, else a key press.
bool read_enough(const Keyboard& k) {
  if (k.awaiting) return k.round_left == 0;
  return !k.keys.empty() && !decoder_pending(k.decoder);
}

// What one key press needs (or the round's answers, up to its last), a byte a read(2), so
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
  // A lone ESC held past its time, because an answer was owed: `[` or `P` after it may be
  // the rest of an answer cut after its ESC, and is read as one; any other byte shows it
  // was the Esc key, and is taken anew.
  if (count > 0 && decoder_escape_alone(k.decoder) &&
      milliseconds_since(k.last_byte) >= esc_timeout_ms) {
    if (bytes[0] == '[' || bytes[0] == 'P') {
      k.tail_open = true;
      k.tail_length = 0;
    } else {
      take(k, decoder_escape_key(k.decoder));
    }
  }
  k.last_byte = Clock::now();
  for (std::size_t i = 0; i < count; ++i) feed(k, bytes[i]);
}

bool keyboard_key_waiting(Keyboard& k) {
  if (k.keys.empty()) fill_now(k);
  return !k.keys.empty() || k.ended;
}

bool keyboard_wait(Keyboard& k) {
  while (k.keys.empty() && !k.ended) {
    settle_timeout(k);
    if (!k.keys.empty()) return true;
    const int timeout = decoder_pending(k.decoder) ? time_left(k) : -1;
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
  k.tail_open = false;
  k.tail_length = 0;
  decoder_forget(k.decoder);  // its settings stay
}

void keyboard_forget_held(Keyboard& k) { k.held = 0; }

namespace {

// Reads until the round's reports have come, or the deadline; a lone ESC typed meanwhile
// is the Esc key as soon as its time is up.
void read_round(Keyboard& k, int deadline_ms) {
  const Clock::time_point start = Clock::now();
  while (k.round_left > 0 && !k.ended) {
    settle_timeout(k);
    const int left = deadline_ms - milliseconds_since(start);
    if (left <= 0) break;
    const int pending = decoder_pending(k.decoder) ? time_left(k) : left;
    fill(k, pending < left ? pending : left);
  }
  k.awaiting = false;
  settle_timeout(k);
}

}  // namespace

void keyboard_await_round(Keyboard& k, int deadline_ms) {
  k.reports_owed += 2;
  k.asked_at = Clock::now();
  k.awaiting = true;
  k.round_left = 2;
  k.round = {};
  read_round(k, deadline_ms);
  k.round_left = 0;
  k.typed_ahead = false;  // whatever comes from now on is typed in raw mode
}

void keyboard_release_first_report(Keyboard& k) {
  if (k.round.seen == 0 || !k.round.first_is_key) return;
  const std::size_t at = k.round.first_at < k.keys.size() ? k.round.first_at : k.keys.size();
  k.keys.insert(k.keys.begin() + static_cast<std::ptrdiff_t>(at), k.round.first_key);
  k.round.first_is_key = false;
}

}  // namespace easter
