// Ctrl-Break. On a terminal it is the interrupt signal (Ctrl-C while ISIG is on, or
// kill -INT): the signal's handler posts each one here, and every wait for a key waits for
// the breaks too, so that a break ends the wait at once. The waits poll a self-pipe the
// handler writes to; where no descriptor is left for one (a low `ulimit -n`), they let the
// interrupt signal in only while they block, so that no break slips in between the look
// at the breaks and the wait. This is the keyboard's one file-static state: a signal
// handler must reach it.
#pragma once

#include <poll.h>

namespace easter {

// Opens the self-pipe (non-blocking, close-on-exec), once; false when it cannot be.
bool open_break_pipe();
// The self-pipe's read end, -1 before it is open.
int break_pipe();
// One break more. Async-signal-safe: the interrupt signal's handler calls it.
void post_break() noexcept;
// Wakes the wait for a key without a break: a resize or a continue, whose handler posts it,
// is then seen to at once, even where it came just before the wait began.
// Async-signal-safe.
void post_wakeup() noexcept;
// How many breaks were posted since the last call (the wake-ups are taken with them).
int take_breaks();

// The wait for a key can be the read(2) itself, on a description of the terminal that is
// the program's own (shared with no other process): every handler that posts then also
// turns that description non-blocking, so that a read about to block, or blocked and
// restarted after the handler, returns at once with EAGAIN. So a key costs one read, not a
// poll and a read. -1 (the default): no such reader; the waits poll.
void set_blocking_reader(int fd);
int blocking_reader();
// Just before the blocking read: the description is made blocking again where a handler
// turned it; false when a break or a wake-up waits already, and the read is not to be made.
bool arm_blocking_read();

// Waits up to `timeout_ms` (-1: for ever) until one of the `count` descriptors of `fds` is
// readable or a break is posted, as poll(2) does; `fds` has room for one more entry, which
// the self-pipe takes where it is open. The number of `fds` that are ready (the self-pipe
// counts, but alone it answers as a signal does), 0 at the timeout, or -1 with errno
// (EINTR: a signal came, or a break or a wake-up was posted).
int wait_with_breaks(pollfd* fds, nfds_t count, int timeout_ms);

}  // namespace easter
