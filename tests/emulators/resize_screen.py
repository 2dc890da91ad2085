"""The resize test, for the emulators and the hosts alike, comparing the whole screen.

A session of three replies, of four, two and one rows at 80 columns, after "1500" (out of
range: its lines stand above every prompt); the longest first, before any resize has shown
the program what the terminal does to its rows. Each reply is typed, and the terminal then
narrowed by 30 columns, widened back, narrowed to 40, widened to 100, back to 80, and made
18 rows high and 25 again. At every step, and again with a 7 typed there (and taken back
before the next), the screen must
be, row for row: the rows that stood above the open line, as the terminal itself makes them
at that width; the open line, once and whole at the new width; and nothing else (blank rows
to the bottom). Then Enter: the answer for that reply. At the last question, and at the key
prompt after a break, the screen is narrowed to 40 and widened back to 80 alike.

The rows above the open line are taken from the screen before the first step of each open
line; at each step they are what the terminal makes of them: cut at the new width (and,
in xterm, what a narrower width cut off stays lost), or each one reflowed into as many rows
as its text needs. The terminal may scroll them, or pull rows back from its scrollback: the
check finds the open line, and compares every row above it with the rows that stood there
(a reflowing terminal's rows above those come from its scrollback, and are not compared).

A session adapter gives: type(text), keys(*names), resize(width, height) (returning once the
terminal has the new size), rows() (the screen's rows now), pause(), wait_for(predicate,
what), and the attributes program and name; blank_rows False where the screen is read
without its blank rows (foot), and only its rows with text are compared.
"""
import functools
import time

from runner import Failure, check

PROMPT = "What year do you want? "
QUESTION = "Do you wish to try another year? "
KEY_PROMPT = "Hit any key to return to system"
# With the prompt: 273, 123 and 63 characters, four, two and one rows at 80 columns. The
# leading zeros keep the year 1995, and no row of the reply ends in a blank.
REPLIES = ["0" * 246 + "1995", "0" * 96 + "1995", "0" * 36 + "1995"]
STEPS = [(50, 25), (80, 25), (40, 25), (100, 25), (80, 18), (80, 25)]
SHORT_STEPS = [(40, 25), (80, 25)]

# What each terminal does to its rows at a new width: "cut" (what a narrowing cut off is
# lost, but for a few cells), "cut-kept" (it comes back at a widening), or "reflow"; or
# "joined" where the screen is read with the rows of a line it wrapped itself joined (foot's
# pipe), which a reflow keeps as they were.
KINDS = {"xterm": "cut", "st": "cut", "pterm": "cut", "mlterm": "cut", "urxvt": "cut",
         "vte": "reflow", "kitty": "reflow", "foot": "joined", "alacritty": "reflow",
         "konsole": "reflow", "pane": "reflow", "tmux": "reflow", "xtermjs": "reflow"}


def wrap(text, width):
    """The rows a text takes from column 1 at the width, trailing blanks cut."""
    return [text[i:i + width].rstrip() for i in range(0, max(len(text), 1), width)]


