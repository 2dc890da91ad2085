// The screen on a terminal. Every escape sequence the program writes is named here once.
#include "terminal/screen.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

#include "terminal/cp437.h"
#include "terminal/tty.h"

namespace easter {

namespace {

// --- Escape sequences (ECMA-48 / DEC names; ctlseqs.txt) --------------------------------
// CUP, cursor position: CSI row ; column H (built by cup()); CSI row H for column 1 in an
// update (column_one_cup()).
// CUF, cursor forward, and CUB, cursor backward: CSI n C and CSI n D, CSI C and CSI D for
// one column (built by csi_count()); they stop at the margins, and are used only inside one
// row from a known column.
// DECSTBM, set top and bottom margins: CSI top ; bottom r (built by decstbm()); it homes
// the cursor, so a CUP always follows.
constexpr std::string_view decstbm_reset = "\x1b[r";        // margins back to the whole screen
constexpr std::string_view decawm_off = "\x1b[?7l";         // no autowrap at the right margin
constexpr std::string_view decawm_on = "\x1b[?7h";          // autowrap, the terminal's default
constexpr std::string_view meta_sends_esc = "\x1b[?1036h";  // xterm: Alt sends an ESC prefix
constexpr std::string_view meta_default = "\x1b[?1036l";    // xterm's default again
// Keypad transmit mode's parts, for its exact inverse (the terminal's smkx sets it).
constexpr std::string_view decckm_set = "\x1b[?1h";          // DECCKM: cursor keys send SS3
constexpr std::string_view decckm_reset = "\x1b[?1l";        // DECCKM: cursor keys send CSI
constexpr std::string_view deckpam = "\x1b=";                // DECKPAM: application keypad
constexpr std::string_view deckpnm = "\x1b>";                // DECKPNM: numeric keypad
constexpr std::string_view dectcem_hide = "\x1b[?25l";       // hide the cursor
constexpr std::string_view dectcem_show = "\x1b[?25h";       // show the cursor
constexpr std::string_view decscusr_default = "\x1b[0 q";    // the user's own cursor shape
constexpr std::string_view decscusr_block = "\x1b[2 q";      // steady block
constexpr std::string_view decscusr_underline = "\x1b[4 q";  // steady underline
// The Linux console ignores DECSCUSR and has CSI ? n c: 0 default, 2 underline, 4 lower half.
constexpr std::string_view linux_cursor_default = "\x1b[?0c";
constexpr std::string_view linux_cursor_underline = "\x1b[?2c";
constexpr std::string_view linux_cursor_half = "\x1b[?4c";
constexpr std::string_view el_whole_line = "\x1b[2K";  // EL 2: erase the whole line
constexpr std::string_view el_to_end = "\x1b[K";       // EL 0: erase to the end of the line
constexpr std::string_view dsr_cursor = "\x1b[6n";     // DSR 6: report the cursor position
constexpr std::string_view dsr_status = "\x1b[5n";     // DSR 5: report status (CSI 0 n)
// DECRQM, request a private mode: CSI ? mode $ p (built by decrqm()); the answer is
// DECRPM, CSI ? mode ; setting $ y.
// DECRQSS for DECSCUSR, request the cursor style; the answer is DCS Ps $ r style SP q ST.
constexpr std::string_view decrqss_cursor_style = "\x1bP$q q\x1b\\";
// DECSCUSR with the style DECRQSS gave: CSI style SP q (built by decscusr()).
constexpr char line_feed = '\n';        // at the bottom margin: scrolls the region
constexpr char carriage_return = '\r';  // to column 1
constexpr char backspace = '\b';        // one column left, never past column 1

constexpr std::int16_t cell_unknown = -1;  // shown: what the terminal has there is not known
constexpr std::int16_t cell_kept = -1;     // wanted: nothing was put there
constexpr std::int16_t blank = ' ';

void append_number(std::string& out, unsigned n) {
  if (n >= 10) append_number(out, n / 10);
  out.push_back(static_cast<char>('0' + n % 10));
}

// CSI a ; b final: the two-parameter controls.
std::string csi_pair(unsigned a, unsigned b, char final_byte) {
  std::string s = "\x1b[";
  append_number(s, a);
  s.push_back(';');
  append_number(s, b);
  s.push_back(final_byte);
  return s;
}

std::string cup(unsigned row, unsigned column) { return csi_pair(row, column, 'H'); }

// CUP's column defaults to 1.
std::string column_one_cup(unsigned row, unsigned column) {
  if (column != 1) return cup(row, column);
  std::string s = "\x1b[";
  append_number(s, row);
  s.push_back('H');
  return s;
}

// CSI n final, n left out where it is 1 (its default).
std::string csi_count(unsigned n, char final_byte) {
  std::string s = "\x1b[";
  if (n != 1) append_number(s, n);
  s.push_back(final_byte);
  return s;
}

std::string decstbm(unsigned top, unsigned bottom) { return csi_pair(top, bottom, 'r'); }

std::string decrqm(unsigned mode) {
  std::string s = "\x1b[?";
  append_number(s, mode);
  s += "$p";
  return s;
}

std::string decscusr(unsigned style) {
  std::string s = "\x1b[";
  append_number(s, style);
  s += " q";
  return s;
}

std::string_view shape_sequence(const Screen& screen, CursorShape shape) {
  if (screen.linux_console) {
    if (shape == CursorShape::underline) return linux_cursor_underline;
    return shape == CursorShape::block ? linux_cursor_half : linux_cursor_default;
  }
  if (shape == CursorShape::underline) return decscusr_underline;
  return shape == CursorShape::block ? decscusr_block : decscusr_default;
}

// The inverse of a mode's change: the mode as the terminal said it was, else `fallback`.
std::string_view mode_inverse(ModeFound found, std::string_view set, std::string_view reset,
                              std::string_view fallback) {
  if (found == ModeFound::set) return set;
  return found == ModeFound::reset ? reset : fallback;
}

// The cursor's inverse: the style DECRQSS gave (the Linux console has its own shapes and
// is not asked), else the terminal's own default style where it is known, else the user's
// default; then the visibility found, else shown.
std::string cursor_inverse(const Screen& screen) {
  const int style =
      screen.modes.cursor_style >= 0 ? screen.modes.cursor_style : screen.unanswered_cursor_style;
  std::string undo = style >= 0 && !screen.linux_console
                         ? decscusr(static_cast<unsigned>(style))
                         : std::string(shape_sequence(screen, CursorShape::terminal_default));
  undo += mode_inverse(screen.modes.cursor_visible, dectcem_show, dectcem_hide, dectcem_show);
  return undo;
}

// The longest inverse a slot may get from the answers, DECSCUSR 255 and DECTCEM, fits.
static_assert(std::string_view("\x1b[255 q").size() + dectcem_show.size() <= tty::max_undo_bytes);

// Keypad transmit mode's inverse: both of its modes as the terminal answered them, else the
// terminal's own rmkx.
std::string keypad_inverse(const Screen& screen) {
  const ModesFound& m = screen.modes;
  if (m.cursor_keys == ModeFound::unknown || m.keypad == ModeFound::unknown) {
    return screen.keypad.leave;
  }
  std::string undo(m.cursor_keys == ModeFound::set ? decckm_set : decckm_reset);
  undo += m.keypad == ModeFound::set ? deckpam : deckpnm;
  return undo;
}

std::uint8_t clamp_column(const Screen& screen, std::uint8_t column) {
  return column > screen.width ? screen.width : column;
}

// --- The cells -------------------------------------------------------------------------
bool in_grid(const Screen& screen, unsigned row, unsigned column) {
  return row >= 1 && row <= screen.height && column >= 1 && column <= screen.width &&
         screen.shown.size() == std::size_t{screen.width} * screen.height;
}

std::size_t cell(const Screen& screen, unsigned row, unsigned column) {
  return (row - 1u) * std::size_t{screen.width} + (column - 1u);
}

void forget_cells(Screen& screen) {
  const std::size_t cells = std::size_t{screen.width} * screen.height;
  screen.shown.assign(cells, cell_unknown);
  screen.wanted.assign(cells, cell_kept);
  screen.wanted_top = screen.wanted_bottom = 0;
}

// The known cells of `row` from `from` up to `to` written again, into `bytes`: exactly a
// move to `to`, where none of them is unknown or about to change.
bool rewrite_cells(const Screen& screen, unsigned row, unsigned from, unsigned to,
                   std::string& bytes) {
  for (unsigned column = from; column < to; ++column) {
    const std::size_t at = cell(screen, row, column);
    if (screen.shown[at] == cell_unknown || screen.wanted[at] != cell_kept) return false;
    cp437::append_glyph(bytes, static_cast<std::uint8_t>(screen.shown[at]), screen.utf8);
  }
  return true;
}

// Forward within one row: CUF, or the cells between written again where that is shorter.
std::string forward(const Screen& screen, unsigned row, unsigned from, unsigned to) {
  std::string move = csi_count(to - from, 'C');
  std::string again;
  if (rewrite_cells(screen, row, from, to, again) && again.size() < move.size()) return again;
  return move;
}

// Within one row, from a known column: forward, or back by BS, CUB, or CR (only while the
// output passes untranslated) and forward from column 1, whichever is shortest.
void consider_row_moves(const Screen& screen, unsigned row, unsigned from, unsigned to,
                        std::string& best) {
  const auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (to > from) {
    consider(forward(screen, row, from, to));
    return;
  }
  if (from - to < best.size()) consider(std::string(from - to, backspace));
  consider(csi_count(from - to, 'D'));
  if (screen.raw_output) {
    std::string cr(1, carriage_return);
    if (to > 1) cr += forward(screen, row, 1, to);
    consider(std::move(cr));
  }
}

// The terminal's cursor to (row, column) by the shortest exact move. A column not known
// (after the last column, or a line feed) or another row takes a CUP, except the next row
// inside the region while the output passes untranslated: CR LF (the CR ends VTE's pending
// wrap as a CUP does, and the LF above the region's bottom scrolls nothing).
void move_to(Screen& screen, std::uint8_t row, std::uint8_t column) {
  if (screen.cursor_row == row && screen.cursor_column == column) return;
  std::string best = column_one_cup(row, column);
  if (screen.cursor_row == row && screen.cursor_column != 0 && in_grid(screen, row, column) &&
      in_grid(screen, row, screen.cursor_column)) {
    consider_row_moves(screen, row, screen.cursor_column, column, best);
  }
  if (screen.raw_output && screen.cursor_row != 0 && row == screen.cursor_row + 1 &&
      screen.cursor_row < screen.region_bottom && in_grid(screen, row, column)) {
    std::string next_row{carriage_return, line_feed};
    if (column > 1) next_row += forward(screen, row, 1, column);
    if (next_row.size() < best.size()) best = std::move(next_row);
  }
  screen.out += best;
  screen.cursor_row = row;
  screen.cursor_column = column;
  screen.sent_row = 0;  // the cursor no longer stands after the last glyph sent
}

// The glyph at the terminal's cursor. With autowrap off the cursor stays in the last
// column, but VTE does not draw it there (it keeps a pending wrap of its own) until a cursor
// position arrives: the position is taken as unknown, so the next move or show sends one.
void send_glyph(Screen& screen, std::uint8_t column, std::uint8_t code) {
  cp437::append_glyph(screen.out, code, screen.utf8);
  screen.sent_row = screen.cursor_row;
  screen.sent_column = column;
  screen.cursor_column = column >= screen.width ? 0 : static_cast<std::uint8_t>(column + 1);
}

// The first column from which every cell of the row is to be blank, put so or known so,
// and how many of those cells were put.
unsigned blank_from(const Screen& screen, unsigned row, unsigned& blanks_put) {
  unsigned first = screen.width + 1u;
  blanks_put = 0;
  for (unsigned column = screen.width; column >= 1; --column) {
    const std::size_t at = cell(screen, row, column);
    const std::int16_t code = screen.wanted[at] != cell_kept ? screen.wanted[at] : screen.shown[at];
    if (code != blank) break;
    first = column;
    if (screen.wanted[at] != cell_kept) ++blanks_put;
  }
  return first;
}

// The wanted cells of one row, left to right; from the first one past which the whole row
// is to be blank, an EL where that is shorter than the blanks.
void send_row(Screen& screen, std::uint8_t row) {
  unsigned blanks_put = 0;
  const unsigned blank_start = blank_from(screen, row, blanks_put);
  for (unsigned column = 1; column <= screen.width; ++column) {
    const std::size_t at = cell(screen, row, column);
    const std::int16_t code = screen.wanted[at];
    if (code == cell_kept) continue;
    move_to(screen, row, static_cast<std::uint8_t>(column));
    if (column >= blank_start && blanks_put > el_to_end.size()) {
      screen.out += el_to_end;
      for (unsigned c = column; c <= screen.width; ++c) {
        screen.shown[cell(screen, row, c)] = blank;
        screen.wanted[cell(screen, row, c)] = cell_kept;
      }
      return;
    }
    screen.wanted[at] = cell_kept;
    screen.shown[at] = code;
    send_glyph(screen, static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(code));
  }
}

// Every wanted cell into the output, top to bottom: before anything else goes there (a
// scroll, a move for the cursor, raw bytes, the flush).
void send_wanted(Screen& screen) {
  if (screen.wanted_top == 0) return;
  for (unsigned row = screen.wanted_top; row <= screen.wanted_bottom; ++row) {
    send_row(screen, static_cast<std::uint8_t>(row));
  }
  screen.wanted_top = screen.wanted_bottom = 0;
}

// A cursor that ends hidden stands where every character put would have left it: after the
// last one put (in the last column, on it), even where that one was not sent.
void place_after_last_put(Screen& screen) {
  if (screen.put_row == 0) return;
  if (screen.put_row != screen.sent_row || screen.put_column != screen.sent_column) {
    const unsigned next = screen.put_column + 1u;
    move_to(screen, screen.put_row,
            static_cast<std::uint8_t>(next > screen.width ? screen.width : next));
  }
  screen.put_row = 0;
}

// The line feed at the region's bottom moved rows 2 .. region_bottom up and blanked the
// bottom one.
void scroll_cells(Screen& screen) {
  if (screen.region_bottom < 2 || screen.region_bottom > screen.height ||
      screen.shown.size() != std::size_t{screen.width} * screen.height) {
    forget_cells(screen);
    return;
  }
  const auto row_start = [&screen](unsigned row) {
    return screen.shown.begin() + static_cast<std::ptrdiff_t>(cell(screen, row, 1));
  };
  std::copy(row_start(2), row_start(screen.region_bottom + 1u), row_start(1));
  std::fill(row_start(screen.region_bottom), row_start(screen.region_bottom + 1u), blank);
}

// The cursor as the update ends: hidden, ahead of all its bytes, where it ends hidden or
// changes its shape (the shape the cursor is shown in is then the last one before the
// last show, as the output itself tells); shown again at its end.
void settle_cursor(Screen& screen) {
  if (!screen.cursor_wanted) place_after_last_put(screen);
  screen.put_row = 0;
  if (screen.cursor_visible && (!screen.cursor_wanted || screen.shape_sent)) {
    screen.out.insert(0, dectcem_hide);
    screen.cursor_visible = false;
  }
  if (screen.cursor_wanted && !screen.cursor_visible) {
    screen.out += dectcem_show;
    screen.cursor_visible = true;
  }
  screen.shape_sent = false;
}

// The region's inverse ends with the CUP that leaves the cursor where the output left it
// (CSI r homes the cursor).
void update_region_undo(Screen& screen) {
  std::string undo(decstbm_reset);
  undo += cup(screen.leave_row, screen.leave_column);
  if (undo == screen.region_undo) return;
  screen.region_undo = undo;
  tty::update_undo(screen.region_slot, undo);
}

// The scroll region, then the cursor back where it stood.
void apply_region(Screen& screen) {
  if (screen.region_bottom >= 2) screen.out += decstbm(1, screen.region_bottom);
  const std::uint8_t row = screen.cursor_row != 0 ? screen.cursor_row : screen.leave_row;
  const std::uint8_t column =
      screen.cursor_column != 0 ? screen.cursor_column : screen.leave_column;
  screen.out += cup(row, column);
  screen.cursor_row = row;
  screen.cursor_column = column;
  screen.sent_row = 0;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a terminal that is gone: nothing to report to, nothing to retry
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

Screen make_screen(int fd, std::uint8_t width, std::uint8_t height, bool utf8, bool linux_console) {
  Screen screen;
  screen.fd = fd;
  screen.width = width;
  screen.height = height;
  screen.utf8 = utf8;
  screen.linux_console = linux_console;
  screen.region_bottom = static_cast<std::uint8_t>(height - 1);
  forget_cells(screen);
  return screen;
}

void screen_start(Screen& screen, std::uint8_t row, std::uint8_t column) {
  screen.out += decawm_off;
  tty::register_undo(mode_inverse(screen.modes.autowrap, decawm_on, decawm_off, decawm_on));
  screen.out += meta_sends_esc;
  tty::register_undo(
      mode_inverse(screen.modes.meta_sends_escape, meta_sends_esc, meta_default, meta_default));
  if (!screen.keypad.enter.empty()) {
    screen.out += screen.keypad.enter;
    tty::register_undo(keypad_inverse(screen));
  }
  screen.cursor_row = screen.leave_row = row;
  screen.cursor_column = screen.leave_column = clamp_column(screen, column);
  screen.region_slot = tty::register_undo({});
  apply_region(screen);
  update_region_undo(screen);
  tty::register_undo(cursor_inverse(screen));
  screen.key_line_slot = tty::register_undo({});
  screen.started = true;
  screen_flush(screen);
}

void screen_put_char(Screen& screen, std::uint8_t row, std::uint8_t column, std::uint8_t code) {
  // Only the function-key line is ever written on the last row: from then on every end,
  // a fatal signal's included, clears it.
  if (row == screen.height && row != screen.key_line_row) {
    screen.key_line_row = row;
    screen_key_line(screen, true);
  }
  screen.cursor_wanted = false;
  screen.leave_row = row;
  screen.leave_column =
      column >= screen.width ? screen.width : static_cast<std::uint8_t>(column + 1);
  if (!in_grid(screen, row, column)) {  // off the grid: sent at once, as it is
    send_wanted(screen);
    move_to(screen, row, column);
    send_glyph(screen, column, code);
    screen.put_row = 0;
    return;
  }
  screen.put_row = row;
  screen.put_column = column;
  const std::size_t at = cell(screen, row, column);
  screen.wanted[at] = screen.shown[at] == code ? cell_kept : code;
  if (screen.wanted[at] == cell_kept) return;
  if (screen.wanted_top == 0 || row < screen.wanted_top) screen.wanted_top = row;
  if (row > screen.wanted_bottom) screen.wanted_bottom = row;
}

// The column after a line feed depends on whether the terminal adds a CR (OPOST with
// ONLCR while standard input is not the terminal): it is taken as unknown.
void screen_scroll(Screen& screen) {
  send_wanted(screen);
  screen.cursor_wanted = false;
  // The column a line feed keeps is the one after the last character put there.
  if (screen.put_row == screen.region_bottom) place_after_last_put(screen);
  screen.put_row = 0;
  if (screen.cursor_row != screen.region_bottom) move_to(screen, screen.region_bottom, 1);
  screen.out += line_feed;
  screen.cursor_column = 0;
  screen.sent_row = 0;
  scroll_cells(screen);
}

void screen_show_cursor(Screen& screen, std::uint8_t row, std::uint8_t column, CursorShape shape) {
  column = clamp_column(screen, column);
  screen.leave_row = row;
  screen.leave_column = column;
  if (shape == CursorShape::hidden) {
    screen.cursor_wanted = false;
    return;
  }
  send_wanted(screen);
  screen.put_row = 0;
  move_to(screen, row, column);
  if (shape != screen.shape) {
    screen.out += shape_sequence(screen, shape);
    screen.shape = shape;
    screen.shape_sent = true;
  }
  screen.cursor_wanted = true;
}

void screen_write_raw(Screen& screen, std::string_view bytes) {
  send_wanted(screen);
  screen.out += bytes;
}

void screen_request_modes(Screen& screen) {
  for (const unsigned mode : {mode_autowrap, mode_cursor_visible, mode_meta_sends_escape}) {
    screen.out += decrqm(mode);
  }
  if (!screen.keypad.enter.empty()) {
    screen.out += decrqm(mode_cursor_keys);
    screen.out += decrqm(mode_keypad);
  }
  // The Linux console has no DECRQSS, and kernels without control strings would show
  // the request's letters.
  if (!screen.linux_console) screen.out += decrqss_cursor_style;
}

void screen_request_cursor_position(Screen& screen) {
  screen.out += dsr_cursor;
  screen.out += dsr_status;
  screen_flush(screen);
}

void screen_flush(Screen& screen) {
  send_wanted(screen);
  settle_cursor(screen);
  if (screen.started) update_region_undo(screen);
  if (screen.out.empty()) return;
  write_all(screen.fd, screen.out);
  screen.out.clear();
}

void screen_key_line(Screen& screen, bool shown) {
  if (!shown) screen.key_line_row = 0;
  std::string undo;
  if (shown) {
    undo = cup(screen.height, 1);
    undo += el_whole_line;
  }
  tty::update_undo(screen.key_line_slot, undo);
}

void screen_leave_at(Screen& screen, std::uint8_t row, std::uint8_t column) {
  screen.leave_row = row;
  screen.leave_column = clamp_column(screen, column);
  update_region_undo(screen);
}

// The restore left the modes as found, the region whole, the cursor in the style found.
void screen_resume(Screen& screen) {
  if (!screen.started) return;
  send_wanted(screen);
  forget_cells(screen);
  screen.out += decawm_off;
  screen.out += meta_sends_esc;
  screen.out += screen.keypad.enter;
  apply_region(screen);
  const bool visible = screen.cursor_wanted;
  const CursorShape shape = screen.shape;
  screen.cursor_visible = screen.modes.cursor_visible != ModeFound::reset;
  screen.shape = CursorShape::terminal_default;
  if (visible) screen_show_cursor(screen, screen.cursor_row, screen.cursor_column, shape);
  screen_flush(screen);
}

void screen_resized(Screen& screen, std::uint8_t width, std::uint8_t height, std::uint8_t row,
                    std::uint8_t column) {
  if (!screen.started) return;
  send_wanted(screen);
  screen.width = width;
  screen.height = height;
  forget_cells(screen);
  screen.region_bottom = static_cast<std::uint8_t>(height - 1);
  screen.cursor_row = row;
  screen.cursor_column = row != 0 ? column : 0;
  screen.leave_row = screen.leave_row > height ? height : screen.leave_row;
  screen.leave_column = clamp_column(screen, screen.leave_column);
  if (screen.key_line_row != 0) {
    screen.key_line_row = height;
    screen_key_line(screen, true);
  }
  apply_region(screen);
  screen_flush(screen);
}

}  // namespace easter
