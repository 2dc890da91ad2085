"""The harness of the real-terminal tests: the program on a pane of a private tmux server
(80x25) or on a bare pseudo terminal, the checks on what they show, and the runner that
each test script hands its table of tests to.

Every run owns a scratch folder that holds the pane's files and the tmux server's socket;
the runner kills the server and removes the folder however the test ends, so nothing of a
run stays behind in the temporary folder.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# The harness's parts, each in a module of its own; the tests import them from here.
from checks import HEIGHT, SKIP, WIDTH, Failure, Skip, check  # noqa: F401
from processes import cpu_seconds, process_state, read_to_end  # noqa: F401
from pseudo_terminal import HOST_VARIABLES, Pty  # noqa: F401
from tmux_pane import (Tmux, expect_settings_kept, output, pane_script,  # noqa: F401
                       pane_tty_settings, settle)


# --- The dialogue on the pane --------------------------------------------------------------

PROMPT = "What year do you want? "
PROMPT_ROW = 12            # the banner takes rows 1 to 11 of a fresh pane
QUESTION = "Do you wish to try another year?"
KEY_PROMPT = "Hit any key to return to system"
# Ctrl-T's line: ten 8-column cells, cell k holding k and blanks ("1" at column 1, "2" at
# column 9, ..., "10" at column 73).
KEY_LINE = "".join(str(k).ljust(8) for k in range(1, 11))
LONE_ESC = "lone Escape"   # a step: Escape in a send-keys of its own, then a pause
ESC_PAUSE = 0.25           # well over the program's 50 ms wait for the rest of a sequence


def redirected_transcript(program, replies):
    """The session with both streams redirected: the lines the screen must show."""
    result = subprocess.run([program], input=replies, capture_output=True,
                            env={"PATH": os.environ.get("PATH", ""), "LANG": "C.UTF-8"})
    return result.stdout


def lines_of(transcript):
    return transcript.decode("utf-8", "replace").split("\r\n")


def session_years():
    return ["1981", "2024", "1700", "1582", "2099", "1999", "1900"]


def wrapped(lines):
    """The rows that lines take on the 80-column console, wrapped at the last column."""
    return [line[i:i + WIDTH] for line in lines for i in range(0, max(len(line), 1), WIDTH)]


def year_lines(program, text):
    """The transcript's rows from the reply's row to the repeat question for the reply text."""
    lines = lines_of(redirected_transcript(program, (text + "\rn").encode()))
    first = lines.index(PROMPT + text)
    last = next(i for i in range(first, len(lines)) if lines[i].startswith(QUESTION))
    return lines[first:last + 1]


def start(program, t, work, before="", record=False):
    """Starts the pane and waits until the program runs; its pid. With record, every
    output byte of the program goes to out.bin."""
    t.start(pane_script(program, work, before=before, gate=record))
    if record:
        t.tmux("pipe-pane", "-o", "-t", "t", "cat >> %s/out.bin" % work)
        open(os.path.join(work, "go"), "w").close()
    return int(t.wait_file("pid"))


def reply_problems(t, row, text, offset, key_line):
    """What differs from the reply starting on row behind the prompt, wrapped at column 80,
    the row below it blank, the cursor visible offset characters into it (so on column 1 of
    the next row when the text fills a row exactly), row 25 holding the function-key line or
    nothing."""
    rows, got = t.rows(), t.cursor()
    found = []
    want = wrapped([PROMPT + text])
    for i, line in enumerate(want + [""]):
        if row + i < HEIGHT and rows[row - 1 + i].rstrip() != line.rstrip():
            found.append("row %d %r, expected %r" % (row + i, rows[row - 1 + i], line.rstrip()))
    at = len(PROMPT) + offset
    want_cursor = (row + at // WIDTH, at % WIDTH + 1, True)
    if got != want_cursor:
        found.append("cursor %r, expected %r" % (got, want_cursor))
    last = KEY_LINE.rstrip() if key_line else ""
    if rows[HEIGHT - 1].rstrip() != last:
        found.append("row 25 %r, expected %r" % (rows[HEIGHT - 1], last))
    return found


def at_prompt(t, row=PROMPT_ROW, key_line=False):
    settle(t, lambda: reply_problems(t, row, "", 0, key_line), "the prompt")


def bell(t):
    return t.value("window_bell_flag") == "1"  # set by a BEL in a detached session, kept


class Step:
    """Keys sent in one send-keys (or a lone Escape), then the reply's text, the cursor's
    offset in it, whether the function-key line shows, and whether the bell has sounded."""

    def __init__(self, keys, text, offset, key_line=False, bell=False):
        self.keys, self.text, self.offset = keys, text, offset
        self.key_line, self.bell = key_line, bell


def typed(text, offset=None):
    return Step(("-l", text), text, len(text) if offset is None else offset)


def run_steps(t, steps, row=PROMPT_ROW):
    rang = False  # tmux keeps the bell flag once set
    for i, step in enumerate(steps):
        if step.keys == LONE_ESC:
            t.keys("Escape")
            time.sleep(ESC_PAUSE)
        else:
            t.keys(*step.keys)
        what = "after step %d %r" % (i + 1, step.keys)
        if step.bell:
            t.wait_for(lambda: bell(t), "the bell " + what)
        settle(t, lambda: reply_problems(t, row, step.text, step.offset, step.key_line), what)
        rang = rang or step.bell
        check(bell(t) == rang, "bell %s %s" % ("missing" if rang else "sounded", what))


def release(t, work, seconds=10.0):
    """Lets the pane exit; returns the status that tmux saw it exit with.

    tmux built with libutempter loses the SIGCHLD of a pane whose shell exits while the
    utempter helper's own handler is in place (tmux issue #311), which it is just when the
    pane's terminal closes: the shell stays a zombie and #{pane_dead_status} empty. A
    SIGCHLD sent to our own server makes it reap the child."""
    open(os.path.join(work, "release"), "w").close()
    deadline = time.monotonic() + seconds
    nudge = time.monotonic() + 0.3
    while time.monotonic() < deadline:
        status = t.value("pane_dead_status")
        if status:
            return status
        if time.monotonic() > nudge and t.value("pane_dead") == "1":
            os.kill(t.server, signal.SIGCHLD)
            nudge = time.monotonic() + 0.3
        time.sleep(0.03)
    raise Failure("the pane did not end (dead %s)" % t.value("pane_dead"))


def press_until_ended(t, work, key="x", seconds=5.0):
    """The key prompt discards keys pressed during its pause: press until one is taken."""
    deadline = time.monotonic() + seconds
    status = os.path.join(work, "status")
    while not os.path.exists(status) and time.monotonic() < deadline:
        t.keys(key)
        end = time.monotonic() + 0.3
        while not os.path.exists(status) and time.monotonic() < end:
            time.sleep(0.02)
    check(os.path.exists(status), "no end after the key prompt")


def expect_status(t, work, status):
    check(t.wait_file("status") == str(status), "exit status %s, expected %d"
          % (t.wait_file("status"), status))
    expect_settings_kept(t)
    dead = release(t, work)
    check(dead == str(status), "pane_dead_status %s, expected %d" % (dead, status))


def expect_end_screen(t, work):
    """After the end: row 25 empty, the whole screen scrolling again, the cursor visible."""
    t.wait_file("status")  # before the pane ends, whose end tmux may note on the screen
    check(t.rows()[HEIGHT - 1].strip() == "", "row 25 after the end: %r" % t.rows()[HEIGHT - 1])
    check(t.region() == "0-%d" % (HEIGHT - 1), "scroll region %s after the end" % t.region())
    check(t.value("cursor_flag") == "1", "cursor not visible after the end")


# --- The cursor's shapes, from the output bytes --------------------------------------------

SHAPE = re.compile(rb"\x1b\[(\d*) q")
VISIBILITY = re.compile(rb"\x1b\[\?25([hl])")


def shown_with(data):
    """The cursor shape that the output leaves the cursor shown with, or None when the
    output leaves it hidden."""
    shows = list(VISIBILITY.finditer(data))
    if not shows or shows[-1].group(1) != b"h":
        return None
    shapes = SHAPE.findall(data[:shows[-1].start()])
    return shapes[-1].decode() if shapes else ""


def restored_cursor_problems(data):
    found = []
    hidden = data.rfind(b"\x1b[?25l")
    if b"\x1b[0 q" not in data[hidden + 1:]:
        found.append("no DECSCUSR 0 after the last hide")
    if shown_with(data) is None:
        found.append("the cursor left hidden")
    return found


def expect_restored_cursor(t, work):
    """The output's end shows the cursor in the terminal's default shape (the pipe to
    out.bin may lag behind the screen)."""
    def problems():
        data = output(work)
        found = restored_cursor_problems(data)
        return found + ["output ends %r" % data[-120:]] if found else []
    settle(t, problems, "the cursor at the end")
    check(t.cursor()[2], "cursor not visible after the end")


# --- The runner ----------------------------------------------------------------------------

def run_tests(tests, tmux=True):
    """Runs the test named by the command line, PROGRAM TEST_NAME, from tests. A tmux test
    is called with (program, Tmux, folder), a pseudo-terminal test (tmux=False) with the
    program alone. Exit status 0: passed; 1: failed; 77: skipped, the reason printed."""
    program, name = os.path.abspath(sys.argv[1]), sys.argv[2]
    if tmux and shutil.which("tmux") is None:
        print("skipped: tmux is not installed")
        return SKIP
    if not tmux:
        return report(lambda: tests[name](program))
    work = tempfile.mkdtemp(prefix="easter-tty-")
    t = Tmux(work)
    try:
        return report(lambda: tests[name](program, t, work))
    finally:
        t.stop()
        shutil.rmtree(work, ignore_errors=True)


def report(test):
    """Runs test; its exit status, the failure printed."""
    try:
        return SKIP if test() == SKIP else 0
    except Failure as failure:
        print("FAILED:", failure)
        return 1
