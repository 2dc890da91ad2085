// The reply being typed, as the editor's steps and its screen update share it: the line
// itself and where it stands on the screen.
#pragma once

#include <cstddef>
#include <string>

namespace easter {

inline constexpr std::size_t max_reply_length = 255;
// Characters read but not yet entered into the line; entered whole or refused whole.
inline constexpr std::size_t type_ahead_size = 16;

// The line being edited; new for every reply.
struct ReplyLine {
  std::string text;          // never longer than max_reply_length
  std::size_t cursor = 0;    // the position before which the next character goes
  bool insert_mode = false;  // false: entered characters overwrite
};

// Where the reply stands on the screen. start_row falls below 1 when the reply's first rows
// have scrolled out of the text area.
struct ReplyScreen {
  bool shown = false;  // some stream is the console: the reply is echoed there
  int start_row = 1;   // screen position of text position 0
  int start_column = 1;
};

}  // namespace easter
