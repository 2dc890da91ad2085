// Standard input and standard output as byte streams, when they are not the console.
#pragma once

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

// Standard output gathered within one call and handed to write(2) at once. A failing
// write is dropped and the program goes on, as a redirected output's failures are
// ignored; but it is noted, so that the end can tell the output was lost. A reader that is
// gone (EPIPE) ends the program as it ends a Unix filter: the terminal restored, then
// SIGPIPE's default action. The buffer only grows: a call's bytes after the first few
// calls cost no allocation.
struct OutputStream {
  int fd = 1;
  std::unique_ptr<char[]> bytes;
  std::size_t length = 0;  // bytes gathered, not yet written
  std::size_t room = 0;    // the size of `bytes`
  bool lost = false;       // a write failed: some of the output never arrived
};

// Makes room in `out` for `bytes` behind those gathered, and appends them.
void output_append_growing(OutputStream& out, std::string_view bytes);
// Hands the gathered bytes to write(2).
void output_write(OutputStream& out);

// The length is counted before the copy, so that nothing is left to do after it and the
// path saves no registers.
inline void output_append(OutputStream& out, std::string_view bytes) {
  const std::size_t n = bytes.size();
  if (n > out.room - out.length) return output_append_growing(out, bytes);
  char* to = out.bytes.get() + out.length;
  out.length += n;
  if (n != 0) std::memcpy(to, bytes.data(), n);
}

inline void output_flush(OutputStream& out) {
  if (out.length != 0) output_write(out);
}

// Writes all of `bytes` to `fd`, retrying on EINTR and short writes, giving up on any other
// failure (a full disk, a closed pipe: SIGPIPE is ignored). 0, or the failure's errno (EIO
// for a write that took nothing).
int write_all(int fd, std::string_view bytes);

}  // namespace easter
