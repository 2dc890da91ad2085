// For the screen's tests: a model terminal that acts on the bytes the screen sends, and the
// fixture that feeds it, so that a test checks what the terminal shows, not the bytes.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/pipe_drain.h"
#include "screen/screen.h"
#include "screen/sequences.h"

namespace easter::testing_screen {

// A terminal, 80x25 until resized, as xterm acts on the bytes (autowrap off: the cursor stays in
// the last column; ICH and DCH within the cursor's row; LF at the region's bottom scrolls the
// region; CUU and CUD stop at the region's margins when they start inside it), its cells starting
// as digits, each column's own, as what the shell left. Each may be varied:
// - `vte`: a glyph in the last column leaves the cursor past it (VTE's pending wrap) until
//   a CR or a CUP, where a glyph goes into the last column again and a CUB counts from there;
// - `adds_cr`: output processing adds a CR to every LF (ONLCR);
// - `cr_as_lf`: output processing makes every CR a LF (OCRNL);
// - `short_insert`: tmux 3.3a's fault, an ICH whose count exceeds the cells it moves blanks
//   only as many cells as it moves, and leaves the rest as they were.
// Autowrap (mode 7) is on until the screen turns it off: a glyph in the last column then
// leaves a pending wrap, and the next glyph goes to column 1 of the next row (scrolling at
// the region's bottom); any control ends the pending wrap.
// A UTF-8 glyph of several bytes takes one cell, shown as '#'. A row or column past the
// size is taken as the last.
//
// `restore` stands for the end's restore and a stop: the modes as found, the region whole,
// the cursor shown in the user's shape, as the terminal had them before the run.
struct ModelTerminal {
  int width = 80, height = 25;
  std::vector<std::string> rows;  // rows[1 .. height], cells at [1 .. width]
  int row = 1, column = 1, top = 1, bottom = 25, saved_row = 1, saved_column = 1;
  bool vte = false, adds_cr = false, cr_as_lf = false, short_insert = false;
  bool cursor_shown = true;
  bool wrap_pending = false;
  int shape = 0;                           // DECSCUSR's style; the Linux console's n + 100
  int absolute_moves = 0;                  // CUPs and DECSTBMs (which home the cursor)
  bool shape_changed_while_shown = false;  // the user saw the cursor change as it moved
  // DEC private modes set (true) or reset (false): autowrap and the cursor on, as found.
  std::map<int, bool> modes = {{7, true}, {25, true}};

  ModelTerminal() { resize(80, 25); }
  // A new size: the rows cut or filled with digits, the region whole (as xterm does).
  void resize(int w, int h) {
    width = w;
    height = h;
    rows.resize(static_cast<std::size_t>(h + 1));
    for (std::string& r : rows) {
      r.resize(std::min(r.size(), static_cast<std::size_t>(w + 1)));
      for (int c = static_cast<int>(r.size()); c <= w; ++c)
        r.push_back(static_cast<char>('0' + c % 10));
    }
    top = 1;
    bottom = h;
    row = std::min(row, h);
    column = std::min(column, w);
  }
  char& at(int r, int c) { return rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]; }
  // Row r's columns from..to as a text.
  std::string text(int r, int from = 1, int to = 0) const {
    if (to == 0) to = width;
    return rows[static_cast<std::size_t>(r)].substr(static_cast<std::size_t>(from),
                                                    static_cast<std::size_t>(to - from + 1));
  }
  void blank_row(int r) {
    rows[static_cast<std::size_t>(r)] = std::string(static_cast<std::size_t>(width + 1), ' ');
  }

