// Every end's inverses from what the start found: the modes, the cursor, keypad transmit
// mode and the scroll region put back; the run's settings again after a continue.
#include <gtest/gtest.h>

#include <string>

#include "terminal/start.h"
#include "terminal/start_fixture.h"
#include "terminal/tty.h"

namespace easter {
namespace {

// The scroll region the terminal told is put back at every end, where it still fits the
// screen, then the cursor where the output left it; the whole screen, told, is CSI r.
TEST_F(StartFixture, TheRegionFoundIsPutBack) {
  struct Case {
    std::uint8_t top, bottom;
    const char* inverse;
  };
  const Case cases[] = {
      {3, 20, "\x1b[3;20r\x1b[5;1H"},
      {1, 25, "\x1b[r\x1b[5;1H"},
      {0, 0, "\x1b[r\x1b[5;1H"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inverse);
    new_start();
    found.modes.region_top = c.top;
    found.modes.region_bottom = c.bottom;
    begin(5, 1);
    EXPECT_NE(restored().find(c.inverse), std::string::npos);
  }
  new_start();
  found.modes.region_top = 3;
  found.modes.region_bottom = 20;
  begin(5, 1);
  screen_resized(screen, 80, 15, 5, 1);  // the region no longer fits
  EXPECT_NE(restored().find("\x1b[r\x1b[5;1H"), std::string::npos);
}

// The restore undoes everything, newest first; the cursor ends where the output left it.
TEST_F(StartFixture, RestoreUndoesEveryChange) {
  EXPECT_EQ(begin(5, 1), "\x1b[?7l\x1b[?1036h\x1b[1;24r\x1b[5;1H");
  screen_key_line(screen, true);
  screen_put_char(screen, 7, 3, 'x');
  screen_flush(screen);
  EXPECT_EQ(restored(),
            "\x1b[25;1H\x1b[2K"      // the function-key line cleared
            "\x1b[0 q\x1b[?25h"      // the user's cursor shape, visible
            "\x1b[r\x1b[7;4H"        // the whole screen scrolls again; the cursor after the x
            "\x1b[?1036l\x1b[?7h");  // meta mode and autowrap as the terminal's defaults
}

// A mode the terminal said it does not know (kitty's 1036) is neither set nor put back.
TEST_F(StartFixture, AModeNotRecognizedIsLeftAlone) {
  found.modes.meta_sends_escape = ModeFound::not_recognized;
  EXPECT_EQ(begin(5, 1), "\x1b[?7l\x1b[1;24r\x1b[5;1H");
  EXPECT_EQ(restored(), "\x1b[0 q\x1b[?25h\x1b[r\x1b[5;1H\x1b[?7h");
}

// Every end puts back what the terminal answered at start; a mode it did not answer gets
// the usual default.
TEST_F(StartFixture, RestorePutsBackTheModesFound) {
  const ModeFound set = ModeFound::set, reset = ModeFound::reset, unknown = ModeFound::unknown;
  struct Found {
    ModesFound modes;
    bool linux_console;
    const char* restored;
    int unanswered_cursor_style = -1;
  };
  const Found cases[] = {
      {{reset, reset, set, 4}, false, "\x1b[4 q\x1b[?25l\x1b[r\x1b[5;1H\x1b[?1036h\x1b[?7l"},
      {{set, set, reset, 2}, false, "\x1b[2 q\x1b[?25h\x1b[r\x1b[5;1H\x1b[?1036l\x1b[?7h"},
      {{reset, unknown, unknown, 1}, false, "\x1b[1 q\x1b[?25h\x1b[r\x1b[5;1H\x1b[?1036l\x1b[?7l"},
      {{}, false, "\x1b[0 q\x1b[?25h\x1b[r\x1b[5;1H\x1b[?1036l\x1b[?7h"},
      // urxvt: no DECRQSS answer, its own default style known.
      {{}, false, "\x1b[2 q\x1b[?25h\x1b[r\x1b[5;1H\x1b[?1036l\x1b[?7h", 2},
      // The Linux console keeps its own shape sequence whatever came.
      {{set, set, unknown, 4}, true, "\x1b[?0c\x1b[?25h\x1b[r\x1b[5;1H\x1b[?1036l\x1b[?7h"},
      {{}, true, "\x1b[?0c\x1b[?25h\x1b[r\x1b[5;1H\x1b[?1036l\x1b[?7h"},
  };
  for (const Found& c : cases) {
    SCOPED_TRACE(c.restored);
    new_start(c.linux_console);
    found.modes = c.modes;
    found.unanswered_cursor_style = c.unanswered_cursor_style;
    begin(5, 1);
    screen_show_cursor(screen, 5, 1, CursorShape::underline);
    screen_show_cursor(screen, 5, 1, CursorShape::hidden);
    screen_flush(screen);
    EXPECT_EQ(restored(), c.restored);
  }
}

// Keypad transmit mode, where the terminal has one: set at start after Alt's mode, put
// back at the end as the terminal answered its two modes, else by the terminal's rmkx.
TEST_F(StartFixture, KeypadTransmitModeSetAndPutBack) {
  const ModeFound set = ModeFound::set, reset = ModeFound::reset, unknown = ModeFound::unknown;
  struct Keypad {
    ModeFound cursor_keys, keypad;
    const char* inverse;
  };
  const Keypad cases[] = {
      {unknown, unknown, "\x1b[?1l\x1b>"},  // rmkx
      {set, unknown, "\x1b[?1l\x1b>"},      // half an answer: rmkx
      {reset, reset, "\x1b[?1l\x1b>"},
      {set, set, "\x1b[?1h\x1b="},  // application mode already: it stays
      {reset, set, "\x1b[?1l\x1b="},
  };
  for (const Keypad& c : cases) {
    SCOPED_TRACE(c.inverse);
    new_start();
    found.keypad = {"\x1b[?1h\x1b=", "\x1b[?1l\x1b>"};
    found.modes.cursor_keys = c.cursor_keys;
    found.modes.keypad = c.keypad;
    EXPECT_EQ(begin(5, 1), "\x1b[?7l\x1b[?1036h\x1b[?1h\x1b=\x1b[1;24r\x1b[5;1H");
    EXPECT_EQ(restored(),
              std::string("\x1b[0 q\x1b[?25h\x1b[r\x1b[5;1H") + c.inverse + "\x1b[?1036l\x1b[?7h");
  }  // DECCKM alone (smkx without its DECKPAM): only it is put back, as answered, else rmkx.
  for (const ModeFound cursor_keys : {set, reset, unknown}) {
    new_start();
    found.keypad = {"\x1b[?1h", "\x1b[?1l"};
    found.modes.cursor_keys = cursor_keys;
    EXPECT_EQ(begin(5, 1), "\x1b[?7l\x1b[?1036h\x1b[?1h\x1b[1;24r\x1b[5;1H");
    EXPECT_EQ(restored(), std::string("\x1b[0 q\x1b[?25h\x1b[r\x1b[5;1H") +
                              (cursor_keys == set ? "\x1b[?1h" : "\x1b[?1l") +
                              "\x1b[?1036l\x1b[?7h");
  }
}

// After a stop the restore left the terminal as found: a cursor found hidden is hidden
// again, and the program's own cursor is shown anew.
TEST_F(StartFixture, ResumeShowsTheCursorFoundHidden) {
  found.modes.cursor_visible = ModeFound::reset;
  begin(5, 1);
  screen_show_cursor(screen, 5, 4, CursorShape::underline);
  written();
  screen_resume(screen);
  EXPECT_EQ(written(), "\x1b[?7l\x1b[?1036h\x1b[1;24r\x1b[5;4H\x1b[4 q\x1b[?25h");
}

}  // namespace
}  // namespace easter
