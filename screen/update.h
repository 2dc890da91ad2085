// The update: the cells put since the last one, sent with the shortest moves between them.
#pragma once

#include <cstdint>
#include <optional>

#include "screen/screen.h"

namespace easter::screen_internal {

// Every cell put into the output, before anything else goes there (a scroll, a move for
// the cursor, raw bytes, the flush). `show_row`: the row the cursor is to be shown on
// next, where it is.
void send_wanted_rows(Screen& screen, std::optional<std::uint8_t> show_row);
inline void send_wanted(Screen& screen, std::optional<std::uint8_t> show_row = std::nullopt) {
  if (!screen.wanted_rows.empty) send_wanted_rows(screen, show_row);
}
// On a screen shared with the pipe's reader, where the reader may have written: the
// terminal's cursor is taken to stand on (row, column), the cell the console puts or shows
// next, and nothing else is known.
void cursor_from_reader(Screen& screen, std::uint8_t row, std::uint8_t column);
inline void take_cursor_from_reader(Screen& screen, std::uint8_t row, std::uint8_t column) {
  if (screen.reader_may_have_written) cursor_from_reader(screen, row, column);
}
// screen_put_char after the reader may have written (out of the put's own way).
void put_after_reader(Screen& screen, std::uint8_t row, std::uint8_t column, std::uint8_t code);
// A cursor that ends hidden stands after the last character put, even where that one was
// not sent.
void place_after_last_put(Screen& screen);
// The cursor hidden ahead of all the update's bytes, or shown at its end, as it ends.
void settle_cursor(Screen& screen);

}  // namespace easter::screen_internal
