#!/usr/bin/env python3
"""Real-terminal tests of the reply line editor under tmux (80x25): the keys as a person
types them, with the reply's row and the cursor after every step, the reply's rows after
Enter as the redirected session has them, the break, and the cursor shapes in the output
bytes. The pane's helpers here (a pane that reports its program's status through
#{pane_dead_status}, polling for a screen state) serve ends_test.py too.

    editor_test.py PROGRAM TEST_NAME

Exit 0: passed; 1: failed; 77: skipped (no tmux), with the reason on standard output.
"""
import os
import re
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tty_test import (HEIGHT, WIDTH, Failure, check, expect_settings_kept, lines_of,  # noqa: E402
                      redirected_transcript, run_tests)

PROMPT = "What year do you want? "
PROMPT_ROW = 12            # the banner takes rows 1 to 11 of a fresh pane
QUESTION = "Do you wish to try another year?"
KEY_PROMPT = "Hit any key to return to system"
# Ctrl-T's line: ten 8-column cells, cell k holding k and blanks ("1" at column 1, "2" at
# column 9, ..., "10" at column 73).
KEY_LINE = "".join(str(k).ljust(8) for k in range(1, 11))
LONE_ESC = "lone Escape"   # a step: Escape in a send-keys of its own, then a pause
ESC_PAUSE = 0.25           # well over the program's 50 ms wait for the rest of a sequence


def pane_script(program, work, before="", gate=False):
    """The pane: the settings before, the program (its pid in a file), its status, the
    settings after; then the pane waits for the test's release and exits with the program's
    status, which remain-on-exit keeps as #{pane_dead_status}. With gate, the program starts
    only once the file "go" exists (after pipe-pane is attached)."""
    wait = 'while [ -d $W ] && [ ! -e $W/%s ]; do sleep 0.02; done\n'
    return ("EASTER=%s; W=%s; export EASTER LANG=C.UTF-8\n" % (program, work)
            + (wait % "go" if gate else "")
            + "stty -g > $W/before\n"
            + before
            + "sh -c 'echo $$ > %s/pid; exec \"$EASTER\"'\n" % work
            + "s=$?\necho $s > $W/status\nstty -g > $W/after\n"
            + wait % "release"
            + "exit $s\n")


def start(program, t, work, before="", record=False):
    """Starts the pane and waits until the editor waits at the first prompt. With record,
    every output byte of the program goes to out.bin."""
    t.start(pane_script(program, work, before, gate=record))
    if record:
        t.tmux("pipe-pane", "-o", "-t", "t", "cat >> %s/out.bin" % work)
        open(os.path.join(work, "go"), "w").close()
    return int(t.wait_file("pid"))


def output(work):
    path = os.path.join(work, "out.bin")
    if not os.path.exists(path):
        return b""
    with open(path, "rb") as f:
        return f.read()


def settle(t, problems, what, seconds=5.0):
    """Polls until problems() reports none; fails with the last ones and the screen."""
    deadline = time.monotonic() + seconds
    found = problems()
    while found and time.monotonic() < deadline:
        time.sleep(0.03)
        found = problems()
    if found:
        raise Failure("%s: %s; screen:\n%s" % (what, "; ".join(found), "\n".join(t.rows())))


def wrapped(lines):
    """The rows that lines take on the 80-column console, wrapped at the last column."""
    return [line[i:i + WIDTH] for line in lines for i in range(0, max(len(line), 1), WIDTH)]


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


def release(t, work, seconds=10.0):
    """Lets the pane exit; returns the status that tmux saw it exit with.

    tmux built with libutempter loses the SIGCHLD of a pane whose shell exits while the
    utempter helper's own handler is in place (tmux issue #311), which it is just when the
    pane's terminal closes: the shell stays a zombie and #{pane_dead_status} empty. A
    SIGCHLD sent to our own server makes it reap the child."""
    open(os.path.join(work, "release"), "w").close()
    server = int(t.value("pid"))
    deadline = time.monotonic() + seconds
    nudge = time.monotonic() + 0.3
    while time.monotonic() < deadline:
        status = t.value("pane_dead_status")
        if status:
            return status
        if time.monotonic() > nudge and t.value("pane_dead") == "1":
            os.kill(server, signal.SIGCHLD)
            nudge = time.monotonic() + 0.3
        time.sleep(0.03)
    raise Failure("the pane did not end (dead %s)" % t.value("pane_dead"))


