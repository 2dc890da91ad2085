#!/usr/bin/env python3
"""The program in real terminal emulators, each 80x25: on a private X server (Xvfb) xterm,
st, urxvt, PuTTY's pterm, zutty, mlterm, Eterm, qterminal, VTE, kitty, alacritty and
Konsole, and foot on a headless sway.

    emulators_test.py PROGRAM EMULATOR TEST_NAME

EMULATOR is xterm, st, urxvt, pterm, zutty, mlterm, eterm, qterminal, vte, kitty, alacritty,
konsole or foot. The X terminals are typed into with xdotool; the program runs there under
`script`, whose logs hold every byte it wrote and every byte it read, and xterm can also
print its screen to a file (media copy); kitty, which starts
with an underline cursor configured, gives its screen through its remote control. VTE runs
in a Gtk window of our own (vte_host.py), which types with feed_child and reads the screen
and the cursor through VTE's own API. foot runs under a headless sway as an unprivileged
user, typed into with wtype (foot_host.py); for the resize, sway resizes it and it pipes
its screen's text at a key of its own.

The session's start must show nothing above the banner (where the screen can be read) and
reach the prompt without a stall. In the same terminal, before the program and after its end,
probe.py asks the terminal for its cursor style and its modes 7, 25 and 1036; after the
end, `seq 30` and a line of 200 characters must use the last row, scroll the whole screen
and wrap.

Exit 0: passed; 1: failed; 77: skipped (no Xvfb, no such emulator, or it did not start),
with the reason on standard output.
"""
import fcntl
import json
import os
import re
import shlex
import signal
import struct
import subprocess
import sys
import termios
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the sources from a test run
import editing
import kept_cells
import resize_screen
import runner
from output_screen import Cursor, plain
from runner import (BANNER, FAREWELL, KEY_LINE, KEY_PROMPT, OUT_OF_RANGE, PROMPT, PROMPT_ROW, QUESTION,
                    SKIP, Failure, check, sentence_for)
from xdisplay import HEIGHT, WIDTH, XTerminal, Xvfb

HERE = os.path.dirname(os.path.abspath(__file__))
LONG_LINE = "x" * 200


# --- The session in the terminal -------------------------------------------------------------

# The terminals that speak a keyboard protocol that the program turns on: kitty's (kitty,
# foot) or modifyOtherKeys (xterm); the probe asks them for it too.
KEY_PROTOCOL = ("kitty", "foot", "xterm")


def session_script(program, work, probe_python, name, before=""):
    """What the terminal runs: the probe as found, a cleared screen, the program under
    `script` (its pid and exit status in files), the probe again, `seq 30`, the probe, the
    long line, the probe, for xterm a media copy of the screen; then it waits for the
    test's release (or the end of the run's folder)."""
    probe = "%s %s" % (shlex.quote(probe_python), shlex.quote(os.path.join(HERE, "probe.py")))
    keys = " keys" if name in KEY_PROTOCOL else ""
    inner = "echo $$ > %s/pid; exec %s" % (work, shlex.quote(program))
    return "\n".join([
        "W=%s" % shlex.quote(work),
        "export LANG=C.UTF-8",
        # a Wayland window may get its size only after its first frame
        "i=0; while [ \"$(stty size)\" != '%d %d' ] && [ $i -lt 150 ]; do sleep 0.02; "
        "i=$((i+1)); done" % (HEIGHT, WIDTH),
        "stty size > $W/size",
        "case \"$TERM\" in st*) printf '\\033[4i' ;; esac",
        "%s $W/found%s" % (probe, keys),
        "printf '\\033[H\\033[2J%s'" % before,
        "script -q -e -f -I $W/input -O $W/log -c %s" % shlex.quote(inner),
        "echo $? > $W/status",
        "%s $W/left%s" % (probe, keys),
        "%s $W/printed round $W/log" % probe,
        "seq 30",
        "%s $W/scrolled%s" % (probe, keys),
        "printf '%s'" % LONG_LINE,
        "%s $W/wrapped%s" % (probe, keys),
        "case \"$TERM\" in xterm) [ -z \"$VTE_VERSION\" ] && printf '\\033[i' ;; esac",
        "echo done > $W/after",
        "while [ -d $W ] && [ ! -e $W/release ]; do sleep 0.05; done",
        "",
    ])


