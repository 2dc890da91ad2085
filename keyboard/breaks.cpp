// The breaks' self-pipe.
#include "keyboard/breaks.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace easter {

namespace {

// Set with every byte written to the self-pipe, so that the pipe is read only when a break
// came: the key reader asks before every byte, and a read(2) each time would double a
// redirected session's system calls.
volatile sig_atomic_t break_flag = 0;
int pipe_read = -1;
int pipe_write = -1;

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
  break_flag = 1;
  if (pipe_write >= 0) (void)::write(pipe_write, &byte, 1);
}

int take_breaks() {
  if (pipe_read < 0 || !break_flag) return 0;
  break_flag = 0;
  int count = 0;
  char buffer[64];
  for (;;) {
    const ssize_t n = ::read(pipe_read, buffer, sizeof buffer);
    if (n > 0) {
      count += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return count;
  }
}

}  // namespace easter
