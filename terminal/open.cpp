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
//   discard_keys      pending breaks dropped; on a dumb    keyboard_discard
//                     terminal what it holds too
//   begin_read        -; on a dumb terminal as standard    -
//                     input: its mode for the read (and
//                     next_key notes a reply's echo cut off,
//                     and takes a line cut by Ctrl-C as the
//                     break)
//   screen_change     what terminal_service learned of a resize or a continue: the size,
//                     the cursor the terminal reported
//
// The screen is in use when either stream is the terminal; the keyboard only when standard
// input is. A resize or a continue after a stop is seen to by the key devices, since a
// wait for a key is what those signals interrupt; they answer it as screen_changed, and
// screen_change tells the console what changed.
#include "terminal/open.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "keyboard/breaks.h"
#include "runtime/cp437.h"
#include "terminal/signals.h"
#include "terminal/tty.h"

namespace easter {

namespace {

UnixConsole& of(void* self) { return *static_cast<UnixConsole*>(self); }

// --- A hang-up ------------------------------------------------------------------------
// A read of the terminal that ended because the terminal hung up, with no SIGHUP for the
// program (the shell ignored it, or the program started with it ignored): the program ends
// as that signal ends it, in whatever state, and never as if the input had merely ended.
void end_if_hung_up(int fd) {
  if (tty::hung_up(fd)) tty::end_as_killed_by(SIGHUP);
}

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
// A stream that gathers holds its bytes for the read that may wait (next_stdin_key).
void flush_stdout(void* self) {
  OutputStream& out = of(self).out;
  if (out.gathers) {
    output_hold(out);
  } else {
    output_flush(out);
  }
}
// A write to the screen that failed because the terminal hung up ends the program as
// SIGHUP would, where no read of the terminal would see it (standard input redirected).
void flush_screen_and_stdout(void* self) {
  UnixConsole& u = of(self);
  screen_flush(u.terminal.screen);
  if (u.terminal.screen.write_failed) end_if_hung_up(u.terminal.screen.fd);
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

// --- Standard input, redirected -------------------------------------------------------
constexpr KeyRead break_key_read{KeyStatus::key, {KeyKind::break_key, 0}, 0};
constexpr KeyRead screen_changed_read{KeyStatus::screen_changed, {}, 0};

// One byte of standard input. The interrupt signal (Ctrl-C on the terminal while ISIG is
// on, or kill -INT) stands for Ctrl-Break; a pipe that has nothing yet is waited on by
// wait_with_breaks, which the break ends at once. A byte already in the pipe is taken with
// one call that cannot wait; only an empty pipe gets the wait, so no break can slip in
// between the flag's check and a read that blocks. The signals' flags
// are taken only when one of those signals came.
// The byte when a signal came, or when nothing read ahead is left.
KeyRead next_stdin_key_slowly(UnixConsole& u, bool came) {
  if (came) terminal_service(u.terminal);
  if (u.terminal.changed) {
    if (came) tty::signal_came = 1;  // a break that came too is taken at the next call
    return screen_changed_read;
  }
  if (came && take_breaks() > 0) return break_key_read;
  if (u.in.next != u.in.end) return input_read_byte(u.in);
  if (!u.in.seekable && !u.in.at_end) {
    KeyRead ready;
    if (input_read_ready_byte(u.in, ready)) {
      output_note_input(u.out, 1);
      return ready;
    }
    output_flush(u.out);  // the wait below may be long: what was gathered goes out first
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
  const KeyRead read = input_read_more(u.in);
  if (read.status == KeyStatus::key) output_note_input(u.out, u.in.end);
  return read;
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
// Its own line discipline edits and echoes the reply: line mode (canonical, the echo as
// found) while a reply is read, key mode (a byte, no echo) for a single key, its own
// settings otherwise.
// A canonical read hands over one whole line; what the reply left of it (behind a CR, with
// ICRNL off) goes with the reply.
void dumb_terminal_reads(void* self, ReadKind kind) {
  UnixConsole& u = of(self);
  u.dumb.reading_reply = kind == ReadKind::reply_line;
  u.dumb.break_follows = false;
  u.in.at_end = false;  // a terminal's end of file ends one read, not the terminal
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

// A line that line mode handed over, as keys (tty::LineEnds): one that the interrupt
// character cut short is followed by the break, an empty one is the break at once; the end
// of file's character is no key, and alone it ends the input. `fresh`: the read just made
// brought `read`, the line's first byte.
KeyRead take_line(UnixConsole& u, KeyRead read, bool fresh) {
  const tty::LineEnds ends = tty::line_ends();
  if (!fresh || !ends.by_interrupt) return read;
  if (read.status == KeyStatus::end_of_input) {  // nothing before the interrupt character
    u.in.at_end = false;
    return break_key_read;
  }
  if (read.status != KeyStatus::key) return read;
  const auto last = static_cast<unsigned char>(u.in.buffer[u.in.end - 1]);
  if (last == ends.end_of_file && ends.end_of_file != 0) {
    if (u.in.end == 1) {
      u.in.at_end = true;
      return {KeyStatus::end_of_input, {}, 0};
    }
    --u.in.end;  // the text before it goes on as the start of the line
  } else if (last != '\n' && (ends.second_end == 0 || last != ends.second_end)) {
    u.dumb.break_follows = true;
  }
  return read;
}

KeyRead next_reply_key(UnixConsole& u) {
  const bool fresh = u.in.next == u.in.end;
  if (fresh && u.dumb.break_follows) {
    u.dumb.break_follows = false;
    return break_key_read;
  }
  const KeyRead read = next_stdin_key(&u);
  const bool took_bytes = fresh && (read.status != KeyStatus::key || u.in.next == 1);
  if (read.status == KeyStatus::end_of_input || read.status == KeyStatus::device_error) {
    end_if_hung_up(u.in.fd);
  }
  return take_line(u, read, took_bytes && read.key.kind == KeyKind::character);
}

// A single key that came with a line end behind it, both there at once: a host that sends
// a line at Enter (Emacs's shell) sent them, and the line end is the Enter that sent the
// key, not a key of its own (an empty reply next, or an empty line for the shell). A
// keyboard sends no two bytes at once.
void take_line_end_sent_with(UnixConsole& u, const KeyRead& read) {
  const bool character = read.status == KeyStatus::key && read.key.kind == KeyKind::character;
  if (!character || read.key.code == '\r' || read.key.code == '\n' || u.in.next != u.in.end) {
    return;
  }
  int held = 0;
  if (::ioctl(u.in.fd, FIONREAD, &held) != 0 || held <= 0) return;
  char next = 0;
  if (::read(u.in.fd, &next, 1) != 1 || next == '\n' || next == '\r') return;
  u.in.buffer[0] = next;  // a key of its own, typed ahead: it is the next one read
  u.in.next = 0;
  u.in.end = 1;
}

// The echo of a reply cut off before its line end (by the break, or characters and then
// the input's end) leaves the terminal's row open.
KeyRead next_dumb_terminal_key(void* self) {
  UnixConsole& u = of(self);
  const KeyRead read = u.dumb.reading_reply ? next_reply_key(u) : next_stdin_key(self);
  if (!u.dumb.reading_reply &&
      (read.status == KeyStatus::end_of_input || read.status == KeyStatus::device_error)) {
    end_if_hung_up(u.in.fd);
  }
  if (!u.dumb.reading_reply) take_line_end_sent_with(u, read);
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

// What the terminal holds is dropped with what was read ahead of it.
void discard_dumb_terminal_keys(void* self) {
  UnixConsole& u = of(self);
  take_breaks();
  u.in.next = u.in.end;
  u.dumb.break_follows = false;
  ::tcflush(u.in.fd, TCIFLUSH);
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

RowsOnResize rows_on_resize(RowsAtNewWidth found) {
  switch (found) {
    case RowsAtNewWidth::cut:
      return RowsOnResize::cut;
    case RowsAtNewWidth::reflowed:
      return RowsOnResize::reflowed;
    case RowsAtNewWidth::unknown:
      break;
  }
  return RowsOnResize::unknown;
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
    d.discard_keys = discard_dumb_terminal_keys;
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
  // Output gathers while the next read of a file or a pipe cannot wait; a screen's is
  // written at every update.
  unix_console.out.gathers =
      unix_console.in.tells_waits && !unix_console.terminal.screen_on_terminal;
  console = ConsoleState{};
  console.width = start.width;
  console.height = start.height;
  place_cursor(console, start.row, start.column);
  console.input_is_console = start.input_is_console;
  console.output_is_console = start.output_is_console;
  console.devices = unix_devices(unix_console, start);
  // Keys from standard input may never wait (a file, a pipe that always holds a byte): the
  // interrupt, a resize and a continue come in at once, as the byte path looks for them.
  if (console.devices.next_key != next_terminal_key) let_posts_in_at_once();
  console.rows_on_resize = rows_on_resize(unix_console.terminal.found.rows_at_new_width);
  console.reply_edited_by_terminal = start.dumb_input;
  console.reply_echoed = start.dumb_input && start.dumb_output;
  console.shared_with_output = unix_console.terminal.screen.shared_with_reader;
  unix_console.dumb = DumbTerminal{};
  unix_console.dumb.output = start.dumb_output;
  unix_console.dumb.glyphs_utf8 = start.dumb_output && cp437::locale_is_utf8();
}

bool output_lost(const ConsoleState& console, const UnixConsole& unix_console) {
  return unix_console.out.lost ||
         (console.output_is_console && unix_console.terminal.screen.write_failed);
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
  output_flush(unix_console.out);  // what a stream gathered
  terminal_close(unix_console.terminal, console.key_line_shown, cursor_row(console),
                 console.column);
  tty::give_back_input();
}

}  // namespace easter
