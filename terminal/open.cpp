#include "terminal/open.h"

#include <signal.h>

namespace easter {

namespace {

UnixConsole& of(void* self) { return *static_cast<UnixConsole*>(self); }

void write_out(void* self, std::string_view bytes) { output_append(of(self).out, bytes); }
void flush(void* self) { output_flush(of(self).out); }
KeyRead read_key(void* self) { return input_read_byte(of(self).in); }
// A redirected input has no queue of its own to test or empty.
bool key_waiting(void*) { return true; }
void wait_for_key(void*) {}
void discard_keys(void*) {}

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
}

void close_console(ConsoleState& console, UnixConsole& unix_console) {
  flush_output(console);
  input_give_back(unix_console.in);
}

}  // namespace easter
