// The terminal's settings and every end of the program on it. The settings found at start
// are kept; every change the program makes to the terminal registers its inverse here, and
// one restore, safe to call from a signal handler, undoes them all in reverse order. The
// signal handlers only set flags, write to a self-pipe, or restore and re-raise.
//
// This is the one file-static state of the terminal layer: a signal handler must reach it.
#pragma once

#include <csignal>
#include <cstddef>
#include <string_view>

namespace easter {
struct InputStream;
}

namespace easter::tty {

// Keeps the terminal `fd`'s settings (tcgetattr, once) and makes it the terminal that
// raw mode and the restore work on; `out_fd` receives the inverse bytes. False when `fd`
// is not a terminal.
bool take_terminal(int fd, int out_fd);
// Where the inverse bytes go, when that is not the terminal of take_terminal.
void set_undo_output(int out_fd);
// The saved settings' Backspace byte (VERASE), 127 when it is not set.
unsigned char erase_byte();

// Raw mode from the saved settings, applied with TCSANOW so that type-ahead is kept;
// leave_raw_mode puts the saved settings back.
bool enter_raw_mode();
void leave_raw_mode();
// For a terminal that takes no escape sequences (TERM=dumb), whose own line discipline
// edits the reply: line mode is canonical mode with echo, for a reply (erase, kill and the
// line's end as the saved settings have them); key mode takes one byte at a time without
// echo, for a single key. Both keep the rest of the saved settings, signals included, and
// are restored like raw mode; leave_raw_mode goes back to the saved settings.
bool enter_line_mode();
bool enter_key_mode();

// The inverse bytes of one change; a slot is updated as the change's inverse changes
// (the cursor position the restore leaves). At most max_undo_slots slots of
// max_undo_bytes bytes each; longer inverses are cut off.
inline constexpr std::size_t max_undo_slots = 8;
inline constexpr std::size_t max_undo_bytes = 64;
int register_undo(std::string_view inverse);
void update_undo(int slot, std::string_view inverse);

// Writes every registered inverse, the newest first, with write(2), then puts the saved
// settings back. Idempotent and async-signal-safe; the signal handlers call it.
void restore() noexcept;
// After a stop and continue: the settings found now become the saved ones (the user may
// have changed them meanwhile), raw mode is taken back if it was on, and the restore is
// armed again. The screen re-applies its own state. Continued in the background, the
// program is stopped again until it is in the foreground (await_foreground); false when it
// cannot be, and then nothing was changed or written.
bool resume_after_continue();

// Job control. The program's process group is the terminal `fd`'s foreground group, or
// `fd` is not the controlling terminal (nothing to share it with). Async-signal-safe.
bool in_foreground(int fd);
// Before the program changes the terminal or writes to it: in the background, the program
// stops its process group with SIGTTOU, as the kernel would for a tcsetattr, until it is
// continued in the foreground (fg); continued in the background (bg), it stops again.
// False when it stays in the background: SIGTTOU ignored or blocked, or an orphaned group
// whose stops the kernel discards. Nothing is written or changed meanwhile.
bool await_foreground(int fd);

// The handlers: SIGTSTP restores and stops; SIGCONT, SIGWINCH and SIGINT set flags (SIGINT
// also posts a break to the keyboard's self-pipe, whose read end key waits poll); SIGPIPE
// is ignored. The self-pipe is opened here. SIGTTOU
// and SIGTTIN keep their default action and are never blocked, so that job control stops
// a background job. Every signal whose default action ends the process restores and
// re-raises with the default action, except one ignored at start, which stays ignored:
// those handlers come with the first thing to undo (take_terminal, set_undo_output, a
// file watched by watch_input), since until then the default action does the same.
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

// For tests: forget the terminal, the slots and the flags.
void reset_for_test();

}  // namespace easter::tty
