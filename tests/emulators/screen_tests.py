"""The tests of the screen and the keys in the terminals measured for them: the resize,
the keypad with Num Lock off, the start on the first and the last row, and a scroll region
set before the start."""
import fcntl
import re
import struct
import termios

import resize_screen
import runner
from output_screen import Cursor
from runner import BANNER, FAREWELL, OUT_OF_RANGE, PROMPT, QUESTION, check, sentence_for
from terminal_session import expect_as_found, press_until_the_end


# The terminals whose screen cannot be read, which cut their rows: their screen is drawn
# from the program's output bytes by a model of such a terminal, cut to each new size where
# the program takes the change (its two cursor position requests), its rows placed as the
# terminal's answer to them (in the input `script` logged) puts the cursor.
DRAWN_CUT = ("pterm", "mlterm")
CHANGE_TAKEN = b"\x1b[6n\x1b[6n"
CURSOR_REPORT = re.compile(rb"\x1b\[(\d+);(\d+)R")


class ResizeSession:
    """The session as resize_screen.py drives it."""

    def __init__(self, session):
        self.session, self.terminal = session, session.terminal
        self.program, self.name = session.program, session.terminal.name
        self.type, self.keys = self.terminal.type, self.terminal.keys
        self.sizes = []
        self.blank_rows = self.name != "foot"  # foot pipes its rows with text only

    def rows(self):
        if self.name == "foot":
            return self.terminal.screen_now() or []
        if self.name not in DRAWN_CUT:
            return self.session.screen_rows()
        log = self.session.log()
        start = log.find(BANNER.encode())
        if start < 0:
            return []
        parts = log[start:].split(CHANGE_TAKEN)
        try:
            with open(self.session.path("input"), "rb") as f:
                reports = CURSOR_REPORT.findall(f.read())[2::2]  # past the start's two
        except OSError:
            reports = []
        screen = Cursor().feed(log[:start] + parts[0])
        for size, report, part in zip(self.sizes, reports, parts[1:]):
            screen.cut_to(*size, min(int(report[0]), size[1]))
            screen.feed(part)
        return screen.rows()

    def resize(self, width, height):
        """The new size, once the program's terminal has it."""
        self.terminal.resize(width, height)
        self.sizes.append((width, height))
        self.wait_for(lambda: self.size() == (height, width), "the terminal %dx%d"
                      % (width, height))

    def size(self):
        with open("/proc/%d/fd/0" % self.session.pid, "rb", buffering=0) as tty:
            return struct.unpack("HHHH", fcntl.ioctl(tty, termios.TIOCGWINSZ, b"\0" * 8))[:2]

    def pause(self):
        self.terminal.pump(0.05)

    def wait_for(self, predicate, what):
        return self.session.wait_for(predicate, what)


def test_resize(program, session):
    """resize_screen.py's session, the screen read from the terminal itself, or drawn from
    the output by a model of a terminal that cuts its rows (DRAWN_CUT)."""
    check(session.terminal.name in ("xterm", "st", "vte", "kitty", "foot") + DRAWN_CUT,
          "the screen of %s cannot be read" % session.terminal.name)
    session.start()
    resize_screen.run(ResizeSession(session), sentence_for, ["C-c"])
    press_until_the_end(session)
    session.finish(130)


# A terminal's keypad with Num Lock off is the editing keys: 8577, keypad Home, Ins, 19,
# keypad Del, End, Backspace -> 1957; 1959, keypad Left, 6 -> 1956.
KEYPAD_REPLIES = [
    (["8577", ("KP_Home", "KP_Ins"), "19", ("KP_Del", "KP_End", "BSpace")], "1957"),
    (["1959", ("KP_Left",), "6"], "1956"),
]


def test_keypad(program, session):
    """Two replies edited with the keypad, Num Lock off: each result sentence as the
    redirected program gives it for the edited text (the keypad typing digits instead
    shows as a year out of range or another date)."""
    session.start()
    for turn, (steps, text) in enumerate(KEYPAD_REPLIES, 1):
        if turn > 1:
            session.terminal.type("y")
            session.wait_text(PROMPT, turn)
        session.reply(steps, lambda: session.text().count(QUESTION) >= turn
                      or OUT_OF_RANGE in session.text())
        sentence = sentence_for(program, text)
        check(sentence in session.text().split(PROMPT)[-1],
              "reply %d: expected %r; the output:\n%s" % (turn, sentence,
                                                           session.text()[-400:]))
    session.terminal.type("n")
    session.wait_text(FAREWELL)
    session.finish(0)
    expect_as_found(session)


def start_test(before, row):
    """The start on row 1 of a cleared screen or on its last row: the prompt without a
    stall; what the terminal printed of the questions (measured by writing the program's
    own round again after its end) wiped by the program with as many spaces from where the
    cursor stood, and nothing wiped where it printed nothing; the farewell and the terminal
    as found."""
    def test(program, session):
        session.before = before
        session.start()
        if row == 1:
            session.expect_start()  # nothing above the banner, where the screen can be read
        else:
            runner.expect_start(None, session.start_time, session.known,
                                session.terminal.name, "")
        session.reply(["1995"], lambda: QUESTION in session.text())
        session.terminal.type("n")
        session.wait_text(FAREWELL)
        session.finish(0)
        printed = session.probe("printed")["printed"]
        check(printed is not None, "the terminal did not answer the program's round again")
        log = session.log()
        second = log.find(b"\x1b[6n", log.find(b"\x1b[6n") + 1)
        after = log[second + 4:]
        wipe = re.match(rb"\x1b\[%d(;1)?H( *)" % row, after)
        wiped = len(wipe.group(2)) if wipe else 0
        check(wiped == printed, "the terminal printed %d cells of the questions, and the "
              "program wiped %d: %r" % (printed, wiped, after[:40]))
        expect_as_found(session)
    return test


def test_region_put_back(program, session):
    """A scroll region set before the start (rows 3 to 20), in a terminal that tells its
    region (DECRQSS): after the farewell the terminal's region is rows 3 to 20 again."""
    session.before = "\\033[3;20r\\033[5;1H"
    session.start()
    session.reply(["1995"], lambda: QUESTION in session.text())
    session.terminal.type("n")
    session.wait_text(FAREWELL)
    session.finish(0)
    found, left = session.probe("found"), session.probe("left")
    check("region" in found, "the terminal told no region before the program: %r"
          % found["raw"])
    check(left.get("region") == "3;20", "the region after the end %r, set 3;20 before the "
          "start" % left.get("region"))

