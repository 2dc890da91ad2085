// The reply line editor: the records it works on and the steps of its loop, open to tests.
//
// One reply goes: start_reply_editor, then rounds of enter_group_if_idle and edit_next_key
// until a round answers `accept`. Each key press changes the ReplyLine first; the screen
// update is then worked out from the change (editor_screen.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/console.h"
#include "console/reply.h"
#include "runtime/stop.h"

namespace easter {

struct EditorState {
  ReplyScreen screen;
  BoundedText<type_ahead_size> group;  // the type-ahead group
};

enum class KeyOutcome : std::uint8_t { go_on, accept };

// A fresh reply at the cursor, behind the prompt's "? ". A prompt that ended in the last
// column leaves a pending wrap; a blank written and taken back resolves it, so the visible
// cursor stands at column 1 of the next row.
EditorState start_reply_editor(ConsoleState& console);

// On the console, when no key press waits, what was typed ahead is entered before the wait:
// a person typing sees every character at once, keys that arrive in a burst go in groups.
// A redirected standard input never enters here.
void enter_group_if_idle(ConsoleState& console, ReplyLine& line, EditorState& editor);

// Enters the type-ahead group at the cursor, or refuses it whole with one beep when the line
// would grow past 255 characters.
void enter_group(ConsoleState& console, ReplyLine& line, EditorState& editor);

// Waits for the next key press with the cursor shown, then acts on it. At the end of a
// redirected standard input: the cursor to the end, then "Input past end of file".
KeyOutcome edit_next_key(ConsoleState& console, ReplyLine& line, EditorState& editor,
                         const CallSite& where);

// The whole edit of one reply into `line`, a new one (edit_reply_line in console.h gives
// the text of it): the reply needs no heap.
void edit_reply_line(ConsoleState& console, ReplyLine& line, const CallSite& where);

// Acts on one key press by the key table (editor_keys.cpp). Raises the break on Ctrl-C and
// Ctrl-Break.
KeyOutcome apply_key(ConsoleState& console, ReplyLine& line, EditorState& editor, KeyPress key);

}  // namespace easter
