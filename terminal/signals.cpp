// The signal handlers and job control.
#include "terminal/signals.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include "keyboard/breaks.h"
#include "terminal/streams.h"
#include "terminal/tty.h"

namespace easter::tty {

volatile std::sig_atomic_t signal_came = 0;

namespace {

// Set by the handlers, taken outside them.
volatile sig_atomic_t resize_flag = 0;
volatile sig_atomic_t continued_flag = 0;
volatile sig_atomic_t stops_continued = 0;  // every stop that was continued: tells one happened
// The redirected standard input, whose read-ahead a fatal signal gives back: written only
// with every signal blocked.
InputStream* watched_input = nullptr;

// Every signal whose default action ends the process (terminate, or terminate with a
// core), besides SIGKILL, SIGINT (Ctrl-Break) and SIGPIPE (ignored); the real-time signals
// are added to them at install.
constexpr int fatal_signals[] = {
    SIGHUP,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,  // SIGPOLL on Linux
#elif defined(SIGPOLL)
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// The end by a signal: the terminal as found and its open row ended, a file's unread rest
// given back, then the signal again with its default action, so that the exit status
// tells it.
void on_fatal(int sig) {
  restore_at_signal();
  if (watched_input != nullptr) input_give_back(*watched_input);  // lseek: async-signal-safe
  signal(sig, SIG_DFL);
  raise(sig);  // SA_NODEFER: delivered at once, with the default action and its exit status
}

// A stop from outside (SIGTSTP, or SIGTTIN or SIGTTOU sent by kill): the terminal handed
// back as at the end, then the stop itself. A real background read or tcsetattr comes here
// too: the kernel then sends the signal, and the restore writes and changes nothing, since
// the terminal is the shell's.
void on_stop(int sig) {
  const int saved_errno = errno;
  restore();
  signal(sig, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, sig);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(sig);
  // Continued, or never stopped: the kernel discards the stop of a process group with no
  // parent outside it, and then the terminal must be taken back all the same. Either way the
  // main loop takes it back. The continue left SIGCONT pending, held off by this handler; a
  // stop that was discarded raises one. Its handler, which a wait lets in, wakes that wait
  // even where this handler ran between the wait's look at the posts and its block.
  sigset_t pending;
  if (sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 1) {
    stops_continued = stops_continued + 1;
  } else {
    raise(SIGCONT);
  }
  continued_flag = 1;
  signal_came = 1;
  post_wakeup();
  install_signal_handlers();
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  continued_flag = 1;
  signal_came = 1;
  post_wakeup();
  errno = saved_errno;
}
void on_resize(int) {
  const int saved_errno = errno;
  resize_flag = 1;
  signal_came = 1;
  post_wakeup();
  errno = saved_errno;
}

void on_interrupt(int) {
  const int saved_errno = errno;
  signal_came = 1;
  post_break();
  errno = saved_errno;
}

void handle(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  action.sa_mask = held_signals();
  sigaction(sig, &action, nullptr);
}

// A fatal signal that was ignored when the program started (nohup, a shell's trap '') is
// left ignored. One call sets the handler and tells the action it replaced; an ignored one
// is put back at once. Called with the signals held off, so that one of them sent
// meanwhile stays pending, and the return of SIG_IGN discards it.
void handle_fatal(int sig) {
  struct sigaction action {};
  action.sa_handler = on_fatal;
  action.sa_flags = static_cast<int>(SA_NODEFER | SA_RESETHAND);
  action.sa_mask = held_signals();
  struct sigaction found {};
  if (sigaction(sig, &action, &found) == 0 && found.sa_handler == SIG_IGN) {
    sigaction(sig, &found, nullptr);
  }
}

// SIGTTOU can stop the program: its default action or the stop's handler, not blocked.
// (Ignored or blocked, the kernel lets a background tcsetattr through and sends nothing.)
bool stoppable_by_ttou() {
  struct sigaction found {};
  sigset_t blocked;
  if (sigaction(SIGTTOU, nullptr, &found) != 0 || found.sa_handler == SIG_IGN) return false;
  return sigprocmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, SIGTTOU) == 0;
}

// The job-control stops of a background job: handled as SIGTSTP is, unless ignored when the
// program started, which keeps the kernel's own rule (a background tcsetattr goes through,
// a background read fails).
void handle_stop_unless_ignored(int sig) {
  struct sigaction found {};
  if (sigaction(sig, nullptr, &found) != 0 || found.sa_handler == SIG_IGN) return;
  handle(sig, on_stop, SA_RESTART);
}

bool fatal_handled = false;  // handle_fatal_signals did its work

}  // namespace

void end_as_killed_by(int sig) {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  on_fatal(sig);
  _exit(128 + sig);  // not reached: the signal's default action ended the process
}

void handle_fatal_signals() {
  if (fatal_handled) return;
  const SignalsBlocked blocked;
  fatal_handled = true;
  for (const int sig : fatal_signals) handle_fatal(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) handle_fatal(sig);
}

bool in_foreground(int fd) {
  if (fd < 0) return true;
  const pid_t group = ::tcgetpgrp(fd);
  return group < 0 || group == ::getpgrp();  // not our controlling terminal: no job control
}

// The kernel stops a background job that calls tcsetattr with SIGTTOU to its whole process
// group; the program does the same before it touches the terminal, so the shell reports it
// stopped (tty output) and fg continues it. A group whose stop the kernel discards (it is
// orphaned) is not continued, and the stop's handler counts no continue.
bool await_foreground(int fd) {
  while (!in_foreground(fd)) {
    if (!stoppable_by_ttou()) return false;
    const sig_atomic_t before = stops_continued;
    ::kill(0, SIGTTOU);
    if (stops_continued == before) return false;
    // This stop's continue: the caller takes the terminal now anyway. (Where the posts are
    // held for the waits, the continue's own handler comes at the next wait, and finds the
    // terminal taken.)
    continued_flag = 0;
  }
  return true;
}

// Only a file has read-ahead to give back: a pipe is not watched.
void watch_input(InputStream* in) {
  if (in != nullptr && !in->seekable) in = nullptr;
  if (in != nullptr) handle_fatal_signals();
  if (in == watched_input) return;
  const SignalsBlocked blocked;
  watched_input = in;
}

void give_back_input() {
  if (watched_input == nullptr) return;  // only this code, never a handler, sets it
  const SignalsBlocked blocked;
  if (watched_input != nullptr) input_give_back(*watched_input);
  watched_input = nullptr;
}

void install_signal_handlers() {
  handle(SIGTSTP, on_stop, SA_RESTART);
  handle_stop_unless_ignored(SIGTTIN);
  handle_stop_unless_ignored(SIGTTOU);
  handle(SIGCONT, on_continue, SA_RESTART);
  handle(SIGWINCH, on_resize, SA_RESTART);
  handle(SIGINT, on_interrupt, SA_RESTART);
  signal(SIGPIPE, SIG_IGN);
}

bool take_resize() {
  if (!resize_flag) return false;
  resize_flag = 0;
  return true;
}

bool take_continued() {
  if (!continued_flag) return false;
  continued_flag = 0;
  return true;
}

void reset_signals_for_test() {
  const SignalsBlocked blocked;
  resize_flag = 0;
  continued_flag = 0;
  signal_came = 0;
  watched_input = nullptr;
  take_breaks();
}

}  // namespace easter::tty
