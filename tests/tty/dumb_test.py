#!/usr/bin/env python3
"""Real-terminal tests of a dumb terminal under tmux (80x25, TERM=dumb in the pane's
environment): the terminal's own line discipline edits and echoes the reply (Backspace and
Ctrl-U as its settings say), the screen reads as the redirected transcript, the question
takes one key without Enter, Ctrl-C breaks with no ^C echoed, the error and the break wait
at the key prompt for one key, Ctrl-Z stops, and every end leaves the settings as found;
and the same in Emacs's M-x shell, a dumb terminal that sends a line at Enter.

    dumb_test.py PROGRAM TEST_NAME

Exit 0: passed; 1: failed; 77: skipped (no tmux), with the reason on standard output.
"""
import os
import shutil
import signal
import sys
import termios
import time

from harness import (HEIGHT, KEY_PROMPT, SKIP, PROMPT, QUESTION, check, expect_status, lines_of,
                     pane_script, pane_tty_settings, press_until_ended, process_state,
                     redirected_transcript, run_tests, settle)

DUMB = "TERM=dumb; export TERM\n"
SHELL_PROMPT = "PROMPT>"  # what the pane writes once the program has ended
LAUNCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "foreground.py")


def start_dumb(program, t, work, command='exec "$EASTER"'):
    t.start(pane_script(program, work, command=command, before=DUMB))


def job(work):
    """The program as a job-control shell's foreground job, so that Ctrl-C and Ctrl-Z reach
    it alone."""
    return 'python3 %s %s "$EASTER"' % (LAUNCHER, os.path.join(work, "job"))


def then_prompt(command):
    """The command, then the shell's prompt behind what it wrote."""
    return '%s; s=$?; printf "%s"; exit $s' % (command, SHELL_PROMPT)


def count(t, text):
    return sum(text in row for row in t.rows())


def wait_count(t, text, n=1):
    t.wait_for(lambda: count(t, text) >= n, "%r %d times" % (text, n))


def wait_row(t, row, text):
    t.wait_for(lambda: t.rows()[row - 1].rstrip() == text, "row %d %r" % (row, text))


def screen_problems(t, lines, first_row=1):
    rows = t.rows()
    return ["row %d %r, expected %r" % (first_row + i, rows[first_row - 1 + i], line)
            for i, line in enumerate(lines) if rows[first_row - 1 + i].rstrip() != line.rstrip()]


def expect_transcript(t, program, replies, first_row=1):
    """The screen from first_row holds the session's redirected transcript, row by row."""
    lines = lines_of(redirected_transcript(program, replies))
    check(len(lines) <= HEIGHT, "the session takes more than a screen")
    settle(t, lambda: screen_problems(t, lines, first_row), "the transcript on the screen")


def file_holds(path, text):
    try:
        with open(path, "rb") as f:
            return text.encode() in f.read()
    except FileNotFoundError:
        return False


def local_flags(t):
    return int(pane_tty_settings(t).split(":")[3], 16)


def flags_of(settings):
    """The four flag words of stty -g's settings, without the characters."""
    return settings.split(":")[:4]


# The characters of stty -g's settings, by index (termios.h): in line mode the interrupt
# character ends the line as its end of file, and the end of file's is a line end.
VINTR, VEOF, VEOL = 0, 4, 11


def characters(settings):
    return [int(c, 16) for c in settings.split(":")[4:]]


# --- The dialogue: each step's keys, then the text to wait for and how often it shows -------

def l(text):
    return ("-l", text)


SESSIONS = {
    "backspace": (b"2025\rn", [
        ([l("2024")], PROMPT + "2024", 1),
        ([("BSpace",), l("5")], PROMPT + "2025", 1),
        ([("Enter",)], QUESTION, 1),
        ([("n",)], "Peace", 1)]),
    "kill_line": (b"2000\rn", [
        ([l("19")], PROMPT + "19", 1),
        ([("C-u",), l("2000")], PROMPT + "2000", 1),
        ([("Enter",)], QUESTION, 1),
        ([("n",)], "Peace", 1)]),
    "question_keys": (b"1981\ry2000\rn", [
        ([l("1981")], PROMPT + "1981", 1),
        ([("Enter",)], QUESTION, 1),
        ([("y",)], PROMPT.rstrip(), 2),
        ([l("2000"), ("Enter",)], QUESTION, 2),
        ([("n",)], "Peace", 1)]),
    "redo_from_start": (b"1,2\r2000\rn", [
        ([l("1,2")], PROMPT + "1,2", 1),
        ([("Enter",)], "Redo from start", 1),
        ([l("2000"), ("Enter",)], QUESTION, 1),
        ([("n",)], "Peace", 1)]),
}


