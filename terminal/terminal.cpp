// Setting the terminal up as the console, and its end.
#include "terminal/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "keyboard/breaks.h"
#include "keyboard/terminfo.h"
#include "runtime/cp437.h"
#include "terminal/signals.h"
#include "terminal/tty.h"

namespace easter {

namespace {

bool takes_no_escapes(const char* term) {
  return term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
}

// The terminal moves the rest of a row itself (ICH, DCH): the types known to, by the start
// of their name (xterm and the terminals that call themselves so, VTE's, tmux, screen, st,
// urxvt, kitty, foot, alacritty, Konsole, the Linux console), else as terminfo tells.
bool terminal_shifts_cells(const char* term) {
  static constexpr std::string_view known[] = {"xterm",  "vte",       "gnome",   "tmux",
                                               "screen", "st",        "rxvt",    "kitty",
                                               "foot",   "alacritty", "konsole", "linux"};
  const std::string_view type = term;
  for (const std::string_view name : known) {
    if (type.substr(0, name.size()) == name &&
        (type.size() == name.size() || type[name.size()] == '-')) {
      return true;
    }
  }
  return shifts_cells(term);
}

std::uint8_t clamp_size(unsigned short n, std::uint8_t unknown) {
  if (n == 0) return unknown;
  return static_cast<std::uint8_t>(n > 255 ? 255 : n);
}

int open_controlling_terminal(TerminalConsole& t) {
  if (t.own_fd < 0) t.own_fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  return t.own_fd;
}

bool same_terminal(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) &&
         S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev;
}

// Standard output on a terminal is the console only where that terminal is the controlling
// one (tcgetsid answers for that one alone): on another (easter > /dev/pts/3) it is a
// redirected output, as a file is, and gets the transcript, with no questions asked of it
// and nothing moved on it. Without a controlling terminal, standard input's terminal
// stands for it.
bool output_on_console(TerminalConsole& t, bool in_tty) {
  if (::isatty(1) != 1) return false;
  if (::tcgetsid(1) >= 0) return true;
  if (open_controlling_terminal(t) >= 0) return false;
  return !in_tty || same_terminal(0, 1);
}

// Standard output is a pipe or a socket: its reader (tee, head) may write on the terminal
// too, between the program's updates.
bool output_to_reader() {
  struct stat st {};
  return ::fstat(1, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// Where the cursor stands as the run starts: where the terminal reported it, within the
// start's size; a terminal that does not answer is taken to stand in column 1 of its last
// row, the usual place after a shell prompt, so that the start scrolls once and the last
// row stays free.
void start_position(const TerminalFound& found, TerminalStart& start) {
  start.row = start.height;
  start.column = 1;
  if (!found.reports_cursor) return;
  start.row = std::min(found.row, start.height);
  start.column = std::min(found.column, start.width);
}

// The cursor's position after a change, within `width` x `height`; 0, 0 when the terminal
// did not answer at start, or does not now. With standard input redirected the report is
// read from the terminal all the same, in raw mode for that moment, as at start.
void changed_position(TerminalConsole& t, std::uint8_t width, std::uint8_t height,
                      std::uint8_t& row, std::uint8_t& column) {
  row = column = 0;
  if (!t.found.reports_cursor || t.keyboard.ended) return;
  const bool borrowed = t.keyboard.fd < 0;
  if (borrowed && (t.report_fd < 0 || !tty::enter_raw_mode())) return;
  if (borrowed) t.keyboard.fd = t.report_fd;
  screen_request_cursor_position(t.screen);
  keyboard_await_round(t.keyboard, cursor_report_deadline_ms);
  // Nothing was asked between the two requests: two reports that differ tell that the
  // first was a key typed (Shift-F3 is CSI 1 ; 2 R), and the cursor is where the last says.
  const RoundReports& reports = t.keyboard.round;
  if (reports.seen == 2 && !(reports.first == reports.last)) {
    keyboard_release_first_report(t.keyboard);
  }
  const bool answered = reports.seen > 0;
  if (answered) {
    row = reports.last.row;
    column = reports.last.column;
  }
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
  const bool out_tty = output_on_console(t, in_tty);
  const char* term = std::getenv("TERM");
  if (takes_no_escapes(term) || (!in_tty && !out_tty)) {
    // The end by a signal ends the row the terminal leaves open: on standard output, or
    // on the terminal that echoes the reply.
    start.dumb_input = in_tty && tty::await_foreground(0) && tty::take_terminal(0, out_tty ? 1 : 0);
    start.dumb_output = out_tty;
    if (out_tty && !start.dumb_input) tty::set_undo_output(1);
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
  t.found = found_by_type(term, in_tty);
  t.screen = make_screen(out_fd, start.width, start.height, utf8,
                         t.found.kind == TerminalKind::linux_console);
  t.screen.raw_output = in_tty;  // raw mode, output processing off, for the whole run
  t.screen.shared_with_reader = in_tty && !out_tty && output_to_reader();
  t.screen.shifts_cells = terminal_shifts_cells(term);
  t.keyboard = make_keyboard(in_fd, tty::erase_byte(), utf8);
  // Every wait from here on is the keyboard's or wakes as its waits do.
  hold_posts_for_the_waits();
  t.screen_on_terminal = true;
  // Raw mode for reading keys, and for the moment of the cursor report in any case. The
  // questions and the cursor position in one round trip.
  if (in_fd >= 0) tty::enter_raw_mode();
  ask_terminal(t.found, t.screen, t.keyboard);
  // A stop while the answers were awaited handed the terminal back, whose line discipline
  // then held them: once continued, the terminal is taken again and asked again, and the
  // answers it held come first.
  if (tty::take_continued()) {
    keyboard_forget_held(t.keyboard);
    if (tty::resume_after_continue() == tty::Continued::taken_back) {
      ask_terminal(t.found, t.screen, t.keyboard);
    }
  }
  start_position(t.found, start);
  if (!in_tty) {
    tty::leave_raw_mode();
    t.report_fd = t.keyboard.fd;
    t.keyboard.fd = -1;  // keys come from standard input; Ctrl-Break still from the signal
  }
  // Every change's inverse first, then the changes. A start on the last row is left to the
  // console: its text area scrolls when the first character comes, and the last row stays
  // as it is.
  register_run_undo(t.found, t.screen);
  t.keyboard.decoder.modify_other_keys = decodes_modify_other_keys(t.found);
  t.keyboard.decoder.ctrl_arrows_by_csi = ctrl_arrows_by_csi(t.found);
  t.keyboard.decoder.keypad_edits = keypad_edits(t.found);
  screen_start(t.screen, start.row, start.column);
  start.input_is_console = in_tty;
  start.output_is_console = out_tty;
  return start;
}

void terminal_service(TerminalConsole& t) {
  const bool resized = tty::take_resize();
  const bool any_continue = tty::take_continued();
  if (any_continue) keyboard_forget_held(t.keyboard);  // the shell may have read meanwhile
  const tty::Continued resumed =
      any_continue ? tty::resume_after_continue() : tty::Continued::untouched;
  // Nothing is taken back, and nothing asked of the terminal, while the program is in the
  // background. A continue that found the terminal as the program left it changes nothing
  // on the screen; one after which the terminal was taken again, or its settings put back
  // (the shell had it meanwhile), shows the open line again below what the shell wrote.
  if (resumed == tty::Continued::in_background) return;
  const bool continued = resumed != tty::Continued::untouched;
  if (!t.screen_on_terminal || (!continued && !resized)) return;
  if (!tty::in_foreground(t.screen.fd)) return;
  winsize size{};
  if (::ioctl(t.screen.fd, TIOCGWINSZ, &size) != 0) size = winsize{};
  const std::uint8_t width = clamp_size(size.ws_col, t.screen.width);
  const std::uint8_t height = std::max<std::uint8_t>(clamp_size(size.ws_row, t.screen.height), 2);
  // Asked before the region is set again, which homes the cursor.
  changed_position(t, width, height, t.changed_row, t.changed_column);
  screen_resized(t.screen, width, height, t.changed_row, t.changed_column);
  if (resumed == tty::Continued::taken_back) screen_resume(t.screen);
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