  void line_feed() {
    if (row == bottom) {
      for (int r = top; r < bottom; ++r) {
        rows[static_cast<std::size_t>(r)] = rows[static_cast<std::size_t>(r + 1)];
      }
      blank_row(bottom);
    } else if (row < height) {
      ++row;
    }
    if (adds_cr) column = 1;
  }
  void glyph(char b) {
    const bool autowrap = modes[7];
    if (autowrap && wrap_pending) {
      wrap_pending = false;
      const bool keep = adds_cr;
      adds_cr = false;
      line_feed();
      adds_cr = keep;
      column = 1;
    }
    at(row, std::min(width, column)) = b;
    if (autowrap && column >= width) {
      wrap_pending = true;
    } else {
      column = std::min(vte ? width + 1 : width, column + 1);
    }
  }
  void feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char b = bytes[i];
      const auto u = static_cast<unsigned char>(b);
      if (u < 0x20) wrap_pending = false;
      if (b == '\r' && cr_as_lf) {
        line_feed();
      } else if (b == '\r') {
        column = 1;
      } else if (b == '\b') {
        column = std::max(1, column - 1);
      } else if (b == '\n') {
        line_feed();
      } else if (b == '\a') {
      } else if (b == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] != '[') {
        escape(bytes[++i]);
      } else if (b == '\x1b' && i + 1 < bytes.size()) {
        i += 2;
        std::string params;
        while (i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7e)) params += bytes[i++];
        if (i < bytes.size()) control(params, bytes[i]);
      } else if (u >= 0xC0) {
        while (i + 1 < bytes.size() && (static_cast<unsigned char>(bytes[i + 1]) & 0xC0) == 0x80) {
          ++i;
        }
        glyph('#');
      } else if (u < 0x20 || u >= 0x7f) {
        ADD_FAILURE() << "a control sent as it is: " << static_cast<int>(u);
      } else {
        glyph(b);
      }
    }
  }
  void escape(char final_byte) {
    switch (final_byte) {
      case '7':
        saved_row = row;
        saved_column = column;
        break;
      case '8':
        row = saved_row;
        column = saved_column;
        break;
      case '=':
      case '>':
        break;
      default:
        ADD_FAILURE() << "unexpected escape " << final_byte;
    }
  }
  void control(const std::string& params, char final_byte) {
    if (!params.empty() && params.back() == ' ' && final_byte == 'q') {
      set_shape(std::atoi(params.c_str()));
      return;
    }
    if (!params.empty() && params[0] == '?' && final_byte == 'c') {
      set_shape(100 + std::atoi(params.c_str() + 1));
      return;
    }
    if (!params.empty() && params[0] == '?' && (final_byte == 'h' || final_byte == 'l')) {
      const int mode = std::atoi(params.c_str() + 1);
      modes[mode] = final_byte == 'h';
      if (mode == 25) cursor_shown = final_byte == 'h';
      return;
    }
    if (!params.empty() && (params[0] == '?' || params[0] == '>' || params[0] == '<')) return;
    int p[2] = {0, 0};
    std::size_t n = 0;
    for (const char c : params) {
      if (c == ';') {
        ++n;
      } else if (n < 2) {
        p[n] = p[n] * 10 + (c - '0');
      }
    }
    const int count = std::max(1, p[0]);
    std::string& line = rows[static_cast<std::size_t>(row)];
    const int here = std::min(width, column);
    switch (final_byte) {
      case 'H':
        ++absolute_moves;
        row = std::min(count, height);
        column = std::min(std::max(1, p[1]), width);
        break;
      case 'A':
        row = std::max(row >= top ? top : 1, row - count);
        break;
      case 'B':
        row = std::min(row <= bottom ? bottom : height, row + count);
        break;
      case 'C':
        column = std::min(width, here + count);
        break;
      case 'D':
        column = std::max(1, column - count);
        break;
      case 'K':
        if (p[0] == 2) {
          blank_row(row);
        } else {
          line.replace(static_cast<std::size_t>(here), std::string::npos,
                       std::string(static_cast<std::size_t>(width + 1 - here), ' '));
        }
        break;
      case 'J':
        control("", 'K');
        for (int r = row + 1; r <= height; ++r) blank_row(r);
        break;
      case '@':
        if (short_insert && count > width + 1 - here - count) {
          const int moved = std::max(0, width + 1 - here - count);
          const std::string cells =
              line.substr(static_cast<std::size_t>(here), static_cast<std::size_t>(moved));
          line.replace(static_cast<std::size_t>(width + 1 - moved), cells.size(), cells);
          line.replace(static_cast<std::size_t>(here), cells.size(),
                       std::string(cells.size(), ' '));
          break;
        }
        line.insert(static_cast<std::size_t>(here),
                    std::string(static_cast<std::size_t>(count), ' '));
        line.resize(static_cast<std::size_t>(width + 1));
        break;
      case 'P':
        line.erase(static_cast<std::size_t>(here),
                   static_cast<std::size_t>(std::min(count, width + 1 - here)));
        line.resize(static_cast<std::size_t>(width + 1), ' ');
        break;
      case 'r':
        ++absolute_moves;
        top = std::max(1, p[0]);
        bottom = std::min(p[1] != 0 ? p[1] : height, height);
        row = column = 1;
        break;
      case 'n':  // a status or cursor request: the answer is the keyboard's to read
      case 'c':
        break;
      default:
        ADD_FAILURE() << "unexpected control " << final_byte;
    }
  }
  void restore() {
    modes = {{7, true}, {25, true}};
    top = 1;
    bottom = height;
    cursor_shown = true;
    shape = 0;
  }
  void set_shape(int to) {
    if (to != shape && cursor_shown) shape_changed_while_shown = true;
    shape = to;
  }
};

// What the screen keeps in the undo registry's two slots it was given, by slot.
inline std::string kept_inverses[2];
inline void keep_inverse(int slot, std::string_view inverse) {
  kept_inverses[slot].assign(inverse.data(), inverse.size());
}