class Session:
    """The run's folder, the terminal and the program's files in it."""

    def __init__(self, program, terminal, work):
        self.program, self.terminal, self.work = program, terminal, work
        self.known = []
        self.before = ""  # printf's text after the clear, before the program starts

    def fault(self, kind, message):
        runner.fault(self.known, kind, self.terminal.name, message)

    def start(self):
        path = os.path.join(self.work, "session.sh")
        with open(path, "w") as f:
            f.write(session_script(self.program, self.work, probe_python(self.terminal),
                                 self.terminal.name, self.before))
        self.terminal.start(["sh", path])
        size = self.wait_file("size")
        check(size == "%d %d" % (HEIGHT, WIDTH), "the terminal is %s, not 25x80" % size)
        self.pid = int(self.wait_file("pid"))
        started = time.monotonic()
        self.wait_text(PROMPT)
        self.start_time = time.monotonic() - started

    def expect_start(self):
        """runner.expect_start, on the screen as drawn where it can be read."""
        def drawn():
            rows = self.screen_rows()
            return rows if any(PROMPT.rstrip() in r for r in rows) else None
        rows = None
        if self.screen_rows():
            rows = self.wait_for(drawn, "the prompt on the screen", 5.0)[:HEIGHT]
            if self.terminal.name == "xterm":
                os.remove(self.path("screen"))  # the end's media copy is awaited by its file
        runner.expect_start(rows, self.start_time, self.known, self.terminal.name,
                            "\n".join(rows or []))

    def path(self, name):
        return os.path.join(self.work, name)

    def wait_for(self, predicate, what, seconds=8.0):
        return runner.wait_for(predicate, what, seconds, lambda: self.terminal.pump(0.02),
                               lambda: "the program's output ends %r" % self.log()[-400:])

    def wait_file(self, name, seconds=8.0):
        def ready():
            path = self.path(name)
            if os.path.exists(path) and os.path.getsize(path) > 0:
                with open(path) as f:
                    return f.read().strip()
            return None
        return self.wait_for(ready, "the file %s" % name, seconds)

    def probe(self, name):
        return json.loads(self.wait_file(name))

    def log(self):
        """What the program wrote, without the lines that `script` adds before and after."""
        try:
            with open(self.path("log"), "rb") as f:
                data = f.read()
        except OSError:
            return b""
        if data.startswith(b"Script started"):
            data = data[data.find(b"\n") + 1:] if b"\n" in data else b""
        done = data.rfind(b"\nScript done")
        return data[:done] if done >= 0 else data

    def text(self):
        """The program's output as text, its escape sequences taken out."""
        return plain(self.log())

    def wait_text(self, text, count=1, seconds=8.0):
        self.wait_for(lambda: self.text().count(text) >= count,
                      "%r (%d times)" % (text, count), seconds)

    def wait_output_grows(self, before, seconds=1.0):
        """Waits until the output has grown past `before` bytes (the Esc's erase, which
        comes only after the program's wait for the rest of a sequence); gives up quietly
        after a second: a key that did nothing shows in the result."""
        deadline = time.monotonic() + seconds
        while len(self.log()) <= before and time.monotonic() < deadline:
            self.terminal.pump(0.02)

    def reply(self, steps, answered):
        """Types the steps of one reply (a text, a lone Esc, or other keys), Enter, and
        waits until answered()."""
        for step in steps:
            if isinstance(step, str):
                self.terminal.type(step)
            elif step == ("Esc",):
                before = len(self.log())
                self.terminal.keys("Esc")
                self.wait_output_grows(before)
            else:
                self.terminal.keys(*step)
        self.terminal.keys("Enter")
        self.wait_for(answered, "the answer to the reply")

    def finish(self, status):
        """The exit status as expected, and the session's steps after the end done."""
        got = self.wait_file("status")
        check(got == str(status), "exit status %s, expected %d" % (got, status))
        self.wait_file("after")

    def screen_rows(self):
        if self.terminal.name in ("xterm", "st"):
            return self.terminal.screen_now() or []
        return self.terminal.rows() or []


