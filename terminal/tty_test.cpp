#include "terminal/tty.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "keyboard/breaks.h"
#include "runtime/pipe_drain.h"
#include "terminal/signals.h"

namespace easter {
namespace {

// A pseudo-terminal for the settings, and a pipe that catches the inverse bytes.
struct Pty {
  int master = -1;
  int slave = -1;
  int bytes_read_end = -1;
  int bytes_write_end = -1;
  Pty() {
    tty::reset_for_test();
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    int fds[2];
    if (pipe(fds) == 0) {
      bytes_read_end = fds[0];
      bytes_write_end = fds[1];
    }
  }
  ~Pty() {
    tty::reset_for_test();
    for (const int fd : {master, slave, bytes_read_end, bytes_write_end}) {
      if (fd >= 0) close(fd);
    }
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  std::string written() {
    close(bytes_write_end);
    bytes_write_end = -1;
    return drain_pipe(bytes_read_end);
  }
  termios settings() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
};

bool same(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

TEST(Tty, RawModeAndBack) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  const termios before = pty.settings();
  ASSERT_TRUE(tty::take_terminal(pty.slave, pty.bytes_write_end));
  ASSERT_TRUE(tty::enter_raw_mode());
  const termios t = pty.settings();
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | ICRNL | BRKINT | IGNBRK), 0u);
  EXPECT_NE(t.c_iflag & PARMRK, 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cc[VMIN], 1);
  EXPECT_EQ(t.c_cc[VTIME], 0);
  tty::restore();
  EXPECT_TRUE(same(pty.settings(), before));
}

// A dumb terminal's modes: only ICANON, ECHO and for the key VMIN, VTIME change, from
// whatever the settings were; leave_raw_mode and the restore give back those settings.
TEST(Tty, LineAndKeyModesChangeOnlyTheirFlags) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  termios found = pty.settings();
  found.c_lflag |= ICANON;  // the user's own: canonical without echo
  found.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE));
  found.c_iflag &= static_cast<tcflag_t>(~ICRNL);
  found.c_cc[VMIN] = 3;
  found.c_cc[VTIME] = 2;
  ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &found), 0);
  const termios before = pty.settings();
  ASSERT_TRUE(tty::take_terminal(pty.slave, -1));

  ASSERT_TRUE(tty::enter_line_mode());
  termios want = before;
  want.c_lflag |= ICANON;  // the echo stays off, as found
  EXPECT_TRUE(same(pty.settings(), want));
  EXPECT_EQ(pty.settings().c_lflag & ECHOE, 0u) << "erase echoes as the user's stty says";
  // Ctrl-C hands the line over as its end of file, unechoed; Ctrl-D is a line end.
  EXPECT_EQ(pty.settings().c_cc[VEOF], before.c_cc[VINTR]);
  EXPECT_EQ(pty.settings().c_cc[VEOL], before.c_cc[VEOF]);
  EXPECT_EQ(pty.settings().c_cc[VINTR], _POSIX_VDISABLE);
  EXPECT_TRUE(tty::line_ends().by_interrupt);
  EXPECT_EQ(tty::line_ends().end_of_file, before.c_cc[VEOF]);

  ASSERT_TRUE(tty::enter_key_mode());
  want = before;
  want.c_lflag &= static_cast<tcflag_t>(~ICANON);
  want.c_cc[VMIN] = 1;
  want.c_cc[VTIME] = 0;
  EXPECT_TRUE(same(pty.settings(), want));
  EXPECT_EQ(pty.settings().c_lflag & ISIG, before.c_lflag & ISIG) << "signals as found";

  tty::leave_raw_mode();
  EXPECT_TRUE(same(pty.settings(), before));
  ASSERT_TRUE(tty::enter_key_mode());
  tty::restore();
  EXPECT_TRUE(same(pty.settings(), before));
}

