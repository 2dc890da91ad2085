// Ctrl-Break. On a terminal it is the interrupt signal (Ctrl-C while ISIG is on, or
// kill -INT): the signal's handler posts each one here, into a self-pipe that every wait
// for a key polls beside the terminal, so that a break ends the wait at once. This is the
// keyboard's one file-static state: a signal handler must reach it.
#pragma once

namespace easter {

// Opens the self-pipe (non-blocking, close-on-exec), once; false when it cannot be.
bool open_break_pipe();
// The self-pipe's read end, -1 before it is open.
int break_pipe();
// One break more. Async-signal-safe: the interrupt signal's handler calls it. A full pipe
// drops it.
void post_break() noexcept;
// How many breaks were posted since the last call.
int take_breaks();

}  // namespace easter
