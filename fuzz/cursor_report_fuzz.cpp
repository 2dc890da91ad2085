// The start-up wait for the round's two cursor position reports on arbitrary answers: the
// bytes arrive through a socket, with junk, typed keys and reports anywhere, the second
// report present or missing. Whatever arrives:
//  - the wait ends: by the second report, by the terminal hanging up, or by its deadline;
//  - the wait reads up to the second report's last byte and not one byte further, or,
//    without one, all there is;
//  - the reports the wait saw are the first two of the bytes, in 1..255 (a parameter 0 or
//    left out means 1); those two are owed whenever they come and are never keys, and a
//    report after them is the key it spells, if any;
//  - every key press the bytes spell stays queued, in order, the bytes read after the wait
//    included: the queue is what the decoder alone makes of all the bytes, less those two
//    reports, an LF read in the wait before any answer taken as Enter (it was typed under
//    the shell's settings); and,
//    where the bytes hold no other escape sequence, the letters typed come out as typed.
// Input: a first byte of flags (bit 0: the terminal stays silent after the last byte, so
// the wait runs into its deadline, else it hangs up; bit 1: UTF-8; bit 2: Backspace is ^H),
// then chunks, each a length byte (a zero length is skipped) and that many bytes: the bytes
// sent, in order (the keyboard reads a byte at a time, so where a chunk ends is no matter).
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "keyboard/keyboard.h"

namespace {

using namespace easter;

using Read = std::vector<unsigned char>;

// 64 chunks of at most 255 bytes fit the socket's send buffer, so no write blocks.
constexpr std::size_t max_chunks = 64;

Read bytes_of(const std::uint8_t* data, std::size_t size) {
  Read bytes;
  std::size_t i = 1;
  for (std::size_t chunks = 0; i < size && chunks < max_chunks; ++chunks) {
    const std::size_t length = data[i++];
    const std::size_t end = i + length < size ? i + length : size;
    bytes.insert(bytes.end(), data + i, data + end);
    i = end;
  }
  return bytes;
}

// One thing the decoder alone made of the bytes: a key press, or a report, and the byte
// that finished it.
struct Event {
  bool report = false;
  DecodeResult result;
  std::size_t at = 0;
  bool before_answers = true;  // no answer of the terminal at all came before it
};

struct Model {
  std::vector<Event> events;
  std::size_t round_end = SIZE_MAX;  // just past the second report
};

Model decode_alone(const Read& bytes, std::uint8_t erase, bool utf8) {
  Model m;
  KeyDecoder decoder = make_key_decoder(erase, utf8);
  int reports = 0;
  bool answered = false;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    DecodeResult result;
    do {
      result = decoder_feed(decoder, bytes[at]);
      if (result.what == Decoded::key) m.events.push_back({false, result, at, !answered});
      if (result.what == Decoded::cursor_report) {
        m.events.push_back({true, result, at, !answered});
        if (++reports == 2) m.round_end = at + 1;
      }
      answered = answered || is_answer(result.what);
    } while (result.again);
  }
  return m;
}

// What is left in the socket after the wait, taken as later reads would take it; how many
// bytes that was.
std::size_t read_rest(Keyboard& keyboard) {
  std::size_t count = 0;
  unsigned char buffer[256];
  for (;;) {
    const ssize_t n = ::recv(keyboard.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0) return count;
    keyboard_take_bytes(keyboard, buffer, static_cast<std::size_t>(n));
    count += static_cast<std::size_t>(n);
  }
}

