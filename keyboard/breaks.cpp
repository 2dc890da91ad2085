// The breaks, counted, and the waits that wake for them.
#include "keyboard/breaks.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/select.h>
#include <unistd.h>

#include <atomic>

namespace easter {

namespace {

// The breaks posted and not yet taken. A lock-free atomic is async-signal-safe.
std::atomic<int> posted{0};
static_assert(std::atomic<int>::is_always_lock_free);
// Set with every break or wake-up posted, so that the count and the pipe are looked at
// only when one came: the key reader asks before every byte, and a read(2) each time would
// double a redirected session's system calls.
volatile sig_atomic_t wake_flag = 0;
int pipe_read = -1;
int pipe_write = -1;
// The blocking reader's description and its status flags without O_NONBLOCK; whether a
// handler has turned it non-blocking since it was last armed.
volatile sig_atomic_t reader_fd = -1;
volatile sig_atomic_t reader_flags = 0;
volatile sig_atomic_t reader_woken = 0;

// The wake flag comes first: the reader, having armed, looks at it before it reads, so a
// handler that runs before the look is seen there, and one that runs after it has made the
// read return. fcntl(2) is async-signal-safe.
void wake_reader() noexcept {
  wake_flag = 1;
  const int fd = reader_fd;
  if (fd < 0) return;
  reader_woken = 1;
  (void)::fcntl(fd, F_SETFL, reader_flags | O_NONBLOCK);
}

// The wait without the self-pipe, or where poll(2) refuses the descriptors (RLIMIT_NOFILE
// below their count): pselect(2), which neither needs a descriptor nor counts against the
// limit, with the signals that post held off up to the wait and let in only during it.
int wait_letting_breaks_in(pollfd* fds, nfds_t count, int timeout_ms) {
  sigset_t interrupt;
  sigset_t before;
  sigemptyset(&interrupt);
  for (const int sig : {SIGINT, SIGWINCH, SIGCONT, SIGTSTP}) sigaddset(&interrupt, sig);
  sigprocmask(SIG_BLOCK, &interrupt, &before);
  fd_set readable;
  FD_ZERO(&readable);
  int top = -1;
  for (nfds_t i = 0; i < count; ++i) {
    fds[i].revents = 0;
    if (fds[i].fd < 0 || fds[i].fd >= FD_SETSIZE) continue;
    FD_SET(fds[i].fd, &readable);
    if (fds[i].fd > top) top = fds[i].fd;
  }
  int ready;
  if (wake_flag) {
    errno = EINTR;  // a break or a wake-up waits already: as if it had interrupted the wait
    ready = -1;
  } else {
    timespec limit{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
    ready =
        ::pselect(top + 1, &readable, nullptr, nullptr, timeout_ms < 0 ? nullptr : &limit, &before);
  }
  const int saved_errno = errno;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (ready > 0) {
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].fd >= 0 && fds[i].fd < FD_SETSIZE && FD_ISSET(fds[i].fd, &readable)) {
        fds[i].revents = POLLIN;
      }
    }
  }
  errno = saved_errno;
  return ready;
}

}  // namespace

bool open_break_pipe() {
  if (pipe_read >= 0) return true;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;  // our own, shared with nobody
  pipe_read = fds[0];
  pipe_write = fds[1];
  return true;
}

int break_pipe() { return pipe_read; }

void post_break() noexcept {
  const char byte = 'b';
  posted.fetch_add(1);
  wake_reader();
  // A full pipe wakes the wait all the same: the count does not depend on its bytes.
  if (pipe_write >= 0) (void)::write(pipe_write, &byte, 1);
}

void post_wakeup() noexcept {
  const char byte = 'w';
  wake_reader();
  if (pipe_write >= 0) (void)::write(pipe_write, &byte, 1);
}

// The flag is cleared before the count is taken: a break posted in between is taken now or
// at the next call, never lost.
int take_breaks() {
  if (!wake_flag) return 0;
  wake_flag = 0;
  char buffer[64];
  for (ssize_t n = 1; pipe_read >= 0 && n != 0;) {
    n = ::read(pipe_read, buffer, sizeof buffer);
    if (n < 0 && errno != EINTR) break;  // EAGAIN: the pipe is empty
  }
  return posted.exchange(0);
}

void set_blocking_reader(int fd) {
  reader_fd = -1;  // first: no handler touches the description while it changes
  reader_woken = 0;
  const int flags = fd >= 0 ? ::fcntl(fd, F_GETFL) : -1;
  if (flags < 0) return;
  if ((flags & O_NONBLOCK) != 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  reader_flags = flags & ~O_NONBLOCK;
  reader_fd = fd;
}

int blocking_reader() { return reader_fd; }

bool arm_blocking_read() {
  if (reader_woken && reader_fd >= 0) {
    reader_woken = 0;
    (void)::fcntl(reader_fd, F_SETFL, reader_flags);
  }
  return !wake_flag;
}

int wait_with_breaks(pollfd* fds, nfds_t count, int timeout_ms) {
  if (pipe_read >= 0) {
    fds[count] = {pipe_read, POLLIN, 0};
    const int ready = ::poll(fds, count + 1, timeout_ms);
    // Only the self-pipe: a signal came, before the wait or during it.
    if (ready == 1 && fds[count].revents != 0) {
      errno = EINTR;
      return -1;
    }
    if (ready >= 0 || errno != EINVAL) return ready;
  }
  return wait_letting_breaks_in(fds, count, timeout_ms);
}

}  // namespace easter