TEST(Tty, RestoreWritesTheInversesNewestFirstOnce) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  ASSERT_TRUE(tty::take_terminal(pty.slave, pty.bytes_write_end));
  const int first = tty::register_undo("1");
  tty::register_undo("2");
  tty::register_undo("3");
  tty::update_undo(first, "one");
  tty::restore();
  tty::restore();  // a second end, a signal after the orderly end: nothing more
  EXPECT_EQ(pty.written(), "32one");
}

TEST(Tty, EraseByteComesFromTheSettings) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  termios t = pty.settings();
  t.c_cc[VERASE] = 8;
  tcsetattr(pty.slave, TCSANOW, &t);
  ASSERT_TRUE(tty::take_terminal(pty.slave, pty.bytes_write_end));
  EXPECT_EQ(tty::erase_byte(), 8);
}

// The interrupt waits, held off, for the next wait, which it ends at once with a break; where
// the posts come in at once (keys from standard input), each is a break as it comes.
TEST(Tty, InterruptSignalsArePostedAsBreaks) {
  tty::reset_for_test();
  tty::install_signal_handlers();
  hold_posts_for_the_waits();
  EXPECT_EQ(take_breaks(), 0);
  for (int round = 0; round < 2; ++round) {
    raise(SIGINT);
    EXPECT_EQ(take_breaks(), 0) << "let in outside a wait";
    errno = 0;
    EXPECT_EQ(wait_with_breaks(nullptr, 0, 5000), -1) << "the wait did not let it in";
    EXPECT_EQ(errno, EINTR);
    EXPECT_EQ(take_breaks(), 1);
  }
  let_posts_in_at_once();
  raise(SIGINT);
  raise(SIGINT);
  EXPECT_EQ(take_breaks(), 2);
  EXPECT_EQ(take_breaks(), 0);
  signal(SIGINT, SIG_DFL);
}

// SIGTERM in raw mode: the child dies of SIGTERM, and the terminal is as it was found.
TEST(Tty, TerminationSignalRestoresAndReRaises) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  const termios before = pty.settings();
  const pid_t child = fork();
  if (child == 0) {
    tty::take_terminal(pty.slave, pty.bytes_write_end);
    tty::install_signal_handlers();
    tty::register_undo("bye");
    tty::enter_raw_mode();
    raise(SIGTERM);
    _exit(0);  // not reached: the default action ends the process
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(same(pty.settings(), before));
  EXPECT_EQ(pty.written(), "bye");
}

// In the background the terminal is the shell's: a fatal signal there writes nothing to it
// and leaves its settings, even with every other signal held off in the handler.
TEST(Tty, FatalSignalInTheBackgroundLeavesTheTerminalAlone) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    if (ioctl(pty.slave, TIOCSCTTY, 0) != 0) _exit(2);
    tty::take_terminal(pty.slave, pty.bytes_write_end);
    tty::install_signal_handlers();
    tty::register_undo("bye");
    tty::enter_raw_mode();
    // Another group of the session, the shell's as it were, takes the foreground; it lives
    // until this process's end closes the pipe.
    // Its hang-up when the session's leader ends is held off until it has the default
    // action, so that it never runs this process's restore.
    int alive[2];
    if (pipe(alive) != 0) _exit(3);
    sigset_t hangup;
    sigemptyset(&hangup);
    sigaddset(&hangup, SIGHUP);
    sigprocmask(SIG_BLOCK, &hangup, nullptr);
    const pid_t shell = fork();
    if (shell == 0) {
      close(alive[1]);
      close(pty.bytes_write_end);
      signal(SIGHUP, SIG_DFL);
      sigprocmask(SIG_UNBLOCK, &hangup, nullptr);
      setpgid(0, 0);
      char byte;
      (void)!read(alive[0], &byte, 1);
      _exit(0);
    }
    setpgid(shell, shell);
    if (tcsetpgrp(pty.slave, shell) != 0) _exit(4);
    raise(SIGTERM);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(pty.settings().c_lflag & ICANON, 0u) << "the settings were changed";
  EXPECT_EQ(pty.written(), "");
}

