#!/usr/bin/env python3
"""Real-terminal tests of the console through a change of its screen, under tmux: the window
grown, shrunk and narrowed while a reply is half typed, at the repeat question and at the key
prompt; a stop and a resume under an interactive shell; and the start on the last row.

    screen_change_test.py PROGRAM TEST_NAME

Exit 0: passed; 1: failed; 77: skipped (no tmux, no bash), with the reason on standard
output. After a change no row may mix the text of two lines: every row must be a piece of
one line the session writes, and every line written afterwards stands whole, wrapped at the
new width, up to the cursor.
"""
import os
import shutil
import signal
import sys

from harness import (HEIGHT, KEY_PROMPT, PROMPT, QUESTION, SKIP, WIDTH, check,
                     lines_of, pane_script, press_until_ended, redirected_transcript,
                     run_tests, settle, start, year_lines)

# Before the program: 40 numbered lines, so that the window has scrollback and the program
# starts on the last row.
NUMBERS = "seq 40\n"
SIZES = {"grow": (100, 30), "shrink": (80, 15), "narrow": (24, 25)}


def key_line(width):
    return "".join(str(k).ljust(8) for k in range(1, width // 8 + 1))


def wrap(lines, width):
    return [line[i:i + width] for line in lines for i in range(0, max(len(line), 1), width)]


class Screen:
    """The pane at its current size, and the lines that its rows may be pieces of."""

    def __init__(self, t, known):
        self.t, self.known = t, known

    def size(self):
        return int(self.t.value("pane_width")), int(self.t.value("pane_height"))

    def rows(self):
        return self.t.tmux("capture-pane", "-p", "-t", "t").split("\n")[:self.size()[1]]

    def mixed_rows(self):
        """Rows that are no piece of one known line."""
        found = []
        for i, row in enumerate(self.rows()):
            text = row.rstrip()
            if text and not any(text in line for line in self.known):
                found.append("row %d %r mixes lines" % (i + 1, row))
        return found

    def line_problems(self, lines, column=None, running=True):
        """The lines, wrapped at the width, on the rows that end at the cursor's row, the
        cursor after them (or at `column` of the last row); no mixed rows; while running,
        the text area every row but the last."""
        width, _ = self.size()
        want = [w.rstrip() for w in wrap(lines, width)]
        row, col, _ = self.t.cursor()
        got = [r.rstrip() for r in self.rows()[max(row - len(want), 0):row]]
        found = self.mixed_rows()
        if running and self.t.value("scroll_region_lower") != str(self.size()[1] - 2):
            found.append("the text area is not rows 1 to %d" % (self.size()[1] - 1))
        if got != want:
            found.append("rows up to the cursor %r, expected %r" % (got, want))
        last = len(lines[-1]) % width + 1 if column is None else column
        if col != last:
            found.append("cursor column %d, expected %d" % (col, last))
        return found

    def settle(self, lines, what, column=None, running=True):
        settle(self.t, lambda: self.line_problems(lines, column, running), what)

    def wait_text(self, text):
        self.t.wait_for(lambda: any(text in row for row in self.rows()), repr(text))


def known_lines(program, replies):
    lines = lines_of(redirected_transcript(program, replies.encode()))
    lines += [str(n) for n in range(1, 41)] + [KEY_PROMPT, PROMPT + "19", PROMPT + "1E39"]
    lines += [key_line(w) for w in (80, 100, 24)]
    return lines


def resize(t, width, height):
    t.tmux("resize-window", "-t", "t", "-x", str(width), "-y", str(height))
    t.wait_for(lambda: (t.value("pane_width"), t.value("pane_height"))
               == (str(width), str(height)), "the new size")


def expect_end(t, work, status):
    """The end: the status, the whole window scrolling again, the cursor visible."""
    check(t.wait_file("status") == str(status), "exit status %s, expected %d"
          % (t.wait_file("status"), status))
    height = int(t.value("pane_height"))
    check(t.region() == "0-%d" % (height - 1), "scroll region %s after the end" % t.region())
    check(t.cursor()[2], "cursor not visible after the end")


# --- A resize in each state ---------------------------------------------------------------

def in_reply(program, t, work, screen, size):
    """Half typed: the prompt and "19" again, whole; then "81" and Enter: 1981's lines."""
    t.keys("-l", "19")
    screen.settle([PROMPT + "19"], "19 typed")
    resize(t, *size)
    screen.settle([PROMPT + "19"], "the reply after the resize")
    t.keys("-l", "81")
    t.keys("Enter")
    screen.settle(year_lines(program, "1981"), "1981 after the resize")
    t.keys("n")
    screen.wait_text("Peace ...")
    expect_end(t, work, 0)


def at_question(program, t, work, screen, size):
    """At the repeat question: the question again, whole; then y, 2024: its lines."""
    t.keys("-l", "1981")
    t.keys("Enter")
    screen.settle(year_lines(program, "1981"), "the question")
    resize(t, *size)
    screen.settle([QUESTION + " "], "the question after the resize")
    t.keys("y")
    screen.settle([QUESTION + " ", "", PROMPT], "the next prompt")
    t.keys("-l", "2024")
    t.keys("Enter")
    screen.settle(year_lines(program, "2024"), "2024 after the resize")
    t.keys("n")
    screen.wait_text("Peace ...")
    expect_end(t, work, 0)


def at_key_prompt(program, t, work, screen, size):
    """After the Overflow report: the key prompt again, whole; a key ends the program, the
    cursor on the blank row below the key prompt."""
    t.keys("-l", "1E39")
    t.keys("Enter")
    screen.wait_text(KEY_PROMPT)
    report = next(r for r in screen.rows() if r.startswith("Overflow in module "))
    screen.known.append(report.rstrip())
    # Started on the last row, the report's line ends scrolled the whole screen: the region
    # is whole until a change of the screen sets the text area again.
    screen.settle([KEY_PROMPT], "the key prompt", running=False)
    check(t.region() == "0-%d" % (HEIGHT - 1), "scroll region %s at the key prompt" % t.region())
    resize(t, *size)
    screen.settle([KEY_PROMPT], "the key prompt after the resize")
    press_until_ended(t, work)
    # the end leaves the cursor on the row below the key prompt, which is blank
    check(t.wait_file("status") != "0", "the overflow ended with status 0")
    screen.settle([KEY_PROMPT, ""], "the end after the key", running=False)


STATES = {"in_reply": (in_reply, "1981\rn"), "at_question": (at_question, "1981\ry2024\rn"),
          "at_key_prompt": (at_key_prompt, "")}


def resize_case(size_name, state_name):
    def test(program, t, work):
        state, replies = STATES[state_name]
        start(program, t, work, before=NUMBERS)
        screen = Screen(t, known_lines(program, replies))
        t.wait_for(lambda: t.rows()[t.cursor()[0] - 1].startswith(PROMPT.rstrip()), "the prompt")
        state(program, t, work, screen, SIZES[size_name])
    test.__doc__ = "The window %s %s." % (size_name.replace("grow", "grown").replace(
        "shrink", "shrunk").replace("narrow", "narrowed"), state_name.replace("_", " "))
    return test


def test_resize_with_key_line(program, t, work):
    """The function-key line shown: after a grow it stands on the new last row, 12 cells,
    and nowhere else."""
    start(program, t, work, before=NUMBERS)
    screen = Screen(t, known_lines(program, "1981\rn"))
    t.wait_for(lambda: t.rows()[t.cursor()[0] - 1].startswith(PROMPT.rstrip()), "the prompt")
    t.keys("C-t")
    t.keys("-l", "19")
    screen.settle([PROMPT + "19"], "19 typed")
    resize(t, 100, 30)
    screen.settle([PROMPT + "19"], "the reply after the resize")
    rows = screen.rows()
    check(rows[29].rstrip() == key_line(100).rstrip(), "row 30 %r" % rows[29])
    check(sum(1 for r in rows if r.startswith("1       2")) == 1, "the key line twice")
    t.keys("-l", "81")
    t.keys("Enter")
    screen.settle(year_lines(program, "1981"), "1981 after the resize")
    t.keys("n")
    screen.wait_text("Peace ...")
    expect_end(t, work, 0)


def test_resize_input_redirected(program, t, work):
    """Standard input a pipe that is slow to come, standard output the terminal: narrowed
    to 40 columns while the prompt waits, the prompt is not shown twice and every later line
    wraps whole at column 40 (the cursor report is read from the terminal all the same)."""
    command = '(sleep 1.5; printf "1981\\rn") | "$EASTER"'
    t.start(pane_script(program, work, command=command, before=NUMBERS))
    screen = Screen(t, known_lines(program, "1981\rn"))
    t.wait_for(lambda: t.rows()[t.cursor()[0] - 1].startswith(PROMPT.rstrip()), "the prompt")
    resize(t, 40, 25)
    t.wait_file("status")
    lines = lines_of(redirected_transcript(program, b"1981\rn"))
    lines = lines[lines.index(PROMPT + "1981"):]
    screen.settle(lines, "the session after the resize", column=1, running=False)
    prompts = [r for r in screen.rows() if r.startswith(PROMPT.rstrip())]
    check(len(prompts) == 1, "the prompt shown again on a fresh row: %r" % prompts)
    check(t.wait_file("status") == "0", "exit status %s" % t.wait_file("status"))


# --- Stop and resume under a shell ----------------------------------------------------------

def shell_start(program, t, work):
    """An interactive bash with job control in the pane; the program started from it by a
    short script that notes its pid and becomes the program, so that the shell waits for
    the program itself: the shell writes only once the program has stopped."""
    if shutil.which("bash") is None:
        return None
    run = os.path.join(work, "run")
    with open(run, "w") as f:
        f.write('echo $$ > %s/pid\nexec "%s"\n' % (work, program))
    t.start("cd %s; PS1='$ ' LANG=C.UTF-8 exec bash --norc --noprofile -i\n" % work)
    t.wait_for(lambda: t.rows()[0].startswith("$"), "the shell's prompt")
    t.keys("-l", "sh run")
    t.keys("Enter")
    t.wait_for(lambda: t.rows()[t.cursor()[0] - 1].startswith(PROMPT.rstrip()), "the prompt")
    return int(t.wait_file("pid"))


SHELL_LINES = ["$ sh run", "$ fg", "sh run"]


def shell_status(t):
    """The program's status, asked of the shell once it has ended."""
    t.wait_for(lambda: t.rows()[t.cursor()[0] - 1].startswith("$"), "the shell's prompt")
    t.keys("-l", "echo $? > status")
    t.keys("Enter")
    return t.wait_file("status")


def stop_and_resume(t, pid, screen):
    """kill -TSTP to the job, as the terminal's suspend character would, then fg."""
    os.kill(pid, signal.SIGTSTP)
    t.wait_text("Stopped")
    screen.known += [r.rstrip() for r in screen.rows() if "Stopped" in r]
    t.keys("-l", "fg")
    t.keys("Enter")


def shell_rows_kept(t, screen):
    """The shell's lines stand whole below the program's earlier output."""
    rows = [r.rstrip() for r in screen.rows()]
    stopped = [i for i, r in enumerate(rows) if "Stopped" in r]
    check(len(stopped) == 1 and rows[stopped[0]].startswith("[1]+"), "the Stopped line: %r"
          % rows)
    check("$ fg" in rows[stopped[0]:], "the fg line: %r" % rows)
    return rows.index("$ fg")


def farewell(t):
    """n at the question: the farewell, and the shell reports status 0."""
    t.keys("n")
    t.wait_text("Peace ...")
    status = shell_status(t)
    check(status == "0", "exit status %s" % status)


def test_stop_in_reply(program, t, work):
    """Stopped while "19" is typed, the key line shown: after fg the shell's lines stay, the
    prompt and "19" stand again on a fresh row below them, the key line on row 25; the
    session goes on."""
    pid = shell_start(program, t, work)
    if pid is None:
        print("skipped: no bash")
        return SKIP
    screen = Screen(t, known_lines(program, "1981\rn") + SHELL_LINES)
    t.keys("C-t")
    t.keys("-l", "19")
    screen.settle([PROMPT + "19"], "19 typed")
    stop_and_resume(t, pid, screen)
    screen.settle([PROMPT + "19"], "the reply after fg")
    fg = shell_rows_kept(t, screen)
    check(t.cursor()[0] - 1 > fg, "the reply not below the fg line")
    check(screen.rows()[HEIGHT - 1].rstrip() == key_line(WIDTH).rstrip(), "row 25 %r"
          % screen.rows()[HEIGHT - 1])
    t.keys("-l", "81")
    t.keys("Enter")
    screen.settle(year_lines(program, "1981"), "1981 after fg")
    farewell(t)


def test_stop_at_question(program, t, work):
    """Stopped at the repeat question: after fg the question again, whole, below the
    shell's lines; y goes on to the next prompt."""
    pid = shell_start(program, t, work)
    if pid is None:
        print("skipped: no bash")
        return SKIP
    screen = Screen(t, known_lines(program, "1981\ry2024\rn") + SHELL_LINES)
    t.keys("-l", "1981")
    t.keys("Enter")
    screen.settle(year_lines(program, "1981"), "the question")
    stop_and_resume(t, pid, screen)
    screen.settle([QUESTION + " "], "the question after fg")
    check(t.cursor()[0] - 1 > shell_rows_kept(t, screen), "the question not below the fg line")
    t.keys("y")
    screen.settle([QUESTION + " ", "", PROMPT], "the next prompt")
    t.keys("-l", "2024")
    t.keys("Enter")
    screen.settle(year_lines(program, "2024"), "2024 after fg")
    farewell(t)


# --- The start on the last row --------------------------------------------------------------

def test_start_on_the_last_row(program, t, work):
    """Started with the cursor on the last row behind a shell's text: the text area scrolls
    and the program writes from row 24; the shell's text stays on row 25 all along."""
    start(program, t, work, before="seq 30; printf 'shell line '\n")
    t.wait_for(lambda: t.rows()[t.cursor()[0] - 1].startswith(PROMPT.rstrip()), "the prompt")
    rows = t.rows()
    check(rows[HEIGHT - 1].rstrip() == "shell line", "row 25 %r" % rows[HEIGHT - 1])
    check(t.cursor()[0] == HEIGHT - 1, "the prompt on row %d" % t.cursor()[0])
    # what the shell had on rows 2 .. 24 moved up one row, into the text area
    first = next(i for i, r in enumerate(rows) if r.strip() == "30")
    check(rows[first - 1].rstrip() == "29", "the numbers above: %r" % rows[:first + 1])
    t.keys("-l", "1981")
    t.keys("Enter")
    t.wait_text(QUESTION)
    check(t.rows()[HEIGHT - 1].rstrip() == "shell line", "row 25 at the question %r"
          % t.rows()[HEIGHT - 1])
    t.keys("n")
    expect_end(t, work, 0)


TESTS = {"resize_%s_%s" % (size, state): resize_case(size, state)
         for size in SIZES for state in STATES}
TESTS.update({name[5:]: f for name, f in list(globals().items()) if name.startswith("test_")})

if __name__ == "__main__":
    sys.exit(run_tests(TESTS))
