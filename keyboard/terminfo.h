// The terminal's own strings for keypad transmit mode (terminfo's smkx and rmkx), and
// whether it has ICH and DCH, read from its compiled terminfo entry. In keypad transmit
// mode every terminal sends the standard sequences for its editing keys; st, for one, sends
// CSI 4 h, CSI P and CSI J for Ins, Del and Ctrl-End without it, and CSI P is F1 elsewhere.
#pragma once

#include <string>
#include <string_view>

namespace easter {

struct KeypadStrings {
  std::string enter;  // smkx: empty when the entry has none (the Linux console)
  std::string leave;  // rmkx
};

// The strings of the compiled entry `file` (the legacy and the 32-bit-number formats);
// empty where the entry has none, is damaged, or holds a string that is not made of keypad
// mode sequences alone (DECSET or DECRST of private modes, DECKPAM, DECKPNM; at most 32
// bytes). Padding ($<5>) is dropped.
KeypadStrings keypad_strings_of_entry(std::string_view file);

// The entry of terminal type `term`, looked up where the terminfo library looks: $TERMINFO,
// ~/.terminfo, $TERMINFO_DIRS, then /etc/terminfo, /lib/terminfo and /usr/share/terminfo.
// A type name that could leave the folder (a slash, a leading dot) is not looked up, and
// only a regular file is read.
KeypadStrings keypad_strings(const char* term);

// The strings without DECKPAM and DECKPNM where they hold another mode too (xterm's
// CSI ? 1 h ESC =): the cursor keys in application mode, the keypad left alone. Under
// DECKPAM pterm, mlterm and zutty send the keypad's editing keys (Num Lock off) as the
// keypad's digits in application mode, SS3 w and the like. Strings of the keypad's modes
// alone are kept as they are.
KeypadStrings cursor_keys_only(const KeypadStrings& keypad);

// Whether the compiled entry `file` has the standard ICH and DCH (ich CSI Pn @ or ich1
// CSI @, and dch CSI Pn P or dch1 CSI P): the terminal moves the rest of a row itself.
bool shifts_cells_of_entry(std::string_view file);
// The same for the entry of terminal type `term`, looked up as keypad_strings does.
bool shifts_cells(const char* term);

}  // namespace easter
