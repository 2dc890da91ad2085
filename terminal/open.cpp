// The console's devices on a Unix process, chosen in one step from what the standard
// streams turned out to be:
//
//   device            stream redirected (or no screen)     the terminal's screen and keyboard
//   put_char          -                                    screen_put_char
//   move_cells        -                                    screen_move_cells
//   scroll_text_area  -                                    screen_scroll
//   scroll_screen     -                                    screen_scroll_whole
//   key_line_drawn    -                                    screen_key_line
//   show_cursor       -                                    screen_show_cursor
//   write_out         output_append (standard output)      screen_write_raw, when standard
//                                                          output is the terminal
//   write_text        output_append; on a dumb terminal    (the screen takes the text)
//                     the control codes as glyphs
//   flush             output_flush                         screen_flush, then output_flush
//   key_waiting       true: a byte may always be read      keyboard_key_waiting
//   next_key          input_read_byte, or the break        keyboard_wait, then keyboard_take
//   await_key         nothing to wait for                  keyboard_wait
//   discard_keys      pending breaks dropped               keyboard_discard
//   begin_read        -; on a dumb terminal as standard    -
//                     input: its mode for the read (and
//                     next_key notes a reply's echo cut off)
//   screen_change     what terminal_service learned of a resize or a continue: the size,
//                     the cursor the terminal reported
//
// The screen is in use when either stream is the terminal; the keyboard only when standard
// input is. A resize or a continue after a stop is seen to by the key devices, since a
// wait for a key is what those signals interrupt; they answer it as screen_changed, and
// screen_change tells the console what changed.
#include "terminal/open.h"

#include <poll.h>

#include <csignal>

#include "keyboard/breaks.h"
#include "runtime/cp437.h"
#include "terminal/signals.h"
#include "terminal/tty.h"

