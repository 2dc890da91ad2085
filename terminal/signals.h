// The signal handlers and job control. The handlers only set flags, post a break, or
// restore the terminal (tty.h) and stop or re-raise; the work a signal asks for is done
// outside them, wherever keys are awaited.
#pragma once

#include <signal.h>

#include <csignal>

namespace easter {
struct InputStream;
}

namespace easter::tty {

// Job control. The program's process group is the terminal `fd`'s foreground group, or
// `fd` is not the controlling terminal (nothing to share it with). Async-signal-safe.
bool in_foreground(int fd);
// Before the program changes the terminal or writes to it: in the background, the program
// stops its process group with SIGTTOU, as the kernel would for a tcsetattr, until it is
// continued in the foreground (fg); continued in the background (bg), it stops again.
// False when it stays in the background: SIGTTOU ignored or blocked, or an orphaned group
// whose stops the kernel discards. Nothing is written or changed meanwhile.
bool await_foreground(int fd);

// The handlers: SIGTSTP, SIGTTIN and SIGTTOU restore and stop (the last two only where they
// were not ignored at start); SIGCONT, SIGWINCH and SIGINT set flags and end the keyboard's
// wait (SIGINT posts a break, the others a wake-up: keyboard/breaks.h); SIGPIPE is ignored.
// SIGTTOU and SIGTTIN are never blocked, so that job control
// still stops a background job that reads or changes the terminal. Every signal whose default
// action ends the process restores and re-raises with the default action, except one ignored at
// start, which stays ignored: those handlers come with the first thing to undo (take_terminal,
// set_undo_output, a file watched by watch_input), since until then the default action does the
// same.
void install_signal_handlers();
// The redirected standard input, registered once: a fatal signal's handler seeks a file
// back to its first unused byte, reading the stream's indices through this pointer (so the
// per-byte read does nothing more). nullptr: none. A stream that cannot be sought (a pipe,
// read a byte at a time, holds nothing read ahead) is not watched.
void watch_input(InputStream* in);
// The orderly ends' give-back of that input, safe from the handler's; the watch ends.
void give_back_input();
bool take_resize();
bool take_continued();

// Set by the interrupt, resize and continue handlers besides their own flags, so that the
// redirected input's byte path looks at one flag and takes the others only when it is set.
extern volatile std::sig_atomic_t signal_came;
// Whether one of those signals came since the last call.
inline bool take_signal_came() {
  if (signal_came == 0) return false;
  signal_came = 0;
  return true;
}

// The end that `sig`'s default action gives, as a fatal signal's handler gives it: the
// terminal restored, a file's read-ahead given back, then `sig` itself with its default
// action, so that the exit status tells it. For a reader that is gone, SIGPIPE, which the
// program ignores so that it can restore the terminal first.
[[noreturn]] void end_as_killed_by(int sig);

// The fatal signals' handlers, installed once there is something for them to undo (the
// terminal taken, an undo output, a file's read-ahead to give back): before that, a fatal
// signal's default action ends the program just as the handler would. Once only.
void handle_fatal_signals();

// Every signal but SIGTTOU and SIGTTIN: those two are never held off, so that a tcsetattr
// or a read from the background is stopped by job control instead of going through (the
// kernel lets a background process change the terminal while SIGTTOU is blocked).
inline sigset_t held_signals() {
  sigset_t held;
  sigfillset(&held);
  sigdelset(&held, SIGTTOU);
  sigdelset(&held, SIGTTIN);
  return held;
}

// Changes to what the handlers read happen with the other signals held off, for the
// lifetime of one of these.
struct SignalsBlocked {
  sigset_t old{};
  SignalsBlocked() {
    const sigset_t held = held_signals();
    sigprocmask(SIG_BLOCK, &held, &old);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;
};

// For tests: forget the flags and the watched input.
void reset_signals_for_test();

}  // namespace easter::tty
