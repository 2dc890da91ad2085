// The function-key line: the last screen row, outside the text area, in cells of 8 columns
// numbered from 1. No key has a label, so each cell holds only its number. It is written
// with the device's put_char, which leaves the console's cursor where it was.
#include <string>

#include "console/console.h"

namespace easter {

namespace {

constexpr unsigned cell_width = 8;

void put_last_row(ConsoleState& console, unsigned column, char code) {
  console.devices.put_char(console.devices.self, console.height, static_cast<std::uint8_t>(column),
                           static_cast<std::uint8_t>(code));
}

}  // namespace

void show_key_line(ConsoleState& console) {
  if (!has_screen(console) || console.shared_with_output) return;
  if (console.devices.key_line_drawn != nullptr) {
    console.devices.key_line_drawn(console.devices.self);
  }
  const unsigned cells = console.width / cell_width;
  for (unsigned k = 1; k <= cells; ++k) {
    const std::string number = std::to_string(k);
    for (unsigned i = 0; i < cell_width; ++i) {
      put_last_row(console, (k - 1) * cell_width + i + 1, i < number.size() ? number[i] : ' ');
    }
  }
  console.key_line_shown = true;
}

void hide_key_line(ConsoleState& console) {
  if (!has_screen(console) || console.shared_with_output) return;
  for (unsigned column = 1; column <= console.width; ++column) put_last_row(console, column, ' ');
  console.key_line_shown = false;
}

}  // namespace easter