namespace easter {

namespace {

UnixConsole& of(void* self) { return *static_cast<UnixConsole*>(self); }

// --- Standard output ------------------------------------------------------------------
// On a terminal shared with the pipe's reader, the reader may write these bytes there too.
void append_to_stdout(void* self, std::string_view bytes) {
  UnixConsole& u = of(self);
  output_append(u.out, bytes);
  if (u.terminal.screen_on_terminal) screen_output_written(u.terminal.screen);
}
// Standard output on the terminal: the bell goes into the screen's output, in order.
void append_to_screen(void* self, std::string_view bytes) {
  screen_write_raw(of(self).terminal.screen, bytes);
}
// A text on a terminal that takes no escape sequences: its runs of printable bytes as they
// are, each control code as its code page 437 glyph (or "?" outside a UTF-8 locale), so
// that nothing typed into the reply acts on the terminal when the sentence shows it.
void append_glyphs_to_stdout(void* self, std::string_view text) {
  UnixConsole& u = of(self);
  std::size_t from = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool control = i < text.size() && (static_cast<std::uint8_t>(text[i]) < 0x20 ||
                                             static_cast<std::uint8_t>(text[i]) == 0x7F);
    if (i < text.size() && !control) continue;
    if (i > from) output_append(u.out, text.substr(from, i - from));
    if (control) {
      std::string glyph;  // at most three bytes: no allocation
      cp437::append_glyph(glyph, static_cast<std::uint8_t>(text[i]), u.dumb.glyphs_utf8);
      output_append(u.out, glyph);
    }
    from = i + 1;
  }
  if (!text.empty()) tty::set_row_open(true);  // a text never ends with a line feed
}
// Standard output on a terminal that takes no escape sequences: whether its row stands
// open, for an end by a signal.
void append_to_dumb_terminal(void* self, std::string_view bytes) {
  output_append(of(self).out, bytes);
  if (!bytes.empty()) tty::set_row_open(bytes.back() != '\n');
}
void flush_stdout(void* self) { output_flush(of(self).out); }
void flush_screen_and_stdout(void* self) {
  UnixConsole& u = of(self);
  screen_flush(u.terminal.screen);
  output_flush(u.out);
}

// --- The screen -----------------------------------------------------------------------
void put_on_screen(void* self, std::uint8_t row, std::uint8_t column, std::uint8_t code) {
  screen_put_char(of(self).terminal.screen, row, column, code);
}
bool move_screen_cells(void* self, std::uint8_t row, std::uint8_t column, std::uint8_t to, int by) {
  return screen_move_cells(of(self).terminal.screen, row, column, to, by);
}
void scroll_text_area(void* self) { screen_scroll(of(self).terminal.screen); }
void scroll_whole_screen(void* self) { screen_scroll_whole(of(self).terminal.screen); }
void key_line_drawn(void* self) { screen_key_line(of(self).terminal.screen, true); }
void show_screen_cursor(void* self, std::uint8_t row, std::uint8_t column, CursorShape shape) {
  screen_show_cursor(of(self).terminal.screen, row, column, shape);
}

// --- A hang-up ------------------------------------------------------------------------
// A read of the terminal that ended because the terminal hung up, with no SIGHUP for the
// program (the shell ignored it, or the program started with it ignored): the program ends
// as that signal ends it, in whatever state, and never as if the input had merely ended.
void end_if_hung_up(int fd) {
  if (tty::hung_up(fd)) tty::end_as_killed_by(SIGHUP);
}

// --- Standard input, redirected -------------------------------------------------------
constexpr KeyRead break_key_read{KeyStatus::key, {KeyKind::break_key, 0}, 0};
constexpr KeyRead screen_changed_read{KeyStatus::screen_changed, {}, 0};

// One byte of standard input. The interrupt signal (Ctrl-C on the terminal while ISIG is
// on, or kill -INT) stands for Ctrl-Break; a pipe that has nothing yet is waited on by
// wait_with_breaks, which the break ends at once. A byte already in the pipe is taken with
// one call that cannot wait; only an empty pipe gets the wait, so no break can slip in
// between the flag's check and a read that blocks. The signals' flags
// are taken only when one of those signals came.
// A signal came, or nothing read ahead is left: out of line, so that the byte path needs
// no registers saved.
[[gnu::noinline]] KeyRead next_stdin_key_slowly(UnixConsole& u, bool came) {
  if (came) terminal_service(u.terminal);
  if (u.terminal.changed) {
    if (came) tty::signal_came = 1;  // a break that came too is taken at the next call
    return screen_changed_read;
  }
  if (came && take_breaks() > 0) return break_key_read;
  if (u.in.next != u.in.end) return input_read_byte(u.in);
  if (!u.in.seekable && !u.in.at_end) {
    KeyRead ready;
    if (input_read_ready_byte(u.in, ready)) return ready;
    pollfd fds[1] = {{u.in.fd, POLLIN, 0}};
    while (wait_with_breaks(fds, 1, -1) < 0 && errno == EINTR) {
      terminal_service(u.terminal);
      if (u.terminal.changed) return screen_changed_read;
      if (take_breaks() > 0) return break_key_read;
    }
    // A break that woke the wait; or none, and the read below waits by itself should the
    // wait have failed outright.
    if (take_breaks() > 0) return break_key_read;
  }
  return input_read_byte(u.in);
}

KeyRead next_stdin_key(void* self) {
  UnixConsole& u = of(self);
  const bool came = tty::take_signal_came();
  if (!came && !u.terminal.changed && u.in.next != u.in.end) return input_read_byte(u.in);
  return next_stdin_key_slowly(u, came);
}
// A redirected input has no queue of its own to test or empty.
bool stdin_key_waiting(void*) { return true; }
void await_stdin_key(void*) {}
void discard_stdin_keys(void*) { take_breaks(); }

// --- A dumb terminal as standard input -------------------------------------------------
// Its own line discipline edits and echoes the reply: line mode (canonical, echo) while a
// reply is read, key mode (a byte, no echo) for a single key, its own settings otherwise.
// A canonical read hands over one whole line; what the reply left of it (behind a CR, with
// ICRNL off) goes with the reply.
void dumb_terminal_reads(void* self, ReadKind kind) {
  UnixConsole& u = of(self);
  u.dumb.reading_reply = kind == ReadKind::reply_line;
  u.in.whole_lines = kind == ReadKind::reply_line;
  if (kind == ReadKind::reply_line) {
    tty::enter_line_mode();
  } else if (kind == ReadKind::single_key) {
    tty::enter_key_mode();
  } else {
    u.in.next = u.in.end;
    tty::leave_raw_mode();
  }
}

// The echo of a reply cut off before its line end (the break's ^C, or characters and then
// the input's end) leaves the terminal's row open.
KeyRead next_dumb_terminal_key(void* self) {
  UnixConsole& u = of(self);
  const KeyRead read = next_stdin_key(self);
  if (read.status == KeyStatus::end_of_input || read.status == KeyStatus::device_error) {
    end_if_hung_up(u.in.fd);
  }
  if (u.dumb.reading_reply) {
    const bool character = read.status == KeyStatus::key && read.key.kind == KeyKind::character;
    if (character && (read.key.code == '\r' || read.key.code == '\n')) {
      u.dumb.echo_left_open = false;
    } else if (read.status == KeyStatus::key) {
      u.dumb.echo_left_open = true;
      tty::set_row_open(true);
    }
  }
  return read;
}

// --- The keyboard ---------------------------------------------------------------------
// A change of the screen waits as a key would: the console takes it first.
bool terminal_key_waiting(void* self) {
  UnixConsole& u = of(self);
  terminal_service(u.terminal);
  const bool waiting = keyboard_key_waiting(u.terminal.keyboard);
  return waiting || u.terminal.changed;
}
// A signal that interrupts the wait is serviced, then the wait goes on, unless the screen
// changed: the console shows it again first. A resize that came with the key that ended the
// wait is served before that key, which stays queued.
void await_terminal_key(void* self) {
  UnixConsole& u = of(self);
  bool settled = false;
  while (!settled) {
    terminal_service(u.terminal);
    if (u.terminal.changed) return;
    settled = keyboard_wait(u.terminal.keyboard);
  }
  terminal_service(u.terminal);
}
KeyRead next_terminal_key(void* self) {
  await_terminal_key(self);
  Keyboard& keyboard = of(self).terminal.keyboard;
  if (of(self).terminal.changed) return screen_changed_read;
  const KeyRead read = keyboard_take(keyboard);
  if (read.status != KeyStatus::key) end_if_hung_up(keyboard.fd);
  return read;
}
void discard_terminal_keys(void* self) { keyboard_discard(of(self).terminal.keyboard); }

ScreenChange take_terminal_change(void* self) {
  TerminalConsole& t = of(self).terminal;
  const ScreenChange change{t.screen.width, t.screen.height, t.changed_row, t.changed_column,
                            t.continued};
  t.changed = t.continued = false;
  return change;
}

ConsoleDevices unix_devices(UnixConsole& u, const TerminalStart& start) {
  const bool screen = u.terminal.screen_on_terminal;
  const bool keyboard = screen && start.input_is_console;
  ConsoleDevices d;
  d.self = &u;
  if (screen) {
    d.put_char = put_on_screen;
    d.move_cells = move_screen_cells;
    d.scroll_text_area = scroll_text_area;
    d.scroll_screen = scroll_whole_screen;
    d.key_line_drawn = key_line_drawn;
    d.show_cursor = show_screen_cursor;
  }
  d.write_out = screen && start.output_is_console ? append_to_screen
                : start.dumb_output               ? append_to_dumb_terminal
                                                  : append_to_stdout;
  d.write_text = start.dumb_output ? append_glyphs_to_stdout : append_to_stdout;
  d.flush = screen ? flush_screen_and_stdout : flush_stdout;
  d.key_waiting = keyboard ? terminal_key_waiting : stdin_key_waiting;
  d.next_key = keyboard ? next_terminal_key : next_stdin_key;
  d.await_key = keyboard ? await_terminal_key : await_stdin_key;
  d.discard_keys = keyboard ? discard_terminal_keys : discard_stdin_keys;
  if (start.dumb_input) {
    d.next_key = next_dumb_terminal_key;
    d.begin_read = dumb_terminal_reads;
  }
  d.screen_change = take_terminal_change;
  return d;
}

}  // namespace