def expect_status(t, work, status):
    check(t.wait_file("status") == str(status), "exit status %s, expected %d"
          % (t.wait_file("status"), status))
    expect_settings_kept(t)
    dead = release(t, work)
    check(dead == str(status), "pane_dead_status %s, expected %d" % (dead, status))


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


def year_lines(program, text):
    """The transcript's rows from the reply's row to the repeat question for the reply text."""
    lines = lines_of(redirected_transcript(program, (text + "\rn").encode()))
    first = lines.index(PROMPT + text)
    last = next(i for i in range(first, len(lines)) if lines[i].startswith(QUESTION))
    return lines[first:last + 1]


def finish_year(program, t, work, text, row=PROMPT_ROW, key_line=False):
    """Enter: the reply's rows as the redirected session has them; n: the farewell, row 25
    empty, the terminal as found, status 0."""
    want = wrapped(year_lines(program, text))
    t.keys("Enter")
    t.wait_text(QUESTION)
    rows = t.rows()
    for i, line in enumerate(want):
        check(rows[row - 1 + i].rstrip() == line.rstrip(),
              "row %d %r, expected %r" % (row + i, rows[row - 1 + i], line))
    check(rows[HEIGHT - 1].rstrip() == (KEY_LINE.rstrip() if key_line else ""),
          "row 25 at the question: %r" % rows[HEIGHT - 1])
    t.keys("n")
    t.wait_text("Peace ...")
    expect_end_screen(t, work)
    expect_status(t, work, 0)


def expect_end_screen(t, work):
    """After the end: row 25 empty, the whole screen scrolling again, the cursor visible."""
    t.wait_file("status")  # before the pane ends, whose end tmux may note on the screen
    check(t.rows()[HEIGHT - 1].strip() == "", "row 25 after the end: %r" % t.rows()[HEIGHT - 1])
    region = t.value("scroll_region_upper") + "-" + t.value("scroll_region_lower")
    check(region == "0-%d" % (HEIGHT - 1), "scroll region %s after the end" % region)
    check(t.value("cursor_flag") == "1", "cursor not visible after the end")


# --- The editor's keys ---------------------------------------------------------------------

class Step:
    """Keys sent in one send-keys (or a lone Escape), then the reply's text, the cursor's
    offset in it, whether the function-key line shows, and whether the bell has sounded."""

    def __init__(self, keys, text, offset, key_line=False, bell=False):
        self.keys, self.text, self.offset = keys, text, offset
        self.key_line, self.bell = key_line, bell


def typed(text, offset=None):
    return Step(("-l", text), text, len(text) if offset is None else offset)


