"""The program's output bytes read back: the text without its escape sequences, and the
screen and the cursor as the bytes draw them (for the X terminals, whose screens cannot be
read, and for messages that show what a failing session looked like).
"""
import re

WIDTH, HEIGHT = 80, 25


SEQUENCE = re.compile(rb"\x1b(\[[0-?]*[ -/]*[@-~]|P.*?\x1b\\|[()][0-~]|[ -/]*[0-~])", re.S)


def plain(data):
    return SEQUENCE.sub(b"", data).decode("utf-8", "replace")


class Cursor:
    """The screen and the cursor as the program's bytes draw them on a cleared terminal
    with the cursor at row 1, column 1: the cursor moves, the glyphs (a glyph in the last
    column with autowrap off leaves the cursor there), the erases, the scroll region,
    visibility and shape."""

    def __init__(self, width=WIDTH, height=HEIGHT):
        self.width, self.height = width, height
        self.grid = [[" "] * width for _ in range(height)]
        self.row, self.column, self.pending = 1, 1, False
        self.top, self.bottom = 1, height
        self.saved = (1, 1)
        self.scrollback = []
        self.autowrap, self.visible, self.shape = True, True, None

    def cut_to(self, width, height, row):
        """The size changed as a terminal that cuts its rows makes it (xterm, PuTTY, mlterm):
        every row cut or blank-filled at the new width, and every row moved up or down alike
        so that the cursor stands on `row`, as the terminal reported it; rows moved off the
        top are kept, and come back first where the rows move down. The cursor's column is
        clamped; the margins are the whole screen."""
        rows = self.scrollback + self.grid
        for line in rows:
            line[:] = (line + [" "] * width)[:width]
        first = len(self.scrollback) + self.row - row  # the new top row's index in rows
        if first < 0:
            rows = [[" "] * width for _ in range(-first)] + rows
            first = 0
        rows += [[" "] * width for _ in range(max(first + height - len(rows), 0))]
        self.scrollback, self.grid = rows[:first], rows[first:first + height]
        self.width, self.height = width, height
        self.row, self.column = row, min(self.column, width)
        self.top, self.bottom, self.pending = 1, height, False

    def feed(self, data):
        i = 0
        text = data.decode("utf-8", "replace")
        while i < len(text):
            c = text[i]
            if c == "\x1b":
                m = re.match(r"\x1b\[([0-?]*)([ -/]*)([@-~])", text[i:])
                if m:
                    self.control(m.group(1), m.group(2), m.group(3))
                    i += m.end()
                    continue
                if text[i + 1:i + 2] in ("7", "8"):
                    self.escape(text[i + 1])
                    i += 2
                    continue
                m = SEQUENCE.match(text[i:].encode("utf-8", "replace"))
                i += len(m.group(0).decode("utf-8", "replace")) if m else 1
                continue
            self.character(c)
            i += 1
        return self

    def character(self, c):
        if c == "\r":
            self.column, self.pending = 1, False
        elif c == "\n":
            self.line_feed()
        elif c == "\b":
            self.column, self.pending = max(1, self.column - 1), False
        elif c >= " ":
            if self.pending and self.autowrap:
                self.column, self.pending = 1, False
                self.line_feed()
            self.grid[self.row - 1][self.column - 1] = c
            if self.column == self.width:
                self.pending = True
            else:
                self.column += 1

    def line_feed(self):
        self.pending = False
        if self.row == self.bottom:
            gone = self.grid.pop(self.top - 1)
            if self.top == 1:  # into the scrollback, as a terminal keeps it
                self.scrollback.append(gone)
            self.grid.insert(self.bottom - 1, [" "] * self.width)
        elif self.row < self.height:
            self.row += 1

    def rows(self):
        return ["".join(row).rstrip() for row in self.grid]

    def erase(self, row, first, last):
        self.grid[row - 1][first - 1:last] = [" "] * (last - first + 1)

    def escape(self, final):
        """ESC 7, ESC 8: the cursor saved and restored."""
        if final == "7":
            self.saved = (self.row, self.column)
        elif final == "8":
            self.row, self.column = self.saved
            self.pending = False

    def control(self, params, intermediate, final):
        private = params.startswith("?")
        numbers = [int(p) if p.isdigit() else 0 for p in params.lstrip("?").split(";")]
        first = numbers[0] if numbers else 0
        if intermediate == " " and final == "q":
            self.shape = first
            return
        if intermediate:
            return
        if private and final in "hl":
            for n in numbers:
                if n == 25:
                    self.visible = final == "h"
                elif n == 7:
                    self.autowrap = final == "h"
            return
        if private:
            return
        self.pending = final in "mnK" and self.pending
        count = max(first, 1)
        if final in "Hf":
            self.row = max(first, 1)
            self.column = max(numbers[1], 1) if len(numbers) > 1 else 1
        elif final == "A":
            self.row = max(1, self.row - count)
        elif final == "B":
            self.row = min(self.height, self.row + count)
        elif final == "C":
            self.column = min(self.width, self.column + count)
        elif final == "D":
            self.column = max(1, self.column - count)
        elif final == "G":
            self.column = count
        elif final == "d":
            self.row = count
        elif final == "K":
            self.erase(self.row, *{0: (self.column, self.width), 1: (1, self.column)}.get(
                first, (1, self.width)))
        elif final == "J":
            rows = {0: range(self.row + 1, self.height + 1), 1: range(1, self.row)}.get(
                first, range(1, self.height + 1))
            for row in rows:
                self.erase(row, 1, self.width)
            if first in (0, 1):
                self.erase(self.row, *((self.column, self.width) if first == 0
                                       else (1, self.column)))
        elif final in "@P":
            line = self.grid[self.row - 1]
            at = self.column - 1
            if final == "@":
                line[at:] = ([" "] * count + line[at:])[:self.width - at]
            else:
                line[at:] = (line[at + count:] + [" "] * count)[:self.width - at]
        elif final == "r":
            self.top = max(first, 1)
            self.bottom = numbers[1] if len(numbers) > 1 and numbers[1] else self.height
            self.row, self.column = 1, 1