def session_case(name):
    replies, steps = SESSIONS[name]

    def test(program, t, work):
        start_dumb(program, t, work)
        wait_count(t, PROMPT.rstrip())
        for keys, text, n in steps:
            for key in keys:
                t.keys(*key)
            wait_count(t, text, n)
        expect_transcript(t, program, replies)
        expect_status(t, work, 0)
    test.__doc__ = "%s: the screen reads as the redirected transcript of %r." % (name, replies)
    return test


# --- The modes, the ends ------------------------------------------------------------------

def test_modes(program, t, work):
    """The reply in the flags as found (canonical, echo), Ctrl-C there the line's end of
    file and Ctrl-D a line end; the question alone without ICANON and ECHO; SIGTERM there:
    status 143, the settings as found and the question's row ended."""
    start_dumb(program, t, work)
    before = t.wait_file("before")
    pid = int(t.wait_file("pid"))
    wait_count(t, PROMPT.rstrip())
    t.wait_for(lambda: characters(pane_tty_settings(t))[VEOF] == 3, "line mode at the prompt")
    at_prompt = pane_tty_settings(t)
    check(flags_of(at_prompt) == flags_of(before), "flags at the prompt %s, found %s"
          % (at_prompt, before))
    found = characters(before)
    check([characters(at_prompt)[i] for i in (VINTR, VEOF, VEOL)] == [0, found[VINTR], found[VEOF]],
          "the characters at the prompt %s, found %s" % (at_prompt, before))
    t.keys("-l", "1981")
    t.keys("Enter")
    wait_count(t, QUESTION)
    t.wait_for(lambda: local_flags(t) & (termios.ICANON | termios.ECHO) == 0,
               "ICANON and ECHO off at the question")
    t.keys("y")
    wait_count(t, PROMPT.rstrip(), 2)
    t.wait_for(lambda: pane_tty_settings(t) == at_prompt, "line mode again at the prompt")
    t.keys("-l", "2000")
    t.keys("Enter")
    wait_count(t, QUESTION, 2)
    t.wait_for(lambda: local_flags(t) & termios.ICANON == 0, "ICANON off at the question")
    os.kill(pid, signal.SIGTERM)
    expect_status(t, work, 128 + signal.SIGTERM)
    # The end ended the question's row: what the shell writes ("Terminated") starts a row
    # of its own.
    rows = t.rows()
    last = [r for r in rows if r.startswith(QUESTION.rstrip())][-1]
    check(last.rstrip() == QUESTION.rstrip(), "the question's row after the end by SIGTERM:"
          " %r\n%s" % (last, "\n".join(rows)))


def test_break(program, t, work):
    """Ctrl-C in the reply: *Break* right behind the typed text, with no ^C of the
    terminal's between; the key prompt on the next row waits for one key, and the shell's
    prompt starts the row after it."""
    start_dumb(program, t, work, then_prompt(job(work)))
    wait_count(t, PROMPT.rstrip())
    t.keys("-l", "19")
    wait_count(t, PROMPT + "19")
    t.keys("C-c")
    wait_count(t, KEY_PROMPT)
    rows = t.rows()
    at = next(i for i, row in enumerate(rows) if row.startswith(PROMPT))
    check(rows[at].rstrip() == PROMPT + "19*Break*", "the break's row %r" % rows[at])
    check(rows[at + 1].rstrip() == KEY_PROMPT, "the row after it %r" % rows[at + 1])
    expect_waits(t, work)
    press_until_ended(t, work)
    wait_count(t, SHELL_PROMPT)
    rows = t.rows()
    check(rows[at + 2].startswith(SHELL_PROMPT), "the row after the key prompt %r" % rows[at + 2])
    expect_status(t, work, 130)


def expect_waits(t, work):
    """The key prompt waits: the program still runs a while after it showed."""
    time.sleep(0.5)
    check(not os.path.exists(os.path.join(work, "status")), "the key prompt did not wait")


