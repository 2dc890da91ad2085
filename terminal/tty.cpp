// Terminal settings, the undo registry and the signal handlers.
#include "terminal/tty.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "keyboard/breaks.h"
#include "terminal/streams.h"

namespace easter::tty {

volatile std::sig_atomic_t signal_came = 0;

namespace {

struct UndoSlot {
  char bytes[max_undo_bytes];
  std::size_t length;
};

// Reached from signal handlers: written only with every signal blocked.
int terminal_fd = -1;
int undo_fd = -1;
termios saved{};
bool raw = false;  // the terminal's settings are the program's own: those of `mode`
enum class Mode : unsigned char { raw_keys, line, key };
Mode mode = Mode::raw_keys;
UndoSlot slots[max_undo_slots];
std::size_t slot_count = 0;
volatile sig_atomic_t restored = 0;

volatile sig_atomic_t resize_flag = 0;
volatile sig_atomic_t continued_flag = 0;
volatile sig_atomic_t continue_count = 0;  // every SIGCONT: tells a stop that happened
// The redirected standard input, whose read-ahead a fatal signal gives back.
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

// Every signal but SIGTTOU and SIGTTIN: those two are never held off, so that a tcsetattr
// or a read from the background is stopped by job control instead of going through (the
// kernel lets a background process change the terminal while SIGTTOU is blocked).
sigset_t held_signals() {
  sigset_t held;
  sigfillset(&held);
  sigdelset(&held, SIGTTOU);
  sigdelset(&held, SIGTTIN);
  return held;
}

// Changes to what the handlers read happen with the other signals held off.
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

// A failed write on the way out cannot be reported anywhere; EINTR is retried, anything
// else gives up at once so a dead terminal never makes the restore spin.
void write_all(int fd, const char* bytes, std::size_t length) noexcept {
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

void set_slot(UndoSlot& slot, std::string_view inverse) {
  slot.length = inverse.size() < max_undo_bytes ? inverse.size() : max_undo_bytes;
  if (slot.length > 0) std::memcpy(slot.bytes, inverse.data(), slot.length);
}

termios raw_settings(const termios& from) {
  termios t = from;
  // Break reads as \377 \0 \0 (PARMRK with IGNBRK and BRKINT off): the Linux console's
  // Break key becomes Ctrl-Break instead of a signal or a lost NUL. A typed \377 then
  // arrives doubled, which the key decoder undoes.
  t.c_iflag &= static_cast<tcflag_t>(~(IGNBRK | BRKINT | ISTRIP | INLCR | IGNCR | ICRNL | IXON));
  t.c_iflag |= PARMRK;
  t.c_oflag &= static_cast<tcflag_t>(~OPOST);  // the program writes CR and LF itself
  t.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON | ISIG | IEXTEN));
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

termios line_settings(const termios& from) {
  termios t = from;
  t.c_lflag |= ICANON | ECHO;
  return t;
}

termios key_settings(const termios& from) {
  termios t = from;
  t.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// The end by a signal: the terminal as found, a file's unread rest given back, then the
// signal again with its default action, so that the exit status tells it.
void on_fatal(int sig) {
  restore();
  if (watched_input != nullptr) input_give_back(*watched_input);  // lseek: async-signal-safe
  signal(sig, SIG_DFL);
  raise(sig);  // SA_NODEFER: delivered at once, with the default action and its exit status
}

void on_stop(int) {
  const int saved_errno = errno;
  restore();
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  // Continued: the main loop takes the terminal back. SIGCONT sets the flag too, but a
  // process group with no parent outside it is never stopped (the kernel discards the
  // signal), and then the terminal must be taken back all the same.
  continued_flag = 1;
  signal_came = 1;
  install_signal_handlers();
  errno = saved_errno;
}

void on_continue(int) {
  continued_flag = 1;
  signal_came = 1;
  continue_count = continue_count + 1;
}
void on_resize(int) {
  resize_flag = 1;
  signal_came = 1;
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

// The fatal signals' handlers, installed once there is something for them to undo (the
// terminal taken, an undo output, a file's read-ahead to give back): before that, a fatal
// signal's default action ends the program just as the handler would.
bool fatal_handled = false;
void handle_fatal_signals() {
  if (fatal_handled) return;
  const SignalsBlocked blocked;
  fatal_handled = true;
  for (const int sig : fatal_signals) handle_fatal(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) handle_fatal(sig);
}

// SIGTTOU can stop the program: its default action, not blocked. (Ignored or blocked, the
// kernel lets a background tcsetattr through and sends nothing.)
bool stoppable_by_ttou() {
  struct sigaction found {};
  sigset_t blocked;
  if (sigaction(SIGTTOU, nullptr, &found) != 0 || found.sa_handler != SIG_DFL) return false;
  return sigprocmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, SIGTTOU) == 0;
}

}  // namespace

bool take_terminal(int fd, int out_fd) {
  termios found{};
  if (::tcgetattr(fd, &found) != 0) return false;
  handle_fatal_signals();
  const SignalsBlocked blocked;
  terminal_fd = fd;
  undo_fd = out_fd;
  saved = found;
  restored = 0;
  return true;
}

void set_undo_output(int out_fd) {
  handle_fatal_signals();
  const SignalsBlocked blocked;
  undo_fd = out_fd;
  restored = 0;
}

unsigned char erase_byte() {
  const cc_t erase = saved.c_cc[VERASE];
  return erase == _POSIX_VDISABLE || erase == 0 ? 127 : static_cast<unsigned char>(erase);
}

namespace {

// The settings of the mode the program holds the terminal in, from the ones found.
termios mode_settings(Mode m) {
  if (m == Mode::line) return line_settings(saved);
  if (m == Mode::key) return key_settings(saved);
  return raw_settings(saved);
}

bool enter_mode(Mode m) {
  if (terminal_fd < 0) return false;
  const termios t = mode_settings(m);
  const SignalsBlocked blocked;
  if (::tcsetattr(terminal_fd, TCSANOW, &t) != 0) return false;
  raw = true;
  mode = m;
  restored = 0;
  return true;
}

}  // namespace

bool enter_raw_mode() { return enter_mode(Mode::raw_keys); }

bool enter_line_mode() { return enter_mode(Mode::line); }

bool enter_key_mode() { return enter_mode(Mode::key); }

void leave_raw_mode() {
  if (terminal_fd < 0 || !raw) return;
  const SignalsBlocked blocked;
  ::tcsetattr(terminal_fd, TCSANOW, &saved);
  raw = false;
  mode = Mode::raw_keys;
}

int register_undo(std::string_view inverse) {
  const SignalsBlocked blocked;
  if (slot_count == max_undo_slots) return -1;
  set_slot(slots[slot_count], inverse);
  restored = 0;
  return static_cast<int>(slot_count++);
}

void update_undo(int slot, std::string_view inverse) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= slot_count) return;
  const SignalsBlocked blocked;
  set_slot(slots[slot], inverse);
}