# Each case ends with Enter on its last text, a year in range, whose rows are compared with
# the redirected session's; the bell must not have sounded unless a step says so.
EDITOR_CASES = {
    "overwrite_after_home": [
        typed("1995"),
        Step(("Home",), "1995", 0),
        Step(("-l", "20"), "2095", 2),
    ],
    "insert_after_ins": [
        typed("205"),
        Step(("Left", "Left"), "205", 1),
        Step(("IC",), "205", 1),
        Step(("-l", "0"), "2005", 2),
        # Left switches insert mode off: the 0 overwrites, else it would be 20005
        Step(("Left",), "2005", 1),
        Step(("-l", "0"), "2005", 2),
    ],
    "delete": [
        typed("19995"),
        Step(("Home", "Right", "Right"), "19995", 2),
        Step(("DC",), "1995", 2),
        Step(("End", "DC"), "1995", 4),  # at the end: nothing
    ],
    "ctrl_end": [
        typed("1995xyz"),
        Step(("Left", "Left", "Left"), "1995xyz", 4),
        Step(("C-End",), "1995", 4),
    ],
    "word_moves": [
        typed("19 95"),
        Step(("C-Left",), "19 95", 3),
        Step(("C-Left",), "19 95", 0),
        Step(("C-Right",), "19 95", 3),
        Step(("C-Right",), "19 95", 5),
        Step(("C-Left", "C-Left", "C-Right"), "19 95", 3),
        Step(("-l", "8"), "19 85", 4),
    ],
    "tab": [
        Step(("Tab",), " " * 8, 8),
        Step(("-l", "19"), " " * 8 + "19", 10),
        Step(("Tab",), " " * 8 + "19" + " " * 6, 16),
        Step(("-l", "95"), " " * 8 + "19" + " " * 6 + "95", 18),
    ],
    # Over two rows: "19", blanks, "995" ends in column 4 of the next row.
    "across_rows": [
        typed("19" + " " * 56 + "995"),
        Step(("Left",) * 5, "19" + " " * 56 + "995", 56),   # back over the margin: column 80
        Step(("BSpace",), "19" + " " * 55 + "995", 55),     # the next row moves up one
        Step(("Right", "Right"), "19" + " " * 55 + "995", 57),  # past column 80: column 1
        Step(("DC",), "19" + " " * 55 + "95", 57),
    ],
    "esc_then_new_year": [
        typed("1234567890"),
        Step(LONE_ESC, "", 0),
        typed("2024"),
    ],
    "f1_does_nothing": [
        typed("1995"),
        Step(("F1",), "1995", 4),
        Step(("Home", "F1"), "1995", 0),
        Step(("End",), "1995", 4),
    ],
    "up_beeps": [
        typed("1995"),
        Step(("Up",), "1995", 4, bell=True),
    ],
    "key_line": [
        typed("19"),
        Step(("C-t",), "19", 2, key_line=True),
        Step(("C-t",), "19", 2),
        Step(("C-t",), "19", 2, key_line=True),
        Step(("-l", "95"), "1995", 4, key_line=True),
    ],
}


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


def editor_case(name):
    def test(program, t, work):
        steps = EDITOR_CASES[name]
        start(program, t, work)
        at_prompt(t)
        run_steps(t, steps)
        finish_year(program, t, work, steps[-1].text, key_line=steps[-1].key_line)
    test.__doc__ = "The editor's keys: %s." % name.replace("_", " ")
    return test


def test_last_column(program, t, work):
    """57 characters behind the 23-column prompt end in column 80: the cursor stands at
    column 1 of the next row, which stays blank."""
    text = "1995" + " " * 53
    start(program, t, work)
    at_prompt(t)
    t.keys("-l", text)
    settle(t, lambda: reply_problems(t, PROMPT_ROW, text, len(text), False), "57 characters")
    # The blank that takes the pending wrap ended the reply's row: the line end after the
    # reply starts on the row below it.
    t.keys("Enter")
    t.wait_text(QUESTION)
    want = year_lines(program, text)
    rows = t.rows()
    got = [r.rstrip() for r in rows[PROMPT_ROW - 1:PROMPT_ROW + len(want)]]
    expected = [want[0].rstrip(), ""] + [w.rstrip() for w in want[1:]]
    check(got == expected, "rows from %d: %r, expected %r" % (PROMPT_ROW, got, expected))
    t.keys("n")
    expect_end_screen(t, work)
    expect_status(t, work, 0)


