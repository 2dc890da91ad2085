#include "terminal/streams.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "keyboard/breaks.h"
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

// A pipe or a socket is never sought.
InputStream open_input_stream(int fd) {
  InputStream in;
  in.fd = fd;
  struct stat found {};
  const bool known = fstat(fd, &found) == 0;
  const bool pipe = known && (S_ISFIFO(found.st_mode) || S_ISSOCK(found.st_mode));
  in.tells_waits = pipe || (known && S_ISREG(found.st_mode));
  in.seekable = !pipe && lseek(fd, 0, SEEK_CUR) != static_cast<off_t>(-1);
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

namespace {

constexpr std::size_t first_room = 4096;

}  // namespace

void output_append_growing(OutputStream& out, std::string_view bytes) {
  if (bytes.empty()) return;
  if (out.gathers && out.length != 0 && bytes.size() < out.room) {
    output_write(out);
    return output_append(out, bytes);
  }
  std::size_t room = out.room == 0 ? first_room : 2 * out.room;
  while (room - out.length <= bytes.size()) room *= 2;
  auto grown = std::make_unique_for_overwrite<char[]>(room);
  if (out.length > 0) std::memcpy(grown.get(), out.bytes.get(), out.length);
  out.bytes = std::move(grown);
  out.room = room;
  output_append(out, bytes);
}

// A failure drops the rest and is noted; a reader that is gone ends the program as SIGPIPE
// would have. A signal let in at the end may end the program there, its bytes written.
void output_write(OutputStream& out) {
  const int failure = write_all(out.fd, std::string_view(out.bytes.get(), out.length));
  out.length = 0;
  if (failure == EPIPE) tty::end_as_killed_by(SIGPIPE);
  if (failure != 0) out.lost = true;
  if (out.holding) {
    out.holding = false;
    sigprocmask(SIG_UNBLOCK, &out.held_off, nullptr);
  }
}

// Only the signals not blocked already are blocked, and so let in at the write; the ones
// whose handlers only post are never held here, as they end and stop nothing.
void output_hold_signals(OutputStream& out) {
  sigset_t hold = tty::held_signals();
  const sigset_t posting = posting_signals();
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&posting, sig) == 1) sigdelset(&hold, sig);
  }
  sigset_t before;
  if (sigprocmask(SIG_BLOCK, &hold, &before) != 0) return;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&before, sig) == 1) sigdelset(&hold, sig);
  }
  out.held_off = hold;
  out.holding = true;
  out.input_taken = 0;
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