// SIGTSTP: restored while stopped; on continue the settings found become the saved ones
// and raw mode comes back.
TEST(Tty, StopRestoresAndContinueTakesTheTerminalBack) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  const termios before = pty.settings();
  const pid_t child = fork();
  if (child == 0) {
    // A group of its own with its parent outside it, in the same session: not orphaned,
    // so the stop is not discarded however the test runner itself was started.
    setpgid(0, 0);
    tty::take_terminal(pty.slave, pty.bytes_write_end);
    tty::install_signal_handlers();
    hold_posts_for_the_waits();  // as the keyboard holds them
    tty::enter_raw_mode();
    raise(SIGTSTP);
    if (!tty::take_continued()) _exit(2);
    // The continue's own handler wakes the next wait, even with the stop's post taken.
    take_breaks();
    if (wait_with_breaks(nullptr, 0, 5000) != -1) _exit(6);
    if (tty::resume_after_continue() != tty::Continued::taken_back) _exit(5);
    termios t{};
    tcgetattr(pty.slave, &t);
    if ((t.c_lflag & ICANON) != 0) _exit(3);
    tty::restore();
    tcgetattr(pty.slave, &t);
    _exit((t.c_lflag & ECHOE) == 0 ? 0 : 4);  // the change made while stopped is kept
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_TRUE(same(pty.settings(), before));
  termios changed = pty.settings();
  changed.c_lflag &= static_cast<tcflag_t>(~ECHOE);  // the user's stty while stopped
  tcsetattr(pty.slave, TCSANOW, &changed);
  kill(child, SIGCONT);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A continue with no stop that handed the terminal back takes nothing again: the settings
// stay the program's and the saved ones as found; where a shell put its own settings back
// meanwhile (after a SIGSTOP, which no handler sees), only the program's mode returns.
TEST(Tty, AContinueWithNothingHandedBackTakesNothing) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  const termios before = pty.settings();
  ASSERT_TRUE(tty::take_terminal(pty.slave, pty.bytes_write_end));
  ASSERT_TRUE(tty::enter_raw_mode());
  const termios raw = pty.settings();
  EXPECT_EQ(tty::resume_after_continue(), tty::Continued::untouched);
  EXPECT_TRUE(same(pty.settings(), raw));
  tcsetattr(pty.slave, TCSANOW, &before);  // the shell's settings, while stopped
  EXPECT_EQ(tty::resume_after_continue(), tty::Continued::settings_put_back);
  EXPECT_TRUE(same(pty.settings(), raw));
  tty::restore();
  EXPECT_TRUE(same(pty.settings(), before));
  EXPECT_EQ(pty.written(), "");
}

// A group with no parent outside it is never stopped: the kernel discards the SIGTSTP. The
// terminal, restored for the stop, is then taken back at once.
TEST(Tty, AStopThatIsDiscardedStillGetsTheTerminalBack) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  const pid_t child = fork();
  if (child == 0) {
    setsid();  // a session of its own: its group is orphaned
    tty::take_terminal(pty.slave, pty.bytes_write_end);
    tty::install_signal_handlers();
    hold_posts_for_the_waits();  // as the keyboard holds them
    tty::enter_raw_mode();
    raise(SIGTSTP);  // discarded: the handler restores and returns
    if (!tty::take_continued()) _exit(2);
    // No continue comes, and yet the next wait is woken, even with the stop's post taken.
    take_breaks();
    if (wait_with_breaks(nullptr, 0, 5000) != -1) _exit(5);
    if (tty::resume_after_continue() != tty::Continued::taken_back) _exit(4);
    termios t{};
    tcgetattr(pty.slave, &t);
    _exit((t.c_lflag & ICANON) == 0 ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the stop was not discarded";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace easter