class Above:
    """The rows above the open line, as the terminal keeps them through the resizes."""

    def __init__(self, rows, kind, blank_rows=True):
        self.kind = kind
        self.lines = [r.rstrip() for r in rows if blank_rows or r.strip()]
        self.narrowest = 255

    def resize(self, width):
        self.narrowest = min(self.narrowest, width)

    def rows(self, width):
        """What the rows show at the width; a cut row at least what the narrowest width
        left of it (xterm keeps a few cells more)."""
        if self.kind == "reflow":
            return [row for line in self.lines for row in wrap(line, width)]
        if self.kind == "joined":
            return list(self.lines)
        keep = width if self.kind == "cut-kept" else self.narrowest
        return [line[:keep].rstrip() for line in self.lines]

    def matches(self, shown, width):
        """The rows shown above the open line are the last rows of these, as many, with
        blank rows above them where there are more."""
        if self.kind == "reflow":
            return self.reflowed(shown, width)
        if self.kind == "joined":
            # the top row may be the end of a line whose first rows went into the scrollback
            # rows above the lines known come back from the scrollback; and the top row may
            # be the end of a line whose first rows went into it
            known = list(shown[-len(self.lines):]) if self.lines else []
            want = ([""] * len(known) + self.lines)[-len(known):] if known else []
            return known[1:] == want[1:] and (not known or want[0].endswith(known[0]))
        want = ([""] * len(shown) + self.rows(width))[-len(shown):] if shown else []
        longest = ([""] * len(shown) + [line[:width].rstrip() for line in self.lines])
        longest = longest[-len(shown):] if shown else []
        return all(longest[i].startswith(row) and row.startswith(want[i])
                   for i, row in enumerate(shown))

    def reflowed(self, shown, width):
        """shown is the end of the lines reflowed at the width, bottom up. A line may hold
        blank cells past its text up to the 80 columns it was drawn at (a blank written
        there, or the cells a delete moved in, which tmux counts), which take rows of
        their own; the top row shown may be
        the end of a line whose first rows went into the scrollback (kitty rewraps the
        scrollback and the screen each on its own)."""
        most = -(-80 // width)

        @functools.lru_cache(maxsize=None)
        def fits(i, j):  # shown[:i] against lines[:j]
            if i == 0:
                return True
            if j == 0:  # rows from before the lines known, pulled back from the scrollback
                return True
            line = self.lines[j - 1]
            if i == 1 and shown[0] and line.endswith(shown[0]):
                return True
            text = wrap(line, width)
            for extra in range(max(most - len(text), 0) + 1):
                rows = text + [""] * extra
                if len(rows) <= i and list(shown[i - len(rows):i]) == rows and fits(
                        i - len(rows), j - 1):
                    return True
                if len(rows) > i and list(shown[:i]) == rows[len(rows) - i:]:
                    return True
            return False
        shown = tuple(shown)
        return fits(len(shown), len(self.lines))


def problems(screen, above, line, width, blank_rows=True):
    """What is wrong with the screen (its rows): it must show the rows above, the open line
    wrapped at the width once, and blank rows to the bottom, the last row too. Where
    the screen is read without its blank rows (foot's), the rows with text are compared."""
    rows = [r.rstrip() for r in screen]
    want = wrap(line, width)
    if not blank_rows:
        rows = [r for r in rows if r]
        start = len(rows) - len(want)
        if start >= 0 and rows[start:] == want and above.matches(rows[:start], width):
            return None
        return "expected the open line %r at %d columns below the rows with text\n%s" % (
            line[-60:], width, "\n".join(r for r in above.rows(width)[-14:] if r))
    height = len(rows)
    for start in range(0, height - len(want)):
        if (above.matches(rows[:start], width) and rows[start:start + len(want)] == want
                and all(r == "" for r in rows[start + len(want):])):
            return None
    return "expected the open line %r at %d columns below the rows\n%s" % (
        line[-60:], width, "\n".join("%3d|%s" % (len(r), r) for r in above.rows(width)[-14:]))


def expect_screen(s, above, line, width, what):
    deadline = time.monotonic() + 4
    while True:
        screen = s.rows()
        found = problems(screen, above, line, width,
                         getattr(s, "blank_rows", True))
        if found is None:
            return
        if time.monotonic() > deadline:
            raise Failure("%s: %s\nthe screen:\n%s" % (
                what, found, "\n".join("%3d|%s" % (len(r.rstrip()), r.rstrip()) for r in screen)))
        s.pause()


def above_line(s, line, kind):
    """The rows above the open line at 80x25, once the screen shows it."""
    want = wrap(line, 80)

    def found():
        rows = [r.rstrip() for r in s.rows()]
        for start in range(len(rows) - len(want), -1, -1):
            if rows[start:start + len(want)] == want:
                return Above(rows[:start], kind, getattr(s, "blank_rows", True))
        return None
    deadline = time.monotonic() + 4
    while True:
        got = found()
        if got is not None:
            return got
        if time.monotonic() > deadline:
            raise Failure("no open line %r; the screen:\n%s" % (line[-60:], "\n".join(s.rows())))
        s.pause()


def last_row_is(s, text):
    """The screen's last row with text on it is text (the open line now)."""
    rows = [r.rstrip() for r in s.rows() if r.strip()]
    return bool(rows) and rows[-1] == text.rstrip()


def resizes(s, line, steps, typed=True):
    """The steps at an open line; where typed, a 7 typed after each and taken back."""
    kind = KINDS[s.name]
    above = above_line(s, line, kind)
    for width, height in steps:
        s.resize(width, height)
        above.resize(width)
        what = "%s at %dx%d" % (line[:len(PROMPT)].strip() or line[:20], width, height)
        expect_screen(s, above, line, width, what)
        if typed:
            # the next step's check shows that the Backspace took the 7 back
            s.type("7")
            expect_screen(s, above, line + "7", width, what + ", 7 typed")
            s.keys("BSpace")


def run(s, sentence_for, break_keys):
    """The whole session, up to the key prompt; the caller presses a key to end it."""
    s.type("1500")
    s.keys("Enter")
    for turn, reply in enumerate(REPLIES):
        s.wait_for(lambda: last_row_is(s, PROMPT), "the prompt")
        s.type(reply)
        resizes(s, PROMPT + reply, STEPS)
        s.keys("Enter")
        sentence = sentence_for(s.program, reply)
        s.wait_for(lambda: last_row_is(s, QUESTION), "the question")
        above = above_line(s, QUESTION, KINDS[s.name])
        shown = "".join(r.ljust(80) for r in above.lines)
        check(sentence in shown, "no answer %r above the question:\n%s"
              % (sentence, "\n".join(above.lines)))
        if turn == len(REPLIES) - 1:
            resizes(s, QUESTION, SHORT_STEPS, typed=False)
        s.type("y")
    s.keys(*break_keys)
    s.wait_for(lambda: last_row_is(s, KEY_PROMPT), "the key prompt")
    resizes(s, KEY_PROMPT, SHORT_STEPS, typed=False)