def test_key_prompt(program, t, work):
    """1E39: the report, then the key prompt, which waits for one key without Enter; the
    screen reads as the redirected transcript with the key prompt's row, status 6."""
    start_dumb(program, t, work)
    wait_count(t, PROMPT.rstrip())
    t.keys("-l", "1E39")
    t.keys("Enter")
    wait_count(t, KEY_PROMPT)
    t.wait_for(lambda: local_flags(t) & (termios.ICANON | termios.ECHO) == 0,
               "ICANON and ECHO off at the key prompt")
    expect_waits(t, work)
    lines = lines_of(redirected_transcript(program, b"1E39\r"))
    settle(t, lambda: screen_problems(t, lines + [KEY_PROMPT]), "the report and the key prompt")
    press_until_ended(t, work)
    expect_status(t, work, 6)


def test_end_of_file(program, t, work):
    """Ctrl-D on an empty reply is the end of the input: "Input past end of file", then the
    key prompt, and 62. In line mode Ctrl-D is a line end, which the terminal echoes as ^D."""
    start_dumb(program, t, work)
    wait_count(t, PROMPT.rstrip())
    t.keys("C-d")
    wait_count(t, KEY_PROMPT)
    lines = lines_of(redirected_transcript(program, b""))
    lines[lines.index(PROMPT)] = PROMPT + "^D"
    settle(t, lambda: screen_problems(t, lines + [KEY_PROMPT]), "the report on the screen")
    expect_waits(t, work)
    press_until_ended(t, work)
    expect_status(t, work, 62)


def test_stop_and_continue(program, t, work):
    """Ctrl-Z in the reply and at the question stops the program with the settings as found;
    after SIGCONT the reply is echoed again and the question takes its key without Enter."""
    start_dumb(program, t, work, "exec " + job(work))
    wait_count(t, PROMPT.rstrip())
    before = t.wait_file("before")
    pid = int(t.wait_file("job"))
    for stop_at in ("reply", "question"):
        t.keys("C-z")
        t.wait_for(lambda: process_state(pid) == "T", "the program stopped in the " + stop_at)
        check(pane_tty_settings(t) == before, "settings while stopped %s, found %s"
              % (pane_tty_settings(t), before))
        os.kill(pid, signal.SIGCONT)
        t.wait_for(lambda: process_state(pid) not in ("T", None), "the program continued")
        if stop_at == "reply":
            t.keys("-l", "1981")
            wait_count(t, "1981")
            t.keys("Enter")
            wait_count(t, QUESTION)
            t.wait_for(lambda: local_flags(t) & termios.ICANON == 0, "ICANON off")
    t.wait_for(lambda: local_flags(t) & termios.ICANON == 0, "ICANON off after the continue")
    t.keys("n")
    wait_count(t, "Peace")
    expect_status(t, work, 0)


def test_output_redirected(program, t, work):
    """Standard output to a file: the terminal shows the line as its discipline edited it,
    the file holds the redirected transcript byte for byte."""
    out = os.path.join(work, "out.bin")
    start_dumb(program, t, work, 'exec "$EASTER" > ' + out)
    t.wait_file("pid")
    t.keys("-l", "2024")
    wait_row(t, 1, "2024")
    t.keys("BSpace")
    t.keys("-l", "5")
    wait_row(t, 1, "2025")
    t.keys("Enter")
    t.wait_for(lambda: file_holds(out, QUESTION), "the question in the file")
    t.keys("n")
    t.wait_file("status")
    with open(out, "rb") as f:
        got = f.read()
    expected = redirected_transcript(program, b"2025\rn")
    check(got == expected, "the file differs:\n%r\n%r" % (got, expected))
    check([row.rstrip() for row in t.rows()[:2]] == ["2025", ""], "rows 1-2 %r" % t.rows()[:2])
    expect_status(t, work, 0)


def test_output_redirected_break(program, t, work):
    """Standard output to a file, Ctrl-C in the reply: the file holds the redirected
    transcript of the break; the terminal's row of the echo is ended before the shell's
    prompt."""
    out = os.path.join(work, "out.bin")
    start_dumb(program, t, work, then_prompt("%s > %s" % (job(work), out)))
    t.wait_file("job")
    # Ctrl-C before the program has its handlers would end it by the signal's default:
    # the prompt in the file shows that it is reading the reply.
    t.wait_for(lambda: file_holds(out, PROMPT), "the prompt in the file")
    t.keys("-l", "19")
    wait_row(t, 1, "19")
    t.keys("C-c")
    wait_count(t, SHELL_PROMPT)
    rows = t.rows()
    check(rows[0].startswith("19") and rows[1].startswith(SHELL_PROMPT), "rows 1-2 %r" % rows[:2])
    with open(out, "rb") as f:
        got = f.read()
    expected = redirected_transcript(program, b"19\x03")
    check(got == expected, "the file differs:\n%r\n%r" % (got, expected))
    expect_status(t, work, 130)


