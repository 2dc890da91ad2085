// The breaks, counted, and the wait that wakes for them.
#include "keyboard/breaks.h"

#include <errno.h>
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

constexpr int posting[] = {SIGINT, SIGWINCH, SIGCONT};

// Whether the posting signals are held off outside the waits, and then the mask a wait
// blocks with: the one found at the hold, which lets them in unless they were blocked
// already when the program started.
bool posts_held = false;
sigset_t wait_mask;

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

sigset_t posting_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : posting) sigaddset(&set, sig);
  return set;
}

void hold_posts_for_the_waits() {
  if (posts_held) return;
  const sigset_t set = posting_signals();
  posts_held = sigprocmask(SIG_BLOCK, &set, &wait_mask) == 0;
}

// Only those the hold blocked are let in: one blocked when the program started stays so.
void let_posts_in_at_once() {
  if (!posts_held) return;
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : posting) {
    if (sigismember(&wait_mask, sig) == 0) sigaddset(&set, sig);
  }
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  posts_held = false;
}

// Where the posts come in at once, the wait holds them off from its look to pselect and
// lets them in again after it: two calls more, on a pipe that was empty.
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
  const bool hold_here = !posts_held;
  sigset_t found;
  if (hold_here) {
    const sigset_t set = posting_signals();
    sigprocmask(SIG_BLOCK, &set, &found);
  }
  int ready;
  if (wake_flag) {
    errno = EINTR;  // a break or a wake-up waits already: as if it had interrupted the wait
    ready = -1;
  } else {
    timespec limit{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
    ready = ::pselect(top + 1, &readable, nullptr, nullptr, timeout_ms < 0 ? nullptr : &limit,
                      hold_here ? &found : &wait_mask);
  }
  if (hold_here) {
    const int saved_errno = errno;
    sigprocmask(SIG_SETMASK, &found, nullptr);
    errno = saved_errno;
  }
  if (ready > 0) mark_ready(fds, count, readable);
  return ready;
}

}  // namespace easter
