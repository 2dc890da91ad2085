// Reading from the console: the key poll, the prompted reply and its one item.
#include <array>

#include "console/console.h"
#include "console/editor.h"
#include "runtime/messages.h"
#include "runtime/stop.h"

namespace easter {

namespace {

// The extended keys that poll_key delivers, by their PC extended key code.
constexpr std::array<bool, 256> delivered_extended_keys = [] {
  std::array<bool, 256> keys{};
  const auto mark = [&keys](int first, int last) {
    for (int code = first; code <= last; ++code) keys[static_cast<std::size_t>(code)] = true;
  };
  mark(pc_key::ctrl_2, pc_key::ctrl_2);
  mark(pc_key::shift_tab, pc_key::shift_tab);
  mark(pc_key::alt_q, pc_key::alt_p);
  mark(pc_key::alt_a, pc_key::alt_l);
  mark(pc_key::alt_z, pc_key::alt_m);
  mark(pc_key::f1, pc_key::f10);
  mark(pc_key::home, pc_key::page_up);  // Home, Up, PgUp
  mark(pc_key::left, pc_key::left);
  mark(pc_key::right, pc_key::right);
  mark(pc_key::end, pc_key::del);           // End, Down, PgDn, Ins, Del
  mark(pc_key::shift_f1, pc_key::alt_f10);  // Shift-, Ctrl-, Alt-F1 .. F10
  // Ctrl-PrtSc, Ctrl-Left, Ctrl-Right, Ctrl-End, Ctrl-PgDn, Ctrl-Home
  mark(pc_key::ctrl_prtsc, pc_key::ctrl_home);
  mark(pc_key::alt_1, pc_key::alt_equals);
  mark(pc_key::ctrl_page_up, pc_key::ctrl_page_up);
  mark(pc_key::f11, pc_key::alt_f12);  // F11, F12 and their Shift, Ctrl, Alt forms
  return keys;
}();

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

void raise_read_failure(const KeyRead& read, const CallSite& where) {
  raise_error(device_error_code(read.error_number), where);
}

// A run-time error while the typed line is scanned is taken over: its message, and the
// reply is asked for again. Only the string store's errors can arise there.
bool taken_over_by_scan(const ProgramStop& stop) {
  return stop.kind == StopKind::run_time_error &&
         (stop.code == error::out_of_string_space || stop.code == error::string_space_corrupt);
}

void redo_from_start(ConsoleState& console) {
  line_end(console);
  write_chars(console, catalogue_text(message::redo_from_start));
  line_end(console);
}

}  // namespace

KeyRead read_key(ConsoleState& console) {
  flush_output(console);
  const KeyRead read = console.devices.next_key(console.devices.self);
  if (read.status == KeyStatus::screen_changed) {
    take_screen_change(console, console.devices.screen_change(console.devices.self));
  }
  return read;
}

void discard_keys(ConsoleState& console) { console.devices.discard_keys(console.devices.self); }

ReadingFor::ReadingFor(ConsoleState& reading_console, ReadKind kind) : console(reading_console) {
  if (console.devices.begin_read != nullptr) console.devices.begin_read(console.devices.self, kind);
}

ReadingFor::~ReadingFor() {
  if (console.devices.begin_read != nullptr) {
    console.devices.begin_read(console.devices.self, ReadKind::none);
  }
}

void await_key(ConsoleState& console) {
  flush_output(console);
  console.devices.await_key(console.devices.self);
}

std::string poll_key(ConsoleState& console, const CallSite& where) {
  if (!console.input_is_console) {
    const ReadingFor one_key(console, ReadKind::single_key);
    for (;;) {
      const KeyRead read = read_key(console);
      if (read.status == KeyStatus::screen_changed) continue;
      if (read.status == KeyStatus::end_of_input) raise_orderly_end();
      if (read.status == KeyStatus::device_error) raise_read_failure(read, where);
      // The interrupt signal stands for Ctrl-Break there too, and is dropped as on the console.
      if (read.key.kind == KeyKind::character)
        return std::string(1, static_cast<char>(read.key.code));
    }
  }
  while (console.devices.key_waiting(console.devices.self)) {
    const KeyRead read = read_key(console);
    if (read.status == KeyStatus::screen_changed) continue;  // the question shown again
    if (read.status == KeyStatus::device_error) raise_read_failure(read, where);
    if (read.status == KeyStatus::end_of_input) raise_orderly_end();
    const KeyPress key = read.key;
    if (key.kind == KeyKind::character) return std::string(1, static_cast<char>(key.code));
    if (key.kind == KeyKind::extended && delivered_extended_keys[key.code]) {
      return std::string{'\0', static_cast<char>(key.code)};
    }
    // Ctrl-Break and the extended keys without a code here are dropped.
  }
  return {};
}

ReplyItem scan_reply_item(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && is_blank(line[at])) ++at;
  if (at < line.size() && line[at] == '"') {
    const std::size_t begin = at + 1;
    const std::size_t close = line.find('"', begin);
    if (close == std::string_view::npos) return {line.substr(begin), false};
    std::size_t after = close + 1;
    while (after < line.size() && is_blank(line[after])) ++after;
    return {line.substr(begin, close - begin), after < line.size()};
  }
  const std::size_t comma = line.find(',', at);
  std::string_view item = line.substr(at, comma == std::string_view::npos ? line.npos : comma - at);
  while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
  return {item, comma != std::string_view::npos};
}

void read_reply(ConsoleState& console, Text& reply, std::string_view prompt,
                const CallSite& where) {
  for (;;) {
    write_chars(console, prompt);
    write_chars(console, "? ");
    ReplyLine line;
    edit_reply_line(console, line, where);
    if (console.reply_echoed) {
      console.out_column = 1;  // the terminal has shown the line end
    } else {
      line_end(console);
    }
    // The typed line was echoed on the screen while standard output went elsewhere: it gets
    // its own line end there too.
    if (console.input_is_console && !console.output_is_console) screen_line_end(console);
    try {
      const ReplyItem item = scan_reply_item(line.text);
      if (!item.more_follows) {
        reply.assign(item.text, where);
        flush_output(console);
        return;
      }
      const Text first_item(reply.store(), item.text, where);  // charged, then given back
    } catch (const ProgramStop& stop) {
      if (!taken_over_by_scan(stop)) throw;
      line_end(console);
      write_chars(console, error_message(stop.code));
    }
    redo_from_start(console);
  }
}

Text read_reply(ConsoleState& console, StringStore& store, std::string_view prompt,
                const CallSite& where) {
  Text reply(store);
  read_reply(console, reply, prompt, where);
  return reply;
}

}  // namespace easter
