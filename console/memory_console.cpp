/*
 * Implements the console's device functions in plain memory: characters go into a grid of strings,
 * standard output into a byte string, and key reads come from a queue. memory_console blanks the
 * grid and hooks the functions into a ConsoleState whose `self` points at the MemoryConsole, which
 * must therefore outlive that console and stay at its address. A test queues keys, runs console
 * code and then inspects the grid, the bytes and the counters. A screen change lies in two queues,
 * a marker in `keys` and its data in `changes`, which have to be consumed in step.
 */
#include "console/memory_console.h"

#include <algorithm>
#include <utility>

namespace easter {

namespace {

MemoryConsole& of(void* self) { return *static_cast<MemoryConsole*>(self); }

// Row and column count from 1. A position outside the grid makes at() throw, and so does 0,
// because 0 - 1u wraps to a huge index.
void put_in_memory(void* self, std::uint8_t row, std::uint8_t column, std::uint8_t code) {
  MemoryConsole& memory = of(self);
  memory.rows.at(row - 1u).at(column - 1u) = static_cast<char>(code);
}

// Shifts the cells from `column` to `to`, both included, right for a positive `by` and left for a
// negative one. With the row "abcdef", column 2 and to 5, by 1 gives "a bcdf" and by -1 gives
// "acde f".
bool move_memory_cells(void* self, std::uint8_t row, std::uint8_t column, std::uint8_t to, int by) {
  std::string& cells = of(self).rows.at(row - 1u);
  const std::size_t from = column - 1u;
  const std::size_t size = std::min<std::size_t>(to, cells.size()) - from;
  // Capped at the range's size, so a longer shift just blanks the range.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(by < 0 ? -by : by), size);
  std::string part = cells.substr(from, size);
  if (by > 0) {
    part.insert(0, n, ' ');
  } else {
    part.erase(0, n);
  }
  // Cuts what an insertion pushed past the end, or pads what a removal left short; the cells
  // behind `to` thus keep their places.
  part.resize(size, ' ');
  cells.replace(from, size, part);
  return true;
}

void scroll_memory(void* self) {
  MemoryConsole& memory = of(self);
  const std::size_t bottom = memory.height - 1u;  // index of the last row, kept out
  // Runs from the top so that a row is copied up before it is overwritten. With height 25, rows 2
  // to 24 move up, row 24 becomes blank and row 25 stays.
  for (std::size_t r = 1; r < bottom; ++r) memory.rows[r - 1] = memory.rows[r];
  memory.rows[bottom - 1] = std::string(memory.width, ' ');
  ++memory.scrolls;
}

void scroll_whole_memory(void* self) {
  MemoryConsole& memory = of(self);
  memory.rows.erase(memory.rows.begin());
  memory.rows.emplace_back(memory.width, ' ');
  ++memory.screen_scrolls;
}

void show_memory_cursor(void* self, std::uint8_t row, std::uint8_t column, CursorShape shape) {
  MemoryConsole& memory = of(self);
  memory.cursor_row = row;
  memory.cursor_column = column;
  memory.cursor_shape = shape;
}

void write_memory_out(void* self, std::string_view bytes) { of(self).out.append(bytes); }

void flush_memory(void* self) {
  MemoryConsole& memory = of(self);
  // Remembers the length of `out` at this moment, so a test can tell the bytes handed over from
  // those written later.
  memory.flushed = memory.out.size();
  ++memory.flushes;
}

// A screen change comes after a pause in the typing: key_waiting answers false once before
// it, so that what was typed before it is on the screen by then.
bool memory_key_waiting(void* self) {
  MemoryConsole& memory = of(self);
  if (memory.keys.empty()) return false;
  if (memory.keys.front().status != KeyStatus::screen_changed || memory.paused) return true;
  memory.paused = true;
  return false;
}

// The grid takes the change's size and rows, as a terminal would have them.
void change_memory_screen(MemoryConsole& memory) {
  const MemoryConsole::Change change = memory.changes.front();
  memory.changes.pop_front();
  // The callback reads the grid at its old size, so it has to run before width and height change.
  std::vector<std::string> rows = change.rows ? change.rows(memory) : memory.rows;
  memory.width = change.change.width;
  memory.height = change.change.height;
  rows.resize(memory.height);
  // Keeps the rows exactly as wide as the screen, whatever the callback returned, so that columns
  // up to the new width can be written.
  for (std::string& row : rows) row.resize(memory.width, ' ');
  memory.rows = std::move(rows);
  memory.taken = change.change;
  // Lets the next queued change have a pause of its own.
  memory.paused = false;
}

KeyRead next_memory_key(void* self) {
  MemoryConsole& memory = of(self);
  if (memory.keys.empty()) return {KeyStatus::end_of_input, {}, 0};
  const KeyRead read = memory.keys.front();
  memory.keys.pop_front();
  // The change takes effect as its marker is read, so a following memory_screen_change returns
  // this very change.
  if (read.status == KeyStatus::screen_changed) change_memory_screen(memory);
  return read;
}

ScreenChange memory_screen_change(void* self) { return of(self).taken; }

// Nothing more will come to an empty in-memory keyboard: the wait ends with the end of
// input, so a test never hangs.
void await_memory_key(void* self) {
  MemoryConsole& memory = of(self);
  ++memory.waits;
  // With this entry queued memory_key_waiting answers true, and a loop that polls and waits goes
  // on to read the end.
  if (memory.keys.empty()) memory.keys.push_back({KeyStatus::end_of_input, {}, 0});
}

// A screen change is not a key: it stays.
void discard_memory_keys(void* self) {
  // Dropping a marker would leave its entry behind in `changes`, and the next marker would then
  // apply the wrong one.
  std::erase_if(of(self).keys,
                [](const KeyRead& read) { return read.status != KeyStatus::screen_changed; });
}

}  // namespace

// The grid takes the width and height `memory` has now, so another size must be set beforehand.
// Keys already queued are kept.
ConsoleState memory_console(MemoryConsole& memory, bool input_is_console, bool output_is_console) {
  memory.rows.assign(memory.height, std::string(memory.width, ' '));
  ConsoleState console;
  console.width = memory.width;
  console.height = memory.height;
  console.input_is_console = input_is_console;
  console.output_is_console = output_is_console;
  ConsoleDevices& d = console.devices;
  d.self = &memory;
  d.put_char = put_in_memory;
  d.move_cells = move_memory_cells;
  d.scroll_text_area = scroll_memory;
  d.scroll_screen = scroll_whole_memory;
  d.show_cursor = show_memory_cursor;
  // Both kinds of writing append to the same string, which gives one transcript in the order
  // written.
  d.write_out = write_memory_out;
  d.write_text = write_memory_out;
  d.flush = flush_memory;
  d.key_waiting = memory_key_waiting;
  d.next_key = next_memory_key;
  d.await_key = await_memory_key;
  d.discard_keys = discard_memory_keys;
  d.screen_change = memory_screen_change;
  return console;
}

void push_key(MemoryConsole& memory, KeyPress key) {
  memory.keys.push_back({KeyStatus::key, key, 0});
}

void push_text(MemoryConsole& memory, std::string_view characters) {
  for (const char c : characters) {
    push_key(memory, {KeyKind::character, static_cast<std::uint8_t>(c)});
  }
}

void push_extended(MemoryConsole& memory, std::uint8_t code) {
  push_key(memory, {KeyKind::extended, code});
}

// The one place that fills both queues, marker and data together, which keeps their order the
// same.
void push_screen_change(MemoryConsole& memory, const ScreenChange& change,
                        std::function<std::vector<std::string>(const MemoryConsole&)> rows) {
  memory.keys.push_back({KeyStatus::screen_changed, {}, 0});
  memory.changes.push_back({change, std::move(rows)});
}

// `memory` is declared before `console` and so already exists when its address goes into the
// devices.
MemoryRun::MemoryRun(bool input_is_console, bool output_is_console, std::string_view keys)
    : console(memory_console(memory, input_is_console, output_is_console)) {
  push_text(memory, keys);
}

std::string row_text(const MemoryConsole& memory, std::uint8_t row) {
  std::string text = memory.rows.at(row - 1u);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace easter
