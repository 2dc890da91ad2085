// The terminal's settings and every end of the program on it. The settings found at start
// are kept; every change the program makes to the terminal registers its inverse here, and
// one restore, safe to call from a signal handler (signals.h), undoes them all in reverse
// order.
//
// With the handlers' flags, this is the terminal's file-static state: a signal handler
// must reach it.
#pragma once

#include <cstddef>
#include <string_view>

namespace easter::tty {

// Keeps the terminal `fd`'s settings (tcgetattr, once) and makes it the terminal that
// raw mode and the restore work on; `out_fd` receives the inverse bytes. False when `fd`
// is not a terminal.
bool take_terminal(int fd, int out_fd);
// Where the inverse bytes go, when that is not the terminal of take_terminal.
void set_undo_output(int out_fd);
// The saved settings' Backspace byte (VERASE), 127 when it is not set.
unsigned char erase_byte();

// Whether the terminal `fd` has hung up (its window closed, its link lost): its reads then
// end at once or fail, and so does every request of its settings. A read that fails for
// another reason (a background job's, say) leaves the settings readable.
bool hung_up(int fd);

// Raw mode from the saved settings, applied with TCSANOW so that type-ahead is kept;
// leave_raw_mode puts the saved settings back.
bool enter_raw_mode();
void leave_raw_mode();
// For a terminal that takes no escape sequences (TERM=dumb), whose own line discipline
// edits the reply: line mode is canonical mode, for a reply (the echo, erase, kill and the
// line's end as the saved settings have them; Ctrl-C and Ctrl-D as line_ends says); key
// mode takes one byte at a time without echo, for a single key. Both keep the rest of the
// saved settings, signals included, and are restored like raw mode; leave_raw_mode goes
// back to the saved settings.
bool enter_line_mode();
bool enter_key_mode();
// How line mode hands a line over besides its line end (LF, or the second line end where
// one is set): with `by_interrupt`, the interrupt character (Ctrl-C) hands over the text
// before it with no line end and no echo (a read of nothing, on an empty line), and the end
// of file's character (Ctrl-D) comes as a line end of its own, the last byte of the line.
struct LineEnds {
  bool by_interrupt = false;
  unsigned char end_of_file = 0;
  unsigned char second_end = 0;  // 0: none
};
LineEnds line_ends();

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
// Whether the terminal's row stands open, with text on it: an end by a signal then ends
// that row after the restore, as the break's key prompt ends its own, so that what the
// shell writes next starts a row of its own. Kept as the output goes; async-signal-safe.
void set_row_open(bool open) noexcept;
// The restore of an end by a signal: restore(), with the open row ended.
void restore_at_signal() noexcept;
// What a continue did with the terminal. Only where a stop handed the terminal back is it
// taken again (taken_back): the settings found now become the saved ones (the user may
// have changed them meanwhile), raw mode is taken back if it was on, the restore is armed
// again, and the screen re-applies its own state. Where nothing was handed back (a SIGCONT
// with no stop, or after a SIGSTOP) the terminal is left as it is (untouched), but for the
// program's mode, put back where a shell set its own settings meanwhile
// (settings_put_back). Continued in the background, a program that handed the terminal back
// is stopped again until it is in the foreground (await_foreground); in_background when it
// cannot be, and then nothing was changed or written.
enum class Continued : unsigned char { untouched, taken_back, settings_put_back, in_background };
Continued resume_after_continue();

// For tests: forget the terminal, the slots and the signals' flags.
void reset_for_test();

}  // namespace easter::tty
