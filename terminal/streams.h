// Standard input and standard output as byte streams, when they are not the console.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/key_press.h"

namespace easter {

// Standard input read ahead in blocks where it can be given back (a file: the unread
// rest is sought back at the end, so the next reader of the same file gets it), and one
// byte at a time where it cannot (a pipe: nothing is taken that the program does not use).
struct InputStream {
  int fd = 0;
  bool seekable = false;
  bool at_end = false;
  std::array<char, 4096> buffer{};
  std::size_t next = 0;  // first byte of `buffer` not yet consumed
  std::size_t end = 0;   // bytes held in `buffer`
  // A terminal in canonical mode: a read hands over at most one line, so the whole line
  // is taken at once.
  bool whole_lines = false;
  // The stream cannot be asked for a byte without waiting (a terminal, an older kernel).
  bool no_ready_reads = false;
  // The program can tell whether its next read may wait: a regular file never waits, and a
  // pipe or a socket is asked with a read that cannot (input_read_ready_byte). A terminal
  // or another device cannot be told.
  bool tells_waits = false;
};

// Descriptors 0, 1 and 2 open, /dev/null on any that is closed, before anything else is
// opened: a program started with one closed would get its next file there (/dev/tty as
// standard input). A closed standard input then reads as empty; true when standard output
// was closed, so that all the output is lost.
bool open_standard_descriptors();

InputStream open_input_stream(int fd);
// input_read_byte's read(2), once nothing read ahead is left.
KeyRead input_read_more(InputStream& in);
// The next byte as a key press of kind character, the end of the input, or a failed read.
inline KeyRead input_read_byte(InputStream& in) {
  if (in.next == in.end) return input_read_more(in);
  const auto code = static_cast<std::uint8_t>(in.buffer[in.next++]);
  return {KeyStatus::key, {KeyKind::character, code}, 0};
}
// A pipe's next byte, only if it is there now: one system call that never waits
// (preadv2 with RWF_NOWAIT), taking the byte as input_read_byte would, or the input's end.
// False when there is no byte yet, or the stream cannot be asked so; then nothing was read.
bool input_read_ready_byte(InputStream& in, KeyRead& read);
// Seeks the input back to the first byte the program did not consume.
void input_give_back(InputStream& in);

// Standard output gathered and handed to write(2) at once. Each flush of the console writes
// it, unless the stream `gathers`: then the bytes wait while the program's next read cannot
// (the input is a regular file, or a pipe that holds a byte now), and go out before any
// read that may wait, when 4 KB are gathered, when 4 KB of input were taken meanwhile, and
// at every end. A reader of the output thus finds, whenever the program waits, every byte
// written before the wait, in order, as if each had gone out at once; only the number of
// writes changes.
//
// While bytes are held (`holding`), the signals that stop or end the program are blocked,
// so that a stop, or an end by a signal, comes only once they are written: each write lets
// those signals in again.
//
// A failing write is dropped and the program goes on, as a redirected output's failures are
// ignored; but it is noted, so that the end can tell the output was lost. A reader that is
// gone (EPIPE) ends the program as it ends a Unix filter: the terminal restored, then
// SIGPIPE's default action. The buffer only grows: after the first few calls, the output
// costs no allocation.
struct OutputStream {
  int fd = 1;
  std::unique_ptr<char[]> bytes;
  std::size_t length = 0;       // bytes gathered
  std::size_t room = 0;         // the size of `bytes`
  bool gathers = false;         // the console's flush holds the bytes (output_hold)
  bool holding = false;         // bytes are held, the signals in `held_off` blocked
  bool lost = false;            // a write failed: some of the output never arrived
  sigset_t held_off{};          // the signals the hold blocked, to be let in at the write
  std::size_t input_taken = 0;  // bytes of input read since the hold began
};

// Makes room in `out` for `bytes` behind those gathered, and appends them: a stream that
// gathers writes its full buffer first; the buffer grows only for a text longer than it.
void output_append_growing(OutputStream& out, std::string_view bytes);
// Hands the gathered bytes to write(2), then lets in the signals a hold blocked.
void output_write(OutputStream& out);
// output_hold's blocking of the signals.
void output_hold_signals(OutputStream& out);

// A text that would fill the room exactly takes the slow way too: so an empty one never
// reaches memcpy before there is a buffer.
inline void output_append(OutputStream& out, std::string_view bytes) {
  if (bytes.size() >= out.room - out.length) return output_append_growing(out, bytes);
  std::memcpy(out.bytes.get() + out.length, bytes.data(), bytes.size());
  out.length += bytes.size();
}

inline void output_flush(OutputStream& out) {
  if (out.length != 0) output_write(out);
}

// The console's flush on a stream that gathers: the bytes stay, and from now until they
// are written the signals that stop or end the program wait (all but SIGINT, SIGWINCH and
// SIGCONT, whose handlers only take note, and SIGTTOU and SIGTTIN, never blocked).
inline void output_hold(OutputStream& out) {
  if (!out.holding && out.length != 0) output_hold_signals(out);
}

// `count` bytes of input read while the bytes may be held: after 4 KB they are written, so
// that a long run of input that writes nothing keeps no signal waiting long.
inline constexpr std::size_t input_held_at_most = 4096;
inline void output_note_input(OutputStream& out, std::size_t count) {
  if (!out.holding) return;
  out.input_taken += count;
  if (out.input_taken >= input_held_at_most) output_write(out);
}

// Writes all of `bytes` to `fd`, retrying on EINTR and short writes, giving up on any other
// failure (a full disk, a closed pipe: SIGPIPE is ignored). 0, or the failure's errno (EIO
// for a write that took nothing).
int write_all(int fd, std::string_view bytes);

}  // namespace easter
