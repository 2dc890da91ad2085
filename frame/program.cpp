#include "frame/program.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

#include "dialogue/dialogue.h"
#include "numbers/numbers.h"
#include "runtime/messages.h"
#include "runtime/text.h"
#include "terminal/open.h"

namespace easter {

namespace {

// The pause before the key prompt's wait, so that a key already on its way is discarded
// rather than taken as the answer.
constexpr std::chrono::milliseconds key_prompt_pause{100};

// Both streams are the console: the terminal's screen and keyboard, or a dumb terminal,
// which is the console all the same though it takes no escape sequences (its line
// discipline edits the reply, and standard output is that terminal).
bool both_streams_the_console(const ConsoleState& console) {
  return (console.input_is_console && console.output_is_console) || console.reply_echoed;
}

// The end step shared by the error and the break: the key prompt when both streams are the
// console. The key is read as the question's is, one key without Enter.
void key_prompt(ConsoleState& console, const ErrorState& errors) {
  if (errors.error_code == 0 || !both_streams_the_console(console)) return;
  write_plain(console, "\r\n");
  write_plain(console, catalogue_text(message::hit_any_key));
  flush_output(console);
  std::this_thread::sleep_for(key_prompt_pause);
  const ReadingFor one_key(console, ReadKind::single_key);
  discard_keys(console);
  while (read_key(console).status == KeyStatus::screen_changed) {
  }
  write_plain(console, "\r\n");
  flush_output(console);
}

}  // namespace

std::string no87_message(const char* value) {
  if (value == nullptr) return {};
  std::string_view text(value);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text.empty()) return {};
  return std::string(text) + "\r\n";
}

std::string error_report(std::uint16_t error_code, FailingPlace place) {
  char address[10];
  std::snprintf(address, sizeof address, "%04X:%04X", unsigned{place.segment},
                unsigned{place.offset});
  std::string report = "\r\n";
  report.append(error_message(error_code));
  report.append(catalogue_text(message::in));
  report.append(catalogue_text(message::module));
  report.append(module_name);
  report.append(catalogue_text(message::at_address));
  report.append(address);
  report.append("\r\n");
  return report;
}

int exit_code_of(const ProgramStop& stop) {
  switch (stop.kind) {
    case StopKind::orderly_end:
      return 0;
    case StopKind::break_:
      return exit_break;
    case StopKind::run_time_error:
      break;
  }
  return stop.code < 256 ? stop.code : exit_failure;
}

int end_program(ConsoleState& console, ErrorState& errors) {
  errors.error_code = 0;
  flush_output(console);
  return 0;
}

int report_error(ConsoleState& console, ErrorState& errors, const ProgramStop& stop) {
  errors.error_code = stop.code;
  float_reset();
  write_plain(console, error_report(stop.code, stop.place));
  flush_output(console);
  key_prompt(console, errors);
  return exit_code_of(stop);
}

int break_program(ConsoleState& console, ErrorState& errors) {
  discard_keys(console);
  errors.error_code = error::break_condition;
  write_plain(console, catalogue_text(message::break_report));
  flush_output(console);
  key_prompt(console, errors);
  return exit_break;
}

namespace {

// The start and the dialogue, up to the end that the dialogue's stop asks for.
int run_program(ErrorState& errors, ConsoleState& console, UnixConsole& unix_console) {
  // NO87 chooses between a coprocessor and software floating point, and there is no such
  // choice here: its only effect is its message. That message is written once the console
  // is open, so that it goes through the console's glyphs like every other byte.
  const std::string no87 = no87_message(std::getenv("NO87"));
  float_reset();
  open_console(console, unix_console);
  if (!no87.empty()) {
    write_plain(console, no87);
    flush_output(console);
  }
  try {
    StringStore store = make_string_store();
    errors.error_code = 0;
    float_reset();
    run_dialogue(console, store);
    return end_program(console, errors);
  } catch (const ProgramStop& stop) {
    switch (stop.kind) {
      case StopKind::orderly_end:
        return end_program(console, errors);
      case StopKind::run_time_error:
        return report_error(console, errors, stop);
      case StopKind::break_:
        return break_program(console, errors);
    }
  }
  return exit_failure;
}

// No memory for what the start sets up, or for anything after it: the start-up form,
// straight to standard output with write(2), which needs none.
int out_of_memory(ErrorState& errors) {
  errors.error_code = error::startup_out_of_memory;
  write_all(1, "\r\n");
  write_all(1, error_message(error::startup_out_of_memory));
  write_all(1, "\r\n");
  return exit_failure;
}

}  // namespace

int start_program() {
  const bool output_closed = open_standard_descriptors();
  ErrorState errors;
  ConsoleState console;
  UnixConsole unix_console;
  int exit_code = 0;
  try {
    exit_code = run_program(errors, console, unix_console);
  } catch (const std::bad_alloc&) {
    output_flush(unix_console.out);  // what was gathered goes before the report
    exit_code = out_of_memory(errors);
  }
  close_console(console, unix_console);
  // A failure is never reported as success: output that never arrived (a full disk, say, a
  // terminal that took no more, or a standard output closed from the start) turns the
  // orderly end into a write fault.
  if (exit_code == 0 && (output_lost(console, unix_console) || output_closed)) {
    exit_code = exit_write_fault;
  }
  return exit_code;
}

}  // namespace easter
