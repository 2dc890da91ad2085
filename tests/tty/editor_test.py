#!/usr/bin/env python3
"""Real-terminal tests of the reply line editor under tmux (80x25): the keys as a person
types them, with the reply's row and the cursor after every step, the reply's rows after
Enter as the redirected session has them, the break, and the cursor shapes in the output
bytes.

    editor_test.py PROGRAM TEST_NAME

Exit 0: passed; 1: failed; 77: skipped (no tmux), with the reason on standard output.
"""
import os
import sys

from harness import (HEIGHT, KEY_LINE, KEY_PROMPT, LONE_ESC, PROMPT, PROMPT_ROW,
                     QUESTION, Step, at_prompt, check, expect_end_screen,
                     expect_restored_cursor, expect_status, output, press_until_ended,
                     reply_problems, run_steps, run_tests, settle, shown_with, start, typed,
                     wrapped, year_lines)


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


# --- The editor's keys ---------------------------------------------------------------------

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


TESTS = {name: editor_case(name) for name in EDITOR_CASES}
TESTS.update({name[5:]: f for name, f in list(globals().items()) if name.startswith("test_")})

if __name__ == "__main__":
    sys.exit(run_tests(TESTS))