// An 80x25 screen writing into a pipe, with the run's modes the start sets on a terminal
// without keypad transmit mode, and a model terminal fed what it writes; the inverses it
// keeps are recorded.
struct ScreenFixture : testing::Test {
  int screen_pipe[2] = {-1, -1};
  Screen screen;
  ModelTerminal terminal;
  void SetUp() override {
    ASSERT_EQ(pipe(screen_pipe), 0);
    fcntl(screen_pipe[0], F_SETFL, O_NONBLOCK);
    new_screen();
  }
  // A new 80x25 screen over the same pipe, a new terminal, and nothing kept yet: for each
  // case of a table.
  void new_screen(bool linux_console = false, std::uint8_t width = 80) {
    screen = make_screen(screen_pipe[1], width, 25, true, linux_console);
    screen.run_modes = sequence::meta_sends_esc;
    screen.undo = {keep_inverse, 0, 1};
    for (std::string& kept : kept_inverses) kept.clear();
    terminal = ModelTerminal{};
    terminal.resize(width, 25);
  }
  void TearDown() override {
    for (const int fd : screen_pipe) close(fd);
  }
  // The update flushed: its bytes, fed to the terminal.
  std::string written() {
    screen_flush(screen);
    const std::string bytes = drain_pipe(screen_pipe[0]);
    terminal.feed(bytes);
    return bytes;
  }
  // The screen's part of every end, newest first: the key line's clearing, then the
  // region's inverse.
  static std::string kept() { return kept_inverses[1] + kept_inverses[0]; }
  // The screen started with the terminal's cursor at (row, column).
  void start(std::uint8_t row, std::uint8_t column) {
    terminal.row = row;
    terminal.column = column;
    screen_start(screen, row, column);
    terminal.feed(drain_pipe(screen_pipe[0]));
  }
  void put(std::uint8_t row, std::uint8_t column, char c) {
    screen_put_char(screen, row, column, static_cast<std::uint8_t>(c));
  }
  void put_text(std::uint8_t row, std::uint8_t column, std::string_view text) {
    for (const char c : text) put(row, column++, c);
  }
  // The terminal's cursor on (row, column), shown or not.
  void expect_cursor(int row, int column, bool shown = true) {
    EXPECT_EQ(terminal.row, row);
    EXPECT_EQ(terminal.column, column);
    EXPECT_EQ(terminal.cursor_shown, shown);
  }
};

// Where a reply shows: it begins at (row, column) and wraps at the margin.
struct ReplyAt {
  std::uint8_t row;
  std::uint8_t column;
  std::uint8_t width = 80;
  // The cell of the reply's position p.
  void cell(std::size_t p, std::uint8_t& r, std::uint8_t& c) const {
    const std::size_t offset = column - 1u + p;
    r = static_cast<std::uint8_t>(row + offset / width);
    c = static_cast<std::uint8_t>(offset % width + 1);
  }
};

// The reply editor's part of an update, as the console makes it: the cursor hidden for the
// key (where it stood, position `hidden_at`, where that is given), the text put again from
// position `from` to the end of the longer of the old and the new text (blanks past the new
// end), the cursor shown on position `cursor`.
inline void show_reply(Screen& screen, ReplyAt at, const std::string& text, std::size_t old_length,
                       std::size_t from, std::size_t cursor,
                       std::size_t hidden_at = std::string::npos) {
  std::uint8_t row = 0, column = 0;
  if (hidden_at != std::string::npos) at.cell(hidden_at, row, column);
  screen_show_cursor(screen, row, column, CursorShape::hidden);
  for (std::size_t p = from; p < std::max(text.size(), old_length); ++p) {
    at.cell(p, row, column);
    screen_put_char(screen, row, column,
                    static_cast<std::uint8_t>(p < text.size() ? text[p] : ' '));
  }
  at.cell(cursor, row, column);
  screen_show_cursor(screen, row, column, CursorShape::underline);
}

// The terminal as it is to show the reply `text` over the reply of `old_length` that it
// showed: every other cell as it was.
inline ModelTerminal with_reply(ModelTerminal terminal, ReplyAt at, const std::string& text,
                                std::size_t old_length) {
  for (std::size_t p = 0; p < std::max(text.size(), old_length); ++p) {
    std::uint8_t row = 0, column = 0;
    at.cell(p, row, column);
    terminal.at(row, column) = p < text.size() ? text[p] : ' ';
  }
  return terminal;
}

// Sixty characters behind the prompt on row 5: columns 24 to 80, then 1 to 3 of row 6.
inline const std::string sixty = [] {
  std::string s;
  for (int i = 0; i < 6; ++i) s += "abcdefghij";
  return s;
}();

inline std::string inserted(std::string s, std::size_t at, const char* what) {
  return s.insert(at, what);
}
inline std::string erased(std::string s, std::size_t at) { return s.erase(at, 1); }
inline std::string replaced(std::string s, std::size_t at, char c) {
  s[at] = c;
  return s;
}

}  // namespace easter::testing_screen