// In the background the terminal is the shell's: nothing is written to it or changed.
void restore() noexcept {
  if (restored) return;
  restored = 1;
  if (!in_foreground(terminal_fd >= 0 ? terminal_fd : undo_fd)) return;
  if (undo_fd >= 0) {
    for (std::size_t i = slot_count; i-- > 0;) write_all(undo_fd, slots[i].bytes, slots[i].length);
  }
  if (terminal_fd >= 0 && raw) ::tcsetattr(terminal_fd, TCSANOW, &saved);
}

// After our own SIGTSTP handler restored the terminal, the settings found now are the
// user's (the shell or stty may have changed them while we were stopped): they become the
// saved ones. After a SIGSTOP nothing was restored and the saved settings stay. Continued
// in the background (bg), the program first waits, stopped, for the foreground.
bool resume_after_continue() {
  if (terminal_fd < 0) return true;
  if (!await_foreground(terminal_fd)) return false;
  const SignalsBlocked blocked;
  termios found{};
  if (restored && ::tcgetattr(terminal_fd, &found) == 0) saved = found;
  restored = 0;
  if (raw) {
    const termios t = mode_settings(mode);
    raw = ::tcsetattr(terminal_fd, TCSANOW, &t) == 0;
  }
  return true;
}

bool in_foreground(int fd) {
  if (fd < 0) return true;
  const pid_t group = ::tcgetpgrp(fd);
  return group < 0 || group == ::getpgrp();  // not our controlling terminal: no job control
}

// The kernel stops a background job that calls tcsetattr with SIGTTOU to its whole process
// group; the program does the same before it touches the terminal, so the shell reports it
// stopped (tty output) and fg continues it. A group whose stop the kernel discards (it is
// orphaned) is not continued, and no SIGCONT counts.
bool await_foreground(int fd) {
  while (!in_foreground(fd)) {
    if (!stoppable_by_ttou()) return false;
    const sig_atomic_t before = continue_count;
    ::kill(0, SIGTTOU);
    if (continue_count == before) return false;
    continued_flag = 0;  // this stop's continue: the caller takes the terminal now anyway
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
  open_break_pipe();
  handle(SIGTSTP, on_stop, SA_RESTART);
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

void reset_for_test() {
  const SignalsBlocked blocked;
  terminal_fd = undo_fd = -1;
  raw = false;
  mode = Mode::raw_keys;
  slot_count = 0;
  restored = 0;
  resize_flag = 0;
  continued_flag = 0;
  signal_came = 0;
  watched_input = nullptr;
  take_breaks();
}

}  // namespace easter::tty