def test_input_redirected(program, t, work):
    """Standard input from a file, standard output the terminal: the transcript, and the
    break's row ended, so that the shell's prompt starts a row of its own."""
    replies = b"20\x0324"  # Ctrl-C in a redirected input is the break
    path = os.path.join(work, "input")
    with open(path, "wb") as f:
        f.write(replies)
    start_dumb(program, t, work, then_prompt('"$EASTER" < ' + path))
    wait_count(t, SHELL_PROMPT)
    lines = lines_of(redirected_transcript(program, replies))
    settle(t, lambda: screen_problems(t, lines), "the transcript on the screen")
    check(t.rows()[len(lines)].startswith(SHELL_PROMPT),
          "the shell's prompt not on a row of its own: %r" % t.rows()[len(lines)])
    expect_status(t, work, 130)


def test_emacs_shell(program, t, work):
    """Emacs's M-x shell, which sets TERM=dumb, sends a line at Enter and shows what is
    typed itself (its terminal's echo is off): the reply shows once; the question and the
    key prompt take their key, and the Enter that sent it with it; the error and the break
    (C-c C-c) wait at the key prompt; the statuses 0, 6 and 130."""
    if shutil.which("emacs") is None:
        print("skipped: emacs is not installed")
        return SKIP
    # TMPDIR too: Emacs compiles the shell's Lisp in the background through files of its
    # temporary folder, and leaves them there.
    t.start("cd %s\nexec env HOME=%s TMPDIR=%s SHELL=/bin/sh EASTER=%s LANG=C.UTF-8 emacs -nw -Q "
            "--eval '(shell)'\n" % (work, work, work, program))
    t.wait_for(lambda: "*shell*" in "".join(t.rows()), "Emacs's shell", 20)
    runs = [([l("1981"), ("Enter",), l("y"), ("Enter",), l("2000"), ("Enter",)], QUESTION,
             [l("n"), ("Enter",)], 0),
            ([l("1E39"), ("Enter",)], KEY_PROMPT, [l("x"), ("Enter",)], 6),
            ([("C-c",), ("C-c",)], KEY_PROMPT, [l("x"), ("Enter",)], 130)]
    for i, (keys, wait, answer, status) in enumerate(runs):
        t.keys("-l", '"$EASTER"; echo "status=$?"')
        t.keys("Enter")
        wait_count(t, PROMPT.rstrip())
        for key in keys:
            t.keys(*key)
            if key == ("Enter",) and wait == QUESTION:
                time.sleep(0.3)  # each line taken before the next is sent
        wait_count(t, wait, 2 if i == 0 else 1)
        if wait == KEY_PROMPT:
            time.sleep(0.5)
            check(count(t, "status=%d" % status) == 0, "run %d: the key prompt did not wait" % (i + 1))
        for key in answer:
            t.keys(*key)
        wait_count(t, "status=%d" % status)
        rows = [row.rstrip() for row in t.rows()]
        check(not any("^C" in row for row in rows), "run %d: the terminal echoed ^C:\n%s"
              % (i + 1, "\n".join(rows)))
        if i == 0:
            check(rows.count(PROMPT + "1981") == 1 and "1981" not in rows,
                  "the reply not shown once:\n%s" % "\n".join(rows))
            check(not any("out of range" in row for row in rows),
                  "the Enter sent with y taken as an empty reply:\n%s" % "\n".join(rows))
        t.keys("C-c", "M-o")  # the buffer cleared for the next run
        t.wait_for(lambda: count(t, "status=") == 0, "the buffer cleared")


# Named dumb_*, beside the other scripts' tests of the same things on a terminal that takes
# escape sequences.
TESTS = {"dumb_" + name[5:]: f for name, f in globals().items() if name.startswith("test_")}
TESTS.update({"dumb_" + name: session_case(name) for name in SESSIONS})

if __name__ == "__main__":
    sys.exit(run_tests(TESTS))