def probe_python(terminal):
    """The Python that runs the probe in the terminal: this one, or for a terminal run as
    another user (foot), the system's."""
    if terminal.name == "foot" and os.path.exists("/usr/bin/python3"):
        return "/usr/bin/python3"
    return sys.executable


# --- What each terminal tells -------------------------------------------------------------

# The cursor shapes that leave each terminal's cursor as it was when the terminal did not
# say its style (DECRQSS): urxvt takes 0 and 1 as a blinking block, while its own cursor
# is a steady block; st draws 0, 1 and 2 all as its steady block.
STEADY_BLOCK = {"urxvt": (2,), "st": (0, 1, 2)}


def expect_as_found(session):
    """The terminal after the end as it was before the program: the cursor style and the
    modes 7, 25 and 1036 as its answers give them, and for what it does not answer, the
    last of the program's own bytes."""
    name = session.terminal.name
    found, left = session.probe("found"), session.probe("left")
    problems = runner.answers_problems(name, found, left)
    if name in KEY_PROTOCOL:
        # the keyboard protocols as found: kitty's flags (the program's push popped) and
        # xterm's modifyOtherKeys (the program's level 2 put back)
        for key in ("kitty_flags", "modify_other_keys"):
            if key in found and left.get(key, "none") != found[key]:
                problems.append("%s is %s, found %s" % (key, left.get(key, "none"), found[key]))
        if name in ("kitty", "foot") and "kitty_flags" not in found:
            problems.append("%s did not answer CSI ? u before the program" % name)
        if name == "xterm" and "modify_other_keys" not in found:
            problems.append("xterm did not answer XTQMODKEYS before the program")
    if name == "kitty":
        # kitty answers the cursor style with a block whatever its configured shape: the
        # end must leave it on the configured one (its screen then names no shape).
        codes = session.terminal.cursor_codes() or ""
        if re.search(r"\x1b\[\d* q", codes):
            problems.append("kitty's cursor ends %r, not on its configured underline"
                            % codes[-40:])
        with open(session.path("emulator.log"), errors="replace") as f:
            log = f.read()
        if "1036" in log:
            problems.append("kitty logged an error for mode 1036")
        if "PARSE ERROR" in log:
            problems.append("kitty logged a parse error: %s" % log[log.find("PARSE ERROR"):][:120])
    cursor = Cursor().feed(session.log())
    if "25" not in found["modes"] and not cursor.visible:
        problems.append("the output leaves the cursor hidden")
    if "7" not in found["modes"] and not cursor.autowrap:
        problems.append("the output leaves autowrap off")
    if ("style" not in found and name in STEADY_BLOCK and cursor.shape is not None
            and cursor.shape not in STEADY_BLOCK[name]):
        problems.append("the output's last cursor shape is DECSCUSR %s, not the steady "
                        "block the terminal started with" % cursor.shape)
    check(not problems, "after the end: " + "; ".join(problems)
          + " (answers before %r, after %r)" % (found["raw"], left["raw"]))


def expect_scrolling(session):
    """`seq 30` ends on row 25 and the 200-character line wraps twice, scrolling the whole
    screen; where the screen can be read, rows 1 to 22 hold 9 to 30."""
    scrolled, wrapped = session.probe("scrolled"), session.probe("wrapped")
    problems = []
    if scrolled.get("cursor") != [HEIGHT, 1]:
        problems.append("cursor %r after seq 30, expected row 25, column 1"
                        % scrolled.get("cursor"))
    if wrapped.get("cursor") != [HEIGHT, 41]:
        problems.append("cursor %r after 200 characters, expected row 25, column 41"
                        % wrapped.get("cursor"))
    if session.terminal.name in ("xterm", "vte"):
        rows = session.wait_for(lambda: session.terminal.rows(), "the screen", 5.0)
        want = [str(n) for n in range(9, 31)] + ["x" * 80, "x" * 80, "x" * 40]
        got = [r.rstrip() for r in rows[:HEIGHT]]
        if got != want:
            problems.append("the screen after seq 30 and the long line:\n%s"
                            % "\n".join(got))
    check(not problems, "; ".join(problems))


