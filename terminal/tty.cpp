// Terminal settings, the undo registry and the restore.
#include "terminal/tty.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "terminal/signals.h"

namespace easter::tty {

namespace {

// Two copies of the inverse, so that one can change while a handler reads the other: the
// change goes into the copy not in use, and then `current` turns to it, one store that a
// handler sees before or after, never halfway.
struct UndoSlot {
  char bytes[2][max_undo_bytes];
  std::size_t length[2];
  volatile sig_atomic_t current;
};

// Reached from signal handlers: written only with every signal blocked, except a slot's
// inverse as it changes (update_undo), which keeps the copy in use whole.
int terminal_fd = -1;
int undo_fd = -1;
termios saved{};
bool raw = false;  // the terminal's settings are the program's own: those of `mode`
enum class Mode : unsigned char { raw_keys, line, key };
Mode mode = Mode::raw_keys;
UndoSlot slots[max_undo_slots];
std::size_t slot_count = 0;
volatile sig_atomic_t restored = 0;
volatile sig_atomic_t row_open = 0;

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
  const int next = slot.current == 0 ? 1 : 0;
  const std::size_t length = inverse.size() < max_undo_bytes ? inverse.size() : max_undo_bytes;
  if (length > 0) std::memcpy(slot.bytes[next], inverse.data(), length);
  slot.length[next] = length;
  std::atomic_signal_fence(std::memory_order_seq_cst);  // the copy complete before the turn
  slot.current = next;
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

// The fields tcsetattr sets; a byte-wise compare would see the padding and the speeds'
// spare bits.
bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The interrupt character ends the reply's line as the line's end of file, which the line
// discipline hands over at once and never echoes, instead of raising the signal, whose
// echo (^C) would stand between the typed text and "*Break*"; the end of file's own
// character becomes a line end, so that it still ends an empty reply's input. Echo stays as
// found: a host that shows the typed line itself (Emacs's shell) turns it off.
bool interrupt_ends_line(const termios& from) {
  return (from.c_lflag & ISIG) != 0 && from.c_cc[VINTR] != _POSIX_VDISABLE;
}

termios line_settings(const termios& from) {
  termios t = from;
  t.c_lflag |= ICANON;
  if (interrupt_ends_line(from)) {
    t.c_cc[VEOF] = from.c_cc[VINTR];
    t.c_cc[VEOL] = from.c_cc[VEOF];
    t.c_cc[VINTR] = _POSIX_VDISABLE;
  }
  return t;
}

termios key_settings(const termios& from) {
  termios t = from;
  t.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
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

LineEnds line_ends() {
  LineEnds ends;
  ends.by_interrupt = interrupt_ends_line(saved);
  ends.end_of_file = saved.c_cc[VEOF];
  ends.second_end = saved.c_cc[VEOL2];
  return ends;
}

bool hung_up(int fd) {
  termios t{};
  return fd >= 0 && ::tcgetattr(fd, &t) != 0 && errno == EIO;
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

// With the signals let in: a handler's restore reads the slot's copy in use, whole, while
// the other changes (the screen updates the region's inverse with nearly every key).
void update_undo(int slot, std::string_view inverse) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= slot_count) return;
  set_slot(slots[slot], inverse);
}

namespace {

// In the background the terminal is the shell's: nothing is written to it or changed, and
// nothing counts as handed back.
void restore_ending_row(bool end_row) noexcept {
  if (restored) return;
  if (!in_foreground(terminal_fd >= 0 ? terminal_fd : undo_fd)) return;
  restored = 1;
  if (undo_fd >= 0) {
    for (std::size_t i = slot_count; i-- > 0;) {
      const int in_use = slots[i].current;
      write_all(undo_fd, slots[i].bytes[in_use], slots[i].length[in_use]);
    }
    if (end_row && row_open) write_all(undo_fd, "\r\n", 2);
  }
  if (terminal_fd >= 0 && raw) ::tcsetattr(terminal_fd, TCSANOW, &saved);
}

}  // namespace

void set_row_open(bool open) noexcept { row_open = open ? 1 : 0; }

void restore() noexcept { restore_ending_row(false); }

void restore_at_signal() noexcept { restore_ending_row(true); }

// After a stop's handler handed the terminal back, the settings found now are the user's
// (the shell or stty may have changed them while the program was stopped): they become the
// saved ones, and the program's mode is taken again. Continued in the background (bg), the
// program first waits, stopped, for the foreground. A continue with nothing handed back (a
// SIGCONT alone, or one after a SIGSTOP) takes nothing: the terminal is the program's
// still, but for its settings, which a shell puts back as its own when a job stops.
Continued resume_after_continue() {
  if (terminal_fd < 0) return Continued::untouched;
  if (!restored) {
    if (!raw || !in_foreground(terminal_fd)) return Continued::untouched;
    const SignalsBlocked blocked;
    const termios t = mode_settings(mode);
    termios found{};
    if (::tcgetattr(terminal_fd, &found) != 0 || same_settings(found, t)) {
      return Continued::untouched;
    }
    ::tcsetattr(terminal_fd, TCSANOW, &t);
    return Continued::settings_put_back;
  }
  if (!await_foreground(terminal_fd)) return Continued::in_background;
  const SignalsBlocked blocked;
  termios found{};
  if (::tcgetattr(terminal_fd, &found) == 0) saved = found;
  restored = 0;
  if (raw) {
    const termios t = mode_settings(mode);
    raw = ::tcsetattr(terminal_fd, TCSANOW, &t) == 0;
  }
  return Continued::taken_back;
}

void reset_for_test() {
  reset_signals_for_test();
  const SignalsBlocked blocked;
  terminal_fd = undo_fd = -1;
  raw = false;
  mode = Mode::raw_keys;
  slot_count = 0;
  restored = 0;
  row_open = 0;
}

}  // namespace easter::tty
