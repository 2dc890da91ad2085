// Setting the terminal up as the console, and its end.
#include "terminal/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "terminal/cp437.h"
#include "terminal/tty.h"

namespace easter {

namespace {

// How long the terminal has to answer the cursor position request.
constexpr int cursor_report_deadline_ms = 1000;

bool takes_no_escapes(const char* term) {
  return term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
}

std::uint8_t clamp_size(unsigned short n, std::uint8_t unknown) {
  if (n == 0) return unknown;
  return static_cast<std::uint8_t>(n > 255 ? 255 : n);
}

int open_controlling_terminal(TerminalConsole& t) {
  if (t.own_fd < 0) t.own_fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  return t.own_fd;
}

// The cursor where the terminal has it now; a terminal that does not answer is taken to
// stand in column 1 of its last row, the usual place after a shell prompt, so that the
// start scrolls once and the last row stays free. The same round trip asks for the modes
// the program changes, for every end to put back (keyboard.modes).
void start_position(TerminalConsole& t, TerminalStart& start) {
  start.row = start.height;
  start.column = 1;
  if (t.keyboard.fd < 0) return;
  screen_request_modes(t.screen);
  screen_request_cursor_position(t.screen);
  std::uint8_t row = 0, column = 0;
  if (!keyboard_cursor_report(t.keyboard, cursor_report_deadline_ms, row, column)) return;
  t.reports_cursor = true;
  // The report's row and column are 1 at least; the start's size bounds them.
  start.row = std::min(row, start.height);
  start.column = std::min(column, start.width);
}

// The cursor's position after a change, within `width` x `height`; 0, 0 when the terminal
// did not answer at start, or does not now. With standard input redirected the report is
// read from the terminal all the same, in raw mode for that moment, as at start.
void changed_position(TerminalConsole& t, std::uint8_t width, std::uint8_t height,
                      std::uint8_t& row, std::uint8_t& column) {
  row = column = 0;
  if (!t.reports_cursor || t.keyboard.ended) return;
  const bool borrowed = t.keyboard.fd < 0;
  if (borrowed && (t.report_fd < 0 || !tty::enter_raw_mode())) return;
  if (borrowed) t.keyboard.fd = t.report_fd;
  screen_request_cursor_position(t.screen);
  const bool answered = keyboard_cursor_report(t.keyboard, cursor_report_deadline_ms, row, column);
  if (borrowed) {
    t.keyboard.fd = -1;
    t.keyboard.keys.clear();  // typed on the terminal while standard input is elsewhere
    tty::leave_raw_mode();
  }
  if (!answered) return;  // row and column stay 0
  row = std::min(row, height);
  column = std::min(column, width);
}

// The screen's descriptor: standard output, else the controlling terminal, else standard
// input when the terminal cannot be opened by name (it is open for reading and writing).
int screen_fd(TerminalConsole& t, bool in_tty, bool out_tty) {
  if (out_tty) return 1;
  const int fd = open_controlling_terminal(t);
  return fd >= 0 ? fd : (in_tty ? 0 : -1);
}

}  // namespace

TerminalStart terminal_open(TerminalConsole& t) {
  TerminalStart start;
  tty::install_signal_handlers();
  const bool in_tty = ::isatty(0) == 1;
  const bool out_tty = ::isatty(1) == 1;
  const char* term = std::getenv("TERM");
  if (takes_no_escapes(term) || (!in_tty && !out_tty)) {
    start.dumb_input = in_tty && tty::await_foreground(0) && tty::take_terminal(0, -1);
    start.dumb_output = out_tty;
    return start;
  }
  const int out_fd = screen_fd(t, in_tty, out_tty);
  const int in_fd = in_tty ? 0 : open_controlling_terminal(t);
  const int tty_fd = in_fd >= 0 ? in_fd : out_fd;
  // A job started in the background takes the terminal once it is in the foreground; one
  // that cannot get there leaves the terminal alone, as if both streams were redirected.
  if (out_fd < 0 || !tty::await_foreground(tty_fd) || !tty::take_terminal(tty_fd, out_fd)) {
    return start;
  }
  winsize size{};
  if (::ioctl(out_fd, TIOCGWINSZ, &size) != 0) size = winsize{};
  start.width = clamp_size(size.ws_col, 80);
  // The text area needs a row besides the last one.
  start.height = std::max<std::uint8_t>(clamp_size(size.ws_row, 25), 2);
  const bool utf8 = cp437::locale_is_utf8();
  t.screen = make_screen(out_fd, start.width, start.height, utf8, std::strcmp(term, "linux") == 0);
  // Keypad transmit mode when standard input is the terminal: its editing keys then send
  // the standard sequences (st's Ins, Del and Ctrl-End do only then).
  if (in_tty) t.screen.keypad = keypad_strings(term);
  t.screen.raw_output = in_tty;  // raw mode, output processing off, for the whole run
  // urxvt answers no DECRQSS, and takes DECSCUSR 0 as a blinking block; its own cursor,
  // unless the user set cursorBlink, is a steady block.
  if (std::strncmp(term, "rxvt", 4) == 0) t.screen.unanswered_cursor_style = 2;
  t.keyboard = make_keyboard(in_fd, tty::erase_byte(), utf8);
  t.screen_on_terminal = true;
  // Raw mode for reading keys, and for the moment of the cursor report in any case.
  if (in_fd >= 0) tty::enter_raw_mode();
  start_position(t, start);
  if (!in_tty) {
    tty::leave_raw_mode();
    t.report_fd = t.keyboard.fd;
    t.keyboard.fd = -1;  // keys come from standard input; Ctrl-Break still from the signal
  }
  t.screen.modes = t.keyboard.modes;
  // A start on the last row is left to the console: its text area scrolls when the first
  // character comes, and the last row stays as it is.
  screen_start(t.screen, start.row, start.column);
  start.input_is_console = in_tty;
  start.output_is_console = out_tty;
  return start;
}

void terminal_service(TerminalConsole& t) {
  const bool continued = tty::take_continued();
  const bool resized = tty::take_resize();
  // Nothing is taken back, and nothing asked of the terminal, while the program is in the
  // background.
  if (continued && !tty::resume_after_continue()) return;
  if (!t.screen_on_terminal || (!continued && !resized)) return;
  if (!tty::in_foreground(t.screen.fd)) return;
  winsize size{};
  if (::ioctl(t.screen.fd, TIOCGWINSZ, &size) != 0) size = winsize{};
  const std::uint8_t width = clamp_size(size.ws_col, t.screen.width);
  const std::uint8_t height = std::max<std::uint8_t>(clamp_size(size.ws_row, t.screen.height), 2);
  // Asked before the region is set again, which homes the cursor.
  changed_position(t, width, height, t.changed_row, t.changed_column);
  screen_resized(t.screen, width, height, t.changed_row, t.changed_column);
  if (continued) screen_resume(t.screen);
  t.continued = t.continued || continued;
  t.changed = true;
}

void terminal_close(TerminalConsole& t, bool key_line_shown, std::uint8_t row,
                    std::uint8_t column) {
  if (t.screen_on_terminal) {
    screen_key_line(t.screen, key_line_shown);
    screen_leave_at(t.screen, row, column);
    screen_flush(t.screen);
  }
  tty::restore();
  if (t.own_fd >= 0) ::close(t.own_fd);
  t.own_fd = -1;
  t.screen_on_terminal = false;
}

}  // namespace easter