# --- The tests -------------------------------------------------------------------------------

def reply_steps(steps):
    """editing.py's steps of a reply as Session.reply types them: the texts, a lone Esc,
    and each run of other keys in one go."""
    typed = []
    for keys, _ in steps:
        if keys not in editing.KEYS:
            typed.append(keys)
        elif keys == "Esc":
            typed.append(("Esc",))
        elif typed and isinstance(typed[-1], tuple) and typed[-1] != ("Esc",):
            typed[-1] += (keys,)
        else:
            typed.append((keys,))
    return typed


def test_editing_keys(program, session):
    """A session with editing.py's replies: each result sentence as the redirected program
    gives it for the edited text, the function-key line shown, the farewell. A refused
    reply is noted, and the next one typed at the prompt that follows. The start first:
    no stall, nothing above the banner."""
    session.start()
    session.expect_start()
    problems, accepted = [], 0
    for turn, steps in enumerate(editing.REPLIES, 1):
        text = steps[-1][1]
        if turn > 1:
            if accepted == turn - 1:
                session.terminal.type("y")
            session.wait_text(PROMPT, turn)
        refused = session.text().count(OUT_OF_RANGE)
        session.reply(reply_steps(steps), lambda: session.text().count(QUESTION) > accepted
                      or session.text().count(OUT_OF_RANGE) > refused)
        drawn = "\n".join(Cursor().feed(session.log()).rows()).strip("\n")
        if session.text().count(QUESTION) > accepted:
            accepted += 1
            sentence = sentence_for(program, text)
            if sentence not in session.text().split(PROMPT)[-1]:
                problems.append("reply %d: expected %r" % (turn, sentence))
        else:
            problems.append("reply %d (%r) refused" % (turn, text))
        if turn == 3:
            rows = session.terminal.rows()
            if KEY_LINE not in session.text():
                problems.append("no function-key line after Ctrl-T")
            elif rows is not None and rows[HEIGHT - 1].rstrip() != KEY_LINE:
                problems.append("row 25 %r after Ctrl-T" % rows[HEIGHT - 1])
    check(not problems, "; ".join(problems) + "; the screen as the output draws it:\n"
          + drawn)
    session.terminal.type("n")
    session.wait_text(FAREWELL)
    session.finish(0)


def test_last_column(program, session):
    """57 characters behind the prompt end in column 80: the cursor visible at column 1
    of row 13; a Backspace: the cursor visible at column 80 of row 12."""
    text = "1995" + " " * 53
    session.start()
    session.terminal.type(text)
    expect_cursor(session, (PROMPT_ROW + 1, 1), "after 57 characters")
    session.terminal.keys("BSpace")
    expect_cursor(session, (PROMPT_ROW, WIDTH), "after the Backspace")
    session.terminal.keys("Enter")
    session.wait_text(QUESTION)
    sentence = sentence_for(session.program, text[:-1])
    check(sentence in session.text(), "expected %r" % sentence)
    session.terminal.type("n")
    session.finish(0)


def test_kept_cells(program, session):
    """kept_cells.py's edits, their rows read from the terminal's own screen."""
    check(session.terminal.name in ("xterm", "st", "vte", "kitty"),
          "the screen of %s cannot be read" % session.terminal.name)
    session.before = kept_cells.BEFORE
    session.start()
    kept_cells.edit_and_check(session.screen_rows, WIDTH, session.terminal.type,
                              session.terminal.keys, lambda: session.terminal.pump(0.1), 3)
    session.reply([("Esc",), "1995"], lambda: QUESTION in session.text())
    session.terminal.type("n")
    session.finish(0)