void open_console(ConsoleState& console, UnixConsole& unix_console) {
  unix_console.in = open_input_stream(0);
  tty::watch_input(&unix_console.in);
  unix_console.out = OutputStream{1, {}};
  const TerminalStart start = terminal_open(unix_console.terminal);
  console = ConsoleState{};
  console.width = start.width;
  console.height = start.height;
  place_cursor(console, start.row, start.column);
  console.input_is_console = start.input_is_console;
  console.output_is_console = start.output_is_console;
  console.devices = unix_devices(unix_console, start);
  console.reply_edited_by_terminal = start.dumb_input;
  console.reply_echoed = start.dumb_input && start.dumb_output;
  console.shared_with_output = unix_console.terminal.screen.shared_with_reader;
  unix_console.dumb = DumbTerminal{};
  unix_console.dumb.output = start.dumb_output;
  unix_console.dumb.glyphs_utf8 = start.dumb_output && cp437::locale_is_utf8();
}

void close_console(ConsoleState& console, UnixConsole& unix_console) {
  // A start that ran out of memory may end before the devices were chosen: then only the
  // terminal is put back.
  if (console.devices.flush == nullptr) {
    terminal_close(unix_console.terminal, false, cursor_row(console), console.column);
    tty::give_back_input();
    return;
  }
  if (console.key_line_shown) hide_key_line(console);
  // The shell's prompt on a dumb terminal starts a row of its own: the row that the break's
  // report leaves open is ended, or with standard output elsewhere, a reply's cut-off echo
  // (through standard input, the terminal; a write there that fails changes nothing).
  if (unix_console.dumb.output && console.out_column != 1) line_end(console);
  if (!unix_console.dumb.output && unix_console.dumb.echo_left_open) write_all(0, "\r\n");
  flush_output(console);
  terminal_close(unix_console.terminal, console.key_line_shown, cursor_row(console),
                 console.column);
  tty::give_back_input();
}

}  // namespace easter
