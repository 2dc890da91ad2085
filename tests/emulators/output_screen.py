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

    def __init__(self):
        self.grid = [[" "] * WIDTH for _ in range(HEIGHT)]
        self.row, self.column, self.pending = 1, 1, False
        self.top, self.bottom = 1, HEIGHT
        self.autowrap, self.visible, self.shape = True, True, None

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
            if self.column == WIDTH:
                self.pending = True
            else:
                self.column += 1

    def line_feed(self):
        self.pending = False
        if self.row == self.bottom:
            del self.grid[self.top - 1]
            self.grid.insert(self.bottom - 1, [" "] * WIDTH)
        elif self.row < HEIGHT:
            self.row += 1

    def rows(self):
        return ["".join(row).rstrip() for row in self.grid]

    def erase(self, row, first, last):
        self.grid[row - 1][first - 1:last] = [" "] * (last - first + 1)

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
            self.row = min(HEIGHT, self.row + count)
        elif final == "C":
            self.column = min(WIDTH, self.column + count)
        elif final == "D":
            self.column = max(1, self.column - count)
        elif final == "G":
            self.column = count
        elif final == "d":
            self.row = count
        elif final == "K":
            self.erase(self.row, *{0: (self.column, WIDTH), 1: (1, self.column)}.get(
                first, (1, WIDTH)))
        elif final == "J":
            rows = {0: range(self.row + 1, HEIGHT + 1), 1: range(1, self.row)}.get(
                first, range(1, HEIGHT + 1))
            for row in rows:
                self.erase(row, 1, WIDTH)
            if first in (0, 1):
                self.erase(self.row, *((self.column, WIDTH) if first == 0
                                       else (1, self.column)))
        elif final == "r":
            self.top = max(first, 1)
            self.bottom = numbers[1] if len(numbers) > 1 and numbers[1] else HEIGHT
            self.row, self.column = 1, 1
