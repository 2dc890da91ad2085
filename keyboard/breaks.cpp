// The breaks, counted, and the wait that wakes for them.
#include "keyboard/breaks.h"

#include <errno.h>
#include <signal.h>
#include <sys/select.h>

#include <atomic>

namespace easter {

namespace {

// The breaks posted and not yet taken. A lock-free atomic is async-signal-safe.
std::atomic<int> posted{0};
static_assert(std::atomic<int>::is_always_lock_free);
// Set with every break or wake-up posted, so that the count is looked at only when one
// came: the key reader asks before every byte.
volatile sig_atomic_t wake_flag = 0;

// The readable descriptors of `fds` as pselect(2) found them, in their revents.
void mark_ready(pollfd* fds, nfds_t count, const fd_set& readable) {
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].fd >= 0 && FD_ISSET(fds[i].fd, &readable)) fds[i].revents = POLLIN;
  }
}

}  // namespace

void post_break() noexcept {
  posted.fetch_add(1);
  wake_flag = 1;
}

void post_wakeup() noexcept { wake_flag = 1; }

// The flag is cleared before the count is taken: a break posted in between is taken now or
// at the next call, never lost.
int take_breaks() {
  if (!wake_flag) return 0;
  wake_flag = 0;
  return posted.exchange(0);
}

int wait_with_breaks(pollfd* fds, nfds_t count, int timeout_ms) {
  fd_set readable;
  FD_ZERO(&readable);
  int top = -1;
  for (nfds_t i = 0; i < count; ++i) {
    fds[i].revents = 0;
    if (fds[i].fd < 0) continue;
    if (fds[i].fd >= FD_SETSIZE) {
      errno = EINVAL;
      return -1;
    }
    FD_SET(fds[i].fd, &readable);
    if (fds[i].fd > top) top = fds[i].fd;
  }
  sigset_t every;
  sigset_t before;
  sigfillset(&every);
  sigprocmask(SIG_BLOCK, &every, &before);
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
  if (ready > 0) mark_ready(fds, count, readable);
  errno = saved_errno;
  return ready;
}

}  // namespace easter