void check(const Model& m, const Keyboard& keyboard, std::size_t bytes_in_wait) {
  // The first two reports are the round's, owed whenever they come: never keys. Those in
  // the wait are its reports, a parameter 0 or left out taken as 1.
  std::vector<const Event*> owed;
  for (const Event& e : m.events) {
    if (e.report && owed.size() < 2) owed.push_back(&e);
  }
  int seen = 0;
  for (const Event* e : owed) seen += e->at < bytes_in_wait ? 1 : 0;
  if (keyboard.round.seen != seen) std::abort();
  const auto at_least_1 = [](std::uint8_t n) { return n < 1 ? std::uint8_t{1} : n; };
  const auto same = [&](const CursorReport& r, const Event* e) {
    return r.row == at_least_1(e->result.row) && r.column == at_least_1(e->result.column);
  };
  if (seen >= 1 && !same(keyboard.round.first, owed[0])) std::abort();
  if (seen >= 1 && !same(keyboard.round.last, owed[static_cast<std::size_t>(seen - 1)])) {
    std::abort();
  }
  std::vector<KeyPress> expected;
  for (const Event& e : m.events) {
    const bool is_owed = std::find(owed.begin(), owed.end(), &e) != owed.end();
    if (is_owed || (e.report && !e.result.is_key)) continue;
    KeyPress key = e.result.key;
    // Typed ahead under the shell's settings, before any answer: an LF there is Enter.
    const bool typed_ahead = e.before_answers && e.at < bytes_in_wait;
    if (typed_ahead && key.kind == KeyKind::character && key.code == '\n') key.code = '\r';
    expected.push_back(key);
  }
  if (!std::equal(expected.begin(), expected.end(), keyboard.keys.begin(), keyboard.keys.end())) {
    std::abort();
  }
}

// The same without the decoder, where the bytes are simple enough to tell by eye: when the
// only escape sequences are CSI digits-and-semicolons R or n and every byte is ASCII, the
// letters queued as characters are the letters sent outside those sequences, in order.
void check_letters(const Read& bytes, const Keyboard& keyboard) {
  const auto letter = [](unsigned c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  std::vector<std::uint8_t> sent;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] >= 0x80) return;
    if (bytes[i] != 0x1B) {
      if (letter(bytes[i])) sent.push_back(bytes[i]);
      continue;
    }
    if (++i == bytes.size() || bytes[i] != '[') return;
    while (++i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) {
    }
    if (i == bytes.size() || (bytes[i] != 'R' && bytes[i] != 'n')) return;
  }
  std::vector<std::uint8_t> queued;
  for (const KeyPress& key : keyboard.keys) {
    if (key.kind == KeyKind::character && letter(key.code)) queued.push_back(key.code);
  }
  if (queued != sent) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool silent = (data[0] & 1) != 0;
  const bool utf8 = (data[0] & 2) != 0;
  const std::uint8_t erase = (data[0] & 4) != 0 ? 8 : 127;
  const Read bytes = bytes_of(data, size);

  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  if (!bytes.empty() &&
      ::send(fds[1], bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    std::abort();  // the send buffer is meant to hold every byte
  }
  if (!silent) {
    ::close(fds[1]);
    fds[1] = -1;
  }

  Keyboard keyboard = make_keyboard(fds[0], erase, utf8);
  // Silent: a deadline short enough to keep the fuzzer fast. Hanging up: one long enough
  // that the wait must end by the second report or the end of the bytes, never by the
  // clock.
  keyboard_await_round(keyboard, silent ? 1 : 10000);
  const RoundReports round = keyboard.round;
  const std::size_t left = read_rest(keyboard);
  const std::size_t bytes_in_wait = bytes.size() - left;

  const Model m = decode_alone(bytes, erase, utf8);
  const bool ended_by_round = m.round_end != SIZE_MAX;
  if (silent) {
    // Up to the second report at most; a deadline of 1 ms may end it before.
    if (bytes_in_wait > (ended_by_round ? m.round_end : bytes.size())) std::abort();
  } else {
    // Up to the second report and no further; without one, everything (all was there).
    if (bytes_in_wait != (ended_by_round ? m.round_end : bytes.size())) std::abort();
    if (!ended_by_round && !keyboard.ended) std::abort();  // hung up: the end was seen
  }
  keyboard.round = round;
  check(m, keyboard, bytes_in_wait);
  check_letters(bytes, keyboard);

  ::close(fds[0]);
  if (fds[1] >= 0) ::close(fds[1]);
  return 0;
}
