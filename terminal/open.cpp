#include "terminal/open.h"

#include <poll.h>
#include <signal.h>

#include "terminal/tty.h"

namespace easter {

namespace {

UnixConsole& of(void* self) { return *static_cast<UnixConsole*>(self); }

// --- Redirected streams ---------------------------------------------------------------
void write_out(void* self, std::string_view bytes) { output_append(of(self).out, bytes); }
void flush(void* self) { output_flush(of(self).out); }

// One byte of standard input. The interrupt signal (Ctrl-C on the terminal while ISIG is
// on, or kill -INT) stands for Ctrl-Break; a pipe that has nothing yet is waited on
// together with the signal's self-pipe, so the break comes at once.
KeyRead read_key(void* self) {
  UnixConsole& u = of(self);
  if (tty::take_breaks() > 0) return {KeyStatus::key, {KeyKind::break_key, 0}, 0};
  if (!u.in.seekable && u.in.next == u.in.end && !u.in.at_end && tty::break_pipe() >= 0) {
    pollfd fds[2] = {{u.in.fd, POLLIN, 0}, {tty::break_pipe(), POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0) {
      terminal_service(u.terminal);
    }
    if ((fds[1].revents & POLLIN) != 0 && tty::take_breaks() > 0) {
      return {KeyStatus::key, {KeyKind::break_key, 0}, 0};
    }
  }
  return input_read_byte(u.in);
}
// A redirected input has no queue of its own to test or empty.
bool key_waiting(void*) { return true; }
void wait_for_key(void*) {}
void discard_keys(void*) { tty::take_breaks(); }

// --- The terminal ---------------------------------------------------------------------
Screen& screen_of(void* self) { return of(self).terminal.screen; }
Keyboard& keyboard_of(void* self) { return of(self).terminal.keyboard; }

void put_char(void* self, std::uint8_t row, std::uint8_t column, std::uint8_t code) {
  screen_put_char(screen_of(self), row, column, code);
}
void scroll_text_area(void* self) { screen_scroll(screen_of(self)); }
void show_cursor(void* self, std::uint8_t row, std::uint8_t column, CursorShape shape) {
  screen_show_cursor(screen_of(self), row, column, shape);
}
// Standard output on the terminal: the bell goes into the screen's output, in order.
void write_out_screen(void* self, std::string_view bytes) { screen_write_raw(screen_of(self), bytes); }
void flush_terminal(void* self) {
  UnixConsole& u = of(self);
  terminal_service(u.terminal);
  screen_flush(u.terminal.screen);
  output_flush(u.out);
}
bool key_waiting_terminal(void* self) { return keyboard_key_waiting(keyboard_of(self)); }
KeyRead read_key_terminal(void* self) { return keyboard_read(keyboard_of(self)); }
void wait_for_key_terminal(void* self) { keyboard_wait(keyboard_of(self)); }
void discard_keys_terminal(void* self) { keyboard_discard(keyboard_of(self)); }

// A typed character that code page 437 lacks: the bell, through standard output.
void refused(void* self) {
  UnixConsole& u = of(self);
  if (u.terminal.screen_on_terminal && u.terminal.screen.fd == 1) {
    write_out_screen(self, "\a");
  } else {
    write_out(self, "\a");
  }
  flush_terminal(self);
}
void interrupted(void* self) { terminal_service(of(self).terminal); }

void wire_terminal(ConsoleState& console, UnixConsole& u, ConsoleStreams streams) {
  console.input_is_console = streams.input_is_console;
  console.output_is_console = streams.output_is_console;
  console.devices.put_char = put_char;
  console.devices.scroll_text_area = scroll_text_area;
  console.devices.show_cursor = show_cursor;
  console.devices.flush = flush_terminal;
  if (streams.output_is_console) console.devices.write_out = write_out_screen;
  if (streams.input_is_console) {
    console.devices.key_waiting = key_waiting_terminal;
    console.devices.read_key = read_key_terminal;
    console.devices.wait_for_key = wait_for_key_terminal;
    console.devices.discard_keys = discard_keys_terminal;
  }
  u.terminal.keyboard.self = &u;
  u.terminal.keyboard.refused = refused;
  u.terminal.keyboard.interrupted = interrupted;
}

}  // namespace

void open_console(ConsoleState& console, UnixConsole& unix_console) {
  // A write to a closed pipe fails with EPIPE instead of ending the program.
  signal(SIGPIPE, SIG_IGN);
  unix_console.in = open_input_stream(0);
  unix_console.out = OutputStream{1, {}};
  console = ConsoleState{};
  console.devices.self = &unix_console;
  console.devices.write_out = write_out;
  console.devices.flush = flush;
  console.devices.read_key = read_key;
  console.devices.key_waiting = key_waiting;
  console.devices.wait_for_key = wait_for_key;
  console.devices.discard_keys = discard_keys;
  const ConsoleStreams streams = terminal_open(unix_console.terminal, console);
  if (unix_console.terminal.screen_on_terminal) wire_terminal(console, unix_console, streams);
}

void close_console(ConsoleState& console, UnixConsole& unix_console) {
  flush_output(console);
  terminal_close(unix_console.terminal, console);
  input_give_back(unix_console.in);
}

}  // namespace easter
