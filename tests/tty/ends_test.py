#!/usr/bin/env python3
"""Real-terminal tests of the program's ends under tmux (80x25): a hang-up of the terminal
while the editor waits, SIGTERM in every state of the dialogue, and a resize of the window;
each time the terminal as found afterwards.

    ends_test.py PROGRAM TEST_NAME

Exit 0: passed; 1: failed; 77: skipped (no tmux), with the reason on standard output.
"""
import os
import signal
import sys
import time

from harness import (HEIGHT, KEY_LINE, KEY_PROMPT, PROMPT, PROMPT_ROW, QUESTION,
                     Failure, Step, at_prompt, check, cpu_seconds, expect_end_screen,
                     expect_restored_cursor, expect_status, process_state, reply_problems,
                     run_steps, run_tests, session_years, settle, start, typed, year_lines)


# --- Hang-up ------------------------------------------------------------------------------

def ended(pid):
    """The process is gone (or only a zombie waiting for its parent)."""
    return process_state(pid) in (None, "Z", "X")


def cpu_seconds_if_alive(pid):
    try:
        return cpu_seconds(pid)
    except OSError:
        return 0.0


def expect_ended(pid, what, seconds=2.0):
    deadline = time.monotonic() + seconds
    while not ended(pid) and time.monotonic() < deadline:
        time.sleep(0.05)
    if not ended(pid):
        spent = cpu_seconds_if_alive(pid)
        time.sleep(1.0)
        spinning = cpu_seconds_if_alive(pid) - spent
        os.kill(pid, signal.SIGKILL)
        raise Failure("%s: the program still runs after %.0f s (%.2f s of CPU in 1 s)"
                      % (what, seconds, spinning))


def test_sighup(program, t, work):
    """SIGHUP while the editor waits: status 129, the terminal as found."""
    pid = start(program, t, work, record=True)
    at_prompt(t)
    run_steps(t, [typed("19"), Step(("C-t",), "19", 2, key_line=True)])
    os.kill(pid, signal.SIGHUP)
    expect_ended(pid, "SIGHUP")
    expect_end_state(t, work)
    expect_status(t, work, 128 + signal.SIGHUP)


def hang_up(program, t, work, before, state):
    pid = start(program, t, work, before=before)
    at_prompt(t)
    state(t)
    t.tmux("kill-session", "-t", "t")  # the terminal goes away: its master side is closed
    expect_ended(pid, "after the hang-up")


def in_reply(t):
    t.keys("-l", "19")
    settle(t, lambda: reply_problems(t, PROMPT_ROW, "19", 2, False), "19")


# The pane's shell ignoring SIGHUP outlives the terminal, so that no SIGHUP reaches the
# program (only the session's leader gets one): its reads fail, and it must end, not spin.
IGNORE_HUP = "trap '' HUP\n"


def test_hangup(program, t, work):
    """The terminal's window closed while the editor waits: the program ends, no spinning."""
    hang_up(program, t, work, "", in_reply)


def expect_hang_up_status(t):
    """The end of a hang-up that sent no SIGHUP: as that signal's, 129."""
    status = t.wait_file("status")
    check(status == str(128 + signal.SIGHUP), "exit status %s after the hang-up" % status)


def test_hangup_without_signal(program, t, work):
    """The same with no SIGHUP for the program: it ends as SIGHUP would have ended it."""
    hang_up(program, t, work, IGNORE_HUP, in_reply)
    expect_hang_up_status(t)


def test_hangup_at_question_without_signal(program, t, work):
    """The same while the repeat question polls for its key: 129, never 0."""
    hang_up(program, t, work, IGNORE_HUP, at_question)
    expect_hang_up_status(t)


def test_hangup_at_key_prompt_without_signal(program, t, work):
    """The same at the key prompt."""
    hang_up(program, t, work, IGNORE_HUP, at_key_prompt)
    expect_hang_up_status(t)


# --- SIGTERM in every state --------------------------------------------------------------

def at_reply(t):
    run_steps(t, [typed("19"), Step(("IC",), "19", 2)])  # insert mode: the block cursor