def expect_cursor(session, want, what):
    """The cursor at want, visible, in the underline shape: from VTE's API where it is the
    terminal, else from the output bytes (the emulators draw the cursor where those put it,
    also in the last column)."""
    def problems():
        cursor = Cursor().feed(session.log())
        found = []
        if not cursor.visible:
            found.append("the output leaves the cursor hidden")
        if cursor.shape != 4:
            found.append("cursor shape %s, not the underline (4)" % cursor.shape)
        place = session.terminal.cursor() or (cursor.row, cursor.column)
        if place != want:
            found.append("cursor at %r, expected %r" % (place, want))
        return found
    deadline = time.monotonic() + 5
    found = problems()
    while found and time.monotonic() < deadline:
        session.terminal.pump(0.03)
        found = problems()
    rows = session.terminal.rows()
    check(not found, "%s: %s; output ends %r%s" % (
        what, "; ".join(found), session.log()[-200:],
        "; screen:\n" + "\n".join(rows[:HEIGHT]) if rows else ""))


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


def end_test(ending, status):
    def test(program, session):
        session.start()
        ending(session)
        session.finish(status)
        problems = []
        for expect in (expect_as_found, expect_scrolling):
            try:
                expect(session)
            except Failure as failure:
                problems.append(str(failure))
        check(not problems, "\n".join(problems))
    return test


def farewell(session):
    session.reply(["1995"], lambda: QUESTION in session.text())
    session.terminal.type("n")
    session.wait_text(FAREWELL)


def break_in_reply(session):
    session.terminal.type("1995")
    session.terminal.keys("Home", "C-t", "C-c")
    session.wait_text(KEY_PROMPT)
    press_until_the_end(session)


def press_until_the_end(session):
    runner.press_until_ended(lambda: os.path.exists(session.path("status")),
                             lambda: session.terminal.type("x"),
                             lambda: session.terminal.pump(0.02))


def sigterm_in_reply(session):
    session.terminal.type("19")
    session.terminal.keys("C-t")
    session.wait_for(lambda: KEY_LINE in session.text() and "19" in
                     session.text().split(PROMPT, 1)[1], "19 and the function-key line")
    os.kill(session.pid, signal.SIGTERM)


def signals_then_farewell(*sigs):
    """The signals sent at the prompt, each once the last has been served, then a year
    and the farewell."""
    def ending(session):
        session.wait_text(PROMPT)
        for sig in sigs:
            before = len(session.log())
            os.kill(session.pid, sig)
            session.terminal.pump(0.3)
            if sig != signal.SIGCONT:
                session.wait_output_grows(before)  # the hand-back, the terminal taken again
        farewell(session)
    return ending


# The keys that a legacy terminal cannot tell apart, in one reply where the terminal speaks
# a keyboard protocol: 19, Ctrl-Enter (nothing: the reply stays open), Ctrl-Tab (nothing),
# 5, Ctrl-Backspace (character 127, the house) -> "195⌂"; Ctrl-2 (a beep, BEL in the
# output); Esc and 7 within 10 ms (the line erased, 7 typed) -> "7"; Backspace, 1995, Enter:
# the answer. In kitty and foot, Ctrl-Pause at the question is dropped (y goes on), and in
# the next reply it is the break: "*Break*" and exit status 130.
HOUSE = "\u2302"


def reply_row_text(session):
    """The reply as the output draws it: the prompt's row behind the last prompt."""
    rows = Cursor().feed(session.log()).rows()
    shown = [r for r in rows if r.startswith(PROMPT.rstrip())]
    return shown[-1][len(PROMPT):].rstrip() if shown else None


