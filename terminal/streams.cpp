#include "terminal/streams.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "terminal/signals.h"

namespace easter {

// open(2) takes the lowest free number: the first closed one, all below it being open.
// One poll(2) tells the closed ones (POLLNVAL) without waiting.
bool open_standard_descriptors() {
  pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  if (poll(standard, 3, 0) < 0) return false;
  for (int fd = 0; fd <= 2; ++fd) {
    if ((standard[fd].revents & POLLNVAL) == 0) continue;
    const int null = open("/dev/null", O_RDWR);
    if (null < 0) break;  // nothing to stand in: the program goes on as before
    if (null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
  return (standard[1].revents & POLLNVAL) != 0;
}

InputStream open_input_stream(int fd) {
  InputStream in;
  in.fd = fd;
  in.seekable = lseek(fd, 0, SEEK_CUR) != static_cast<off_t>(-1);
  return in;
}

namespace {

// What a read of `got` bytes into the buffer brought: its first byte, the end, a failure.
KeyRead take_read(InputStream& in, ssize_t got) {
  if (got < 0) return {KeyStatus::device_error, {}, errno};
  if (got == 0) {
    in.at_end = true;
    return {KeyStatus::end_of_input, {}, 0};
  }
  in.next = 0;
  in.end = static_cast<std::size_t>(got);
  return input_read_byte(in);  // the first of them
}

}  // namespace

KeyRead input_read_more(InputStream& in) {
  if (in.at_end) return {KeyStatus::end_of_input, {}, 0};
  const std::size_t want = in.seekable || in.whole_lines ? in.buffer.size() : 1;
  ssize_t got;
  do {
    got = read(in.fd, in.buffer.data(), want);
  } while (got < 0 && errno == EINTR);
  return take_read(in, got);
}

// A pipe that is empty answers EAGAIN. Any other refusal (EOPNOTSUPP from a terminal,
// EINVAL or ENOSYS from a kernel without the flag) holds for the stream: it is not asked
// again, and input_read_byte reports what a real failure is.
bool input_read_ready_byte(InputStream& in, KeyRead& read) {
#ifdef RWF_NOWAIT
  if (in.next != in.end || in.at_end || in.seekable || in.whole_lines || in.no_ready_reads) {
    return false;
  }
  iovec one{in.buffer.data(), 1};
  ssize_t got;
  do {
    got = preadv2(in.fd, &one, 1, -1, RWF_NOWAIT);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK) in.no_ready_reads = true;
    return false;
  }
  read = take_read(in, got);
  return true;
#else
  (void)in;
  (void)read;
  return false;
#endif
}

void input_give_back(InputStream& in) {
  if (!in.seekable || in.next == in.end) return;
  lseek(in.fd, -static_cast<off_t>(in.end - in.next), SEEK_CUR);
  in.next = in.end;
}

// At least doubled, from 4 KB.
void output_append_growing(OutputStream& out, std::string_view bytes) {
  std::size_t room = out.room == 0 ? 4096 : 2 * out.room;
  while (room - out.length < bytes.size()) room *= 2;
  auto grown = std::make_unique_for_overwrite<char[]>(room);
  if (out.length > 0) std::memcpy(grown.get(), out.bytes.get(), out.length);
  out.bytes = std::move(grown);
  out.room = room;
  std::memcpy(out.bytes.get() + out.length, bytes.data(), bytes.size());
  out.length += bytes.size();
}

namespace {

// What a write(2) left: the rest after a short write, all of it after EINTR. A failure
// drops it and is noted; a reader that is gone ends the program as SIGPIPE would have.
[[gnu::noinline]] void write_rest(OutputStream& out, std::string_view bytes, ssize_t wrote) {
  int failure = wrote == 0 ? EIO : 0;
  if (wrote > 0) {
    failure = write_all(out.fd, bytes.substr(static_cast<std::size_t>(wrote)));
  } else if (wrote < 0) {
    failure = errno == EINTR ? write_all(out.fd, bytes) : errno;
  }
  if (failure == EPIPE) tty::end_as_killed_by(SIGPIPE);
  if (failure != 0) out.lost = true;
}

}  // namespace

// One write(2) takes it all but for a short write, EINTR or a failure, which are left to
// write_rest: this path then needs no registers saved.
void output_write(OutputStream& out) {
  const std::size_t length = out.length;
  out.length = 0;
  const ssize_t wrote = ::write(out.fd, out.bytes.get(), length);
  if (wrote != static_cast<ssize_t>(length)) {
    write_rest(out, std::string_view(out.bytes.get(), length), wrote);
  }
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return errno;
    if (wrote == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return 0;
}

}  // namespace easter