def at_question(t):
    t.keys("-l", "1981")
    t.keys("Enter")
    t.wait_for(lambda: t.rows()[t.cursor()[0] - 1].startswith(QUESTION)
               and t.cursor()[1] == len(QUESTION) + 2, "the question")


def at_key_prompt(t):
    t.keys("-l", "1E39")
    t.keys("Enter")
    t.wait_text(KEY_PROMPT)


def with_key_line(t):
    t.keys("C-t")
    settle(t, lambda: reply_problems(t, PROMPT_ROW, "", 0, True), "the function-key line")


def with_key_line_at_question(t):
    with_key_line(t)
    at_question(t)
    check(t.rows()[HEIGHT - 1].rstrip() == KEY_LINE.rstrip(), "row 25 at the question")


SIGTERM_STATES = {
    "sigterm_at_prompt": lambda t: None,
    "sigterm_in_reply": at_reply,
    "sigterm_at_question": at_question,
    "sigterm_at_key_prompt": at_key_prompt,
    "sigterm_with_key_line": with_key_line,
    "sigterm_with_key_line_at_question": with_key_line_at_question,
}


def expect_end_state(t, work):
    """The terminal after a signal: the whole screen scrolls again, the cursor visible in
    the terminal's default shape, row 25 empty."""
    expect_end_screen(t, work)
    expect_restored_cursor(t, work)


def sigterm_case(name):
    def test(program, t, work):
        pid = start(program, t, work, record=True)
        at_prompt(t)
        SIGTERM_STATES[name](t)
        os.kill(pid, signal.SIGTERM)
        expect_ended(pid, "SIGTERM")
        expect_end_state(t, work)
        expect_status(t, work, 128 + signal.SIGTERM)
    test.__doc__ = "SIGTERM %s: status 143, the terminal as found." % name[8:].replace("_", " ")
    return test


# --- Resize -------------------------------------------------------------------------------

def test_resize(program, t, work):
    """The window grows to 100x30 at the prompt: the console takes the new size, so a reply
    and a sentence wrap at column 100, the text area rows 1 to 29 scroll and nothing lands
    on row 30; after the end the terminal is as found and the whole window scrolls."""
    width, height = 100, 30
    start(program, t, work)
    at_prompt(t)
    t.tmux("resize-window", "-t", "t", "-x", str(width), "-y", str(height))
    t.wait_for(lambda: t.value("pane_width") + "x" + t.value("pane_height") == "100x30",
               "the new size")
    t.wait_for(lambda: t.value("scroll_region_lower") == str(height - 2), "the text area again")
    # The first reply runs two columns past column 100: "1", 75 blanks, "981" is 1981.
    years = ["1" + " " * 75 + "981"] + session_years()
    for i, year in enumerate(years):
        t.wait_for(lambda: t.rows(height)[t.cursor()[0] - 1].startswith(PROMPT.rstrip()),
                   "prompt %d" % (i + 1))
        t.keys("-l", year)
        t.keys("Enter")
        t.wait_for(lambda: t.rows(height)[t.cursor()[0] - 1].startswith(QUESTION),
                   "the question")
        lines = year_lines(program, year)
        want = [line[k:k + width] for line in lines for k in range(0, max(len(line), 1), width)]
        rows = t.rows(height)
        got = [r.rstrip() for r in rows[t.cursor()[0] - len(want):t.cursor()[0]]]
        check(got == [w.rstrip() for w in want], "rows %r, expected %r" % (got, want))
        t.keys("y" if i + 1 < len(years) else "n")
    t.wait_for(lambda: any("Peace ..." in r for r in t.rows(height)), "the farewell")
    t.wait_file("status")
    rows = t.rows(height)
    # the session has scrolled: the farewell's last row is the text area's next-to-last
    check(rows[height - 3].strip() == "Peace ...", "the farewell not on row 28: %r" % rows[27])
    check(rows[height - 1].strip() == "", "row 30 not blank: %r" % rows[height - 1])
    check(t.region() == "0-29", "scroll region %s after the end" % t.region())
    expect_status(t, work, 0)


TESTS = {name: sigterm_case(name) for name in SIGTERM_STATES}
TESTS.update({name[5:]: f for name, f in list(globals().items()) if name.startswith("test_")})

if __name__ == "__main__":
    sys.exit(run_tests(TESTS))
