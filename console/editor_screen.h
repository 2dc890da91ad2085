// Keeping the screen in step with the reply line. After every change the screen shows the
// text from the reply's start position, blanks over whatever a longer text covered before,
// and the cursor on the position of `cursor`. Moves write nothing: a move is a change of the
// console's row and column. Nothing here does anything when the reply is not shown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/console.h"
#include "console/reply.h"

namespace easter {

// One character of the reply at the console's cursor, through screen_write_char (so it wraps
// at the margin and may scroll the text area); a scroll moves the reply's start up a row.
void reply_put(ConsoleState& console, ReplyScreen& screen, std::uint8_t code);

// The text changed from position `from` on, and was `old_length` long before: write it again
// from there, blank what the longer text covered, and put the cursor back.
void show_change(ConsoleState& console, ReplyScreen& screen, const ReplyLine& line,
                 std::size_t from, std::size_t old_length);

// The text from position `from` on moved `by` positions (an insert of `by` characters at
// `from`, or a delete of -by there), and was `old_length` long before: the screen moves each
// row's cells where it can (move_cells), and only what the moves did not bring is written;
// else as show_change. The screen ends the same either way.
void show_move(ConsoleState& console, ReplyScreen& screen, const ReplyLine& line, std::size_t from,
               std::size_t old_length, int by);

// The cursor to the position of line.cursor. Rewriting unchanged characters over themselves
// shows nothing, so a move only places the cursor, except at the end of a text whose last
// character is in the last column: there the pending wrap is resolved by a blank written and
// taken back, and the cursor stands at column 1 of the next row (scrolling the text area if
// that row lay below it).
void show_cursor_at(ConsoleState& console, ReplyScreen& screen, const ReplyLine& line);

}  // namespace easter