def test_last_column_scrolls(program, t, work):
    """The same on row 24, the last row of the text area: the text area scrolls by one row,
    row 25 (showing the function-key line) stays as it is."""
    text = "1995" + " " * 53
    start(program, t, work, before="printf '\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n'\n")
    at_prompt(t, row=HEIGHT - 1)
    t.keys("C-t")
    settle(t, lambda: reply_problems(t, HEIGHT - 1, "", 0, True), "the function-key line")
    before = t.rows()
    t.keys("-l", text)
    settle(t, lambda: reply_problems(t, HEIGHT - 2, text, len(text), True),
           "57 characters on row 24")
    after = t.rows()
    for i in range(HEIGHT - 3):
        check(after[i] == before[i + 1], "row %d %r, expected row %d's %r"
              % (i + 1, after[i], i + 2, before[i + 1]))
    t.keys("Enter")
    t.wait_text(QUESTION)
    check(t.rows()[HEIGHT - 1].rstrip() == KEY_LINE.rstrip(), "row 25 at the question: %r"
          % t.rows()[HEIGHT - 1])
    t.keys("n")
    t.wait_text("Peace ...")
    expect_end_screen(t, work)
    expect_status(t, work, 0)


def test_break_in_reply(program, t, work):
    """Ctrl-C with the cursor inside the reply: *Break* behind the whole typed text, the key
    prompt on the next row, a key ends the program with status 130, the cursor below."""
    start(program, t, work)
    at_prompt(t)
    run_steps(t, [typed("1995"), Step(("Home",), "1995", 0)])
    t.keys("C-c")
    t.wait_text(KEY_PROMPT)
    rows = t.rows()
    check(rows[PROMPT_ROW - 1].rstrip() == PROMPT + "1995*Break*", "row %d %r"
          % (PROMPT_ROW, rows[PROMPT_ROW - 1]))
    check(rows[PROMPT_ROW].rstrip() == KEY_PROMPT,
          "row %d %r" % (PROMPT_ROW + 1, rows[PROMPT_ROW]))
    check(not os.path.exists(os.path.join(work, "status")), "ended before a key")
    press_until_ended(t, work)
    check(t.cursor()[:2] == (PROMPT_ROW + 2, 1), "cursor %r after the key" % (t.cursor(),))
    expect_end_screen(t, work)
    expect_status(t, work, 130)


# --- The cursor's shapes, from the output bytes ------------------------------------------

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


def wait_shape(t, work, shape, what):
    def problems():
        data = output(work)
        got = shown_with(data)
        return [] if got == shape else ["shown with %r, output ends %r" % (got, data[-80:])]
    settle(t, problems, "%s (DECSCUSR %s)" % (what, shape))


def test_cursor_shape(program, t, work):
    """Underline (DECSCUSR 4) while waiting in overwrite mode, block (2) in insert mode,
    underline again once Left switches insert off, hidden at the question, the default (0)
    and visible at the end."""
    start(program, t, work, record=True)
    at_prompt(t)
    wait_shape(t, work, "4", "underline at the prompt")
    t.keys("-l", "19")
    settle(t, lambda: reply_problems(t, PROMPT_ROW, "19", 2, False), "19")
    wait_shape(t, work, "4", "underline while typing")
    t.keys("IC")
    wait_shape(t, work, "2", "block after Ins")
    t.keys("Left")
    wait_shape(t, work, "4", "underline after Left")
    t.keys("Home", "C-End")
    settle(t, lambda: reply_problems(t, PROMPT_ROW, "", 0, False), "the line erased")
    t.keys("-l", "1981")
    t.keys("Enter")
    # hidden while the question polls for its key
    t.wait_for(lambda: QUESTION.encode() in output(work), "the question in the output")
    check(shown_with(output(work)) is None, "the cursor shown at the question: %r"
          % output(work)[-80:])
    check(t.value("cursor_flag") == "0", "the cursor visible at the question")
    t.keys("n")
    t.wait_file("status")
    expect_restored_cursor(t, work)
    expect_status(t, work, 0)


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


TESTS = {name: editor_case(name) for name in EDITOR_CASES}
TESTS.update({name[5:]: f for name, f in list(globals().items()) if name.startswith("test_")})

if __name__ == "__main__":
    sys.exit(run_tests(TESTS))
