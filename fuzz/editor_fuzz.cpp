// The line editor on arbitrary key sequences, typed on the in-memory console: after every
// key `text` holds at most 255 characters, the cursor lies within it, and the screen shows
// `text` from the reply's start position. Two input bytes make one key press: the first
// picks the kind (low two bits: character, extended, break), the second is the code.
#include <cstdint>
#include <cstdlib>

#include "console/editor.h"
#include "console/memory_console.h"

namespace {

using namespace easter;

void check_screen(const MemoryConsole& memory, const ReplyLine& line, const EditorState& editor) {
  const int width = memory.width;
  for (std::size_t i = 0; i < line.text.size(); ++i) {
    const long place = static_cast<long>(editor.screen.start_row - 1) * width +
                       (editor.screen.start_column - 1) + static_cast<long>(i);
    const long row = place / width;  // from 0
    if (row < 0) continue;           // scrolled out of the text area
    if (row >= memory.height - 1) std::abort();
    if (memory.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(place % width)] !=
        line.text[i]) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryConsole memory;
  ConsoleState console = memory_console(memory, true, true);
  console.row = static_cast<std::uint8_t>(size % 24 + 1);
  console.column = static_cast<std::uint8_t>(size % 81 + 1);
  EditorState editor = start_reply_editor(console);
  ReplyLine line;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const int kind = data[i] & 3;
    const std::uint8_t code = data[i + 1];
    const KeyPress key = kind == 1   ? KeyPress{KeyKind::extended, code}
                         : kind == 2 ? KeyPress{KeyKind::break_key, 0}
                                     : KeyPress{KeyKind::character, code};
    try {
      if (apply_key(console, line, editor, key) == KeyOutcome::accept) return 0;
    } catch (const ProgramStop&) {
      return 0;  // the break
    }
    enter_group_if_idle(console, line, editor);
    if (line.text.size() > max_reply_length || line.cursor > line.text.size()) std::abort();
    if (console.row < 1 || console.row >= console.height || console.column < 1 ||
        console.column > console.width + 1) {
      std::abort();
    }
    check_screen(memory, line, editor);
  }
  return 0;
}