def test_pc_keys(program, session):
    check(session.terminal.name in KEY_PROTOCOL,
          "%s speaks no keyboard protocol that the program turns on" % session.terminal.name)
    session.start()
    problems = []

    def expect_reply(text, what):
        try:
            session.wait_for(lambda: reply_row_text(session) == text, "the reply %r" % text,
                             3.0)
        except Failure:
            problems.append("%s: the reply is %r, expected %r"
                            % (what, reply_row_text(session), text))

    session.terminal.type("19")
    session.terminal.keys("C-Enter", "C-Tab")
    session.terminal.type("5")
    session.terminal.keys("C-BSpace")
    expect_reply("195" + HOUSE, "19, Ctrl-Enter, Ctrl-Tab, 5, Ctrl-Backspace")
    if QUESTION in session.text():
        problems.append("Ctrl-Enter accepted the reply")
    bells = session.log().count(b"\x07")
    session.terminal.keys("C-2")
    try:
        session.wait_for(lambda: session.log().count(b"\x07") > bells, "the beep", 3.0)
    except Failure:
        problems.append("no beep (BEL) for Ctrl-2")
    session.terminal.esc_digit("7")
    expect_reply("7", "Esc and 7 within 10 ms")
    check(not problems, "; ".join(problems))
    session.terminal.keys("BSpace")
    session.terminal.type("1995")
    session.terminal.keys("Enter")
    session.wait_text(QUESTION)
    if session.terminal.name == "xterm":
        session.terminal.type("n")
        session.wait_text(FAREWELL)
        session.finish(0)
        expect_as_found(session)
        return
    session.terminal.keys("C-Pause")
    session.terminal.type("y")
    session.wait_text(PROMPT, 2)
    check("*Break*" not in session.text(), "Ctrl-Pause at the question gave the break")
    session.terminal.type("19")
    session.terminal.keys("C-Pause")
    session.wait_text("*Break*")
    press_until_the_end(session)
    session.finish(130)
    expect_as_found(session)


TESTS = {
    "pc_keys": test_pc_keys,
    "editing_keys": test_editing_keys,
    "last_column": test_last_column,
    "after_farewell": end_test(farewell, 0),
    "after_break": end_test(break_in_reply, 130),
    "after_sigterm": end_test(sigterm_in_reply, 128 + signal.SIGTERM),
    # A SIGCONT with no stop takes nothing again (kitty's flags pushed once, popped once);
    # a SIGTTOU from outside hands the terminal back and takes it again, as SIGTSTP does.
    "after_sigcont": end_test(signals_then_farewell(*[signal.SIGCONT] * 3), 0),
    "after_sigttou": end_test(signals_then_farewell(signal.SIGTTOU, signal.SIGCONT), 0),
    "resize": test_resize,
    "kept_cells": test_kept_cells,
    "keypad": test_keypad,
    "region_put_back": test_region_put_back,
    "start_first_row": start_test("", 1),
    "start_last_row": start_test("\\033[%dH" % HEIGHT, HEIGHT),
}


# --- The runner ----------------------------------------------------------------------------

def has_gi(python):
    return subprocess.run([python, "-c", "import gi; gi.require_version('Vte', '2.91'); "
                           "gi.require_version('Gtk', '3.0')"],
                          capture_output=True).returncode == 0


def report(work):
    """The run's files, and the ends of those that tell what the terminal answered."""
    print("the run's files:", " ".join(sorted(os.listdir(work))))
    for name in ("status", "found", "left", "scrolled", "wrapped", "emulator.log"):
        if os.path.exists(os.path.join(work, name)):
            with open(os.path.join(work, name), errors="replace") as f:
                print("%s: %s" % (name, f.read().strip()[-600:]))


def main():
    program, emulator, name = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    if emulator == "vte" and not has_gi(sys.executable):
        # VTE comes through GObject introspection, which the system's Python has.
        system = "/usr/bin/python3"
        if sys.executable != system and os.path.exists(system) and has_gi(system):
            os.execv(system, [system, os.path.abspath(__file__)] + sys.argv[1:])
        print("skipped: no Python with gi and the VTE 2.91 and Gtk 3.0 typelibs")
        return SKIP

    def test(work, ends):
        if emulator == "foot":  # foot runs on a Wayland compositor of its own
            import foot_host
            terminal = foot_host.FootTerminal(work)
        else:
            server = Xvfb(work)
            ends.callback(server.stop)
            if emulator == "vte":
                import vte_host
                terminal = vte_host.VteTerminal(server.display, work)
            else:
                terminal = XTerminal(emulator, server.display, work)
        ends.callback(terminal.stop)
        ends.callback(runner.end_program, work)
        session = Session(program, terminal, work)
        TESTS[name](program, session)
        return session.known
    return runner.run("easter-emulator-", test, report)


if __name__ == "__main__":
    sys.exit(main())
