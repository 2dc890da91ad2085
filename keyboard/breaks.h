// Ctrl-Break, and the one wait that wakes for it. On a terminal the break is the interrupt
// signal (Ctrl-C while ISIG is on, or kill -INT): the signal's handler posts each one here,
// as the handlers of a resize and a continue post a wake-up, and every wait for a key is
// wait_with_breaks, which a post ends at once, whenever it came. This is the keyboard's one
// file-static state: a signal handler must reach it.
#pragma once

#include <poll.h>
#include <signal.h>

namespace easter {

// One break more. Async-signal-safe: the interrupt signal's handler calls it.
void post_break() noexcept;
// Wakes the wait for a key without a break: a resize or a continue, whose handler posts it,
// is then seen to at once, even where it came just before the wait began.
// Async-signal-safe.
void post_wakeup() noexcept;
// How many breaks were posted since the last call (the wake-ups are taken with them).
int take_breaks();

// The signals whose handlers do nothing but post: SIGINT, SIGWINCH and SIGCONT. The ones
// that stop or end the program are not among them, and are never held off for a wait.
sigset_t posting_signals();
// From now on the posting signals are held off outside the waits, and each wait lets them
// in only while it blocks: so the wait's look at the posts needs no call of its own. Once,
// and not from a handler (the mask it finds is the one the waits let them in with).
void hold_posts_for_the_waits();
// From now on the posting signals come in at once, as before the hold: for a standard input
// that may never wait (a file, a pipe that always holds a byte), whose reads look at what
// the handlers set before every byte. Each wait then holds them off itself from its look to
// its block.
void let_posts_in_at_once();

// Waits up to `timeout_ms` (-1: for ever) until one of the `count` descriptors of `fds` is
// readable or a break or a wake-up is posted, as poll(2) does. It is pselect(2), which lets
// the posting signals in only while it blocks: a post that comes before the wait is seen by
// its look, and one after it ends the wait; it needs no descriptor of its own, so it works
// under any `ulimit -n`. The number of `fds` that are ready, 0 at the timeout, or -1 with
// errno (EINTR: a signal came, or a break or a wake-up was posted; EINVAL: a descriptor at or
// past FD_SETSIZE, which it cannot watch).
int wait_with_breaks(pollfd* fds, nfds_t count, int timeout_ms);

}  // namespace easter
