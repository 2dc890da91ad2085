#!/usr/bin/env python3
"""Real-terminal tests of the program under tmux (80x25): the screen row by row with the
cursor, the terminal's settings after every kind of end, and no busy wait.

    tty_test.py PROGRAM TEST_NAME

Exit 0: passed; 1: failed; 77: skipped (no tmux), with the reason on standard output.
The oracle for a screen is the same session with both streams redirected: its CR LF lines
are what the console's rows must hold.
"""
import os
import sys
import time

from harness import (HEIGHT, SKIP, check, cpu_seconds, expect_settings_kept, lines_of,
                     pane_script, pane_tty_settings, press_until_ended, process_state,
                     redirected_transcript, run_tests, session_years)


def expect_rows(t, lines, first_row=1):
    """Rows first_row.. hold the last lines of the transcript; row 25 stays empty."""
    rows = t.rows()
    visible = HEIGHT - first_row
    want = lines[-visible:] if len(lines) >= visible else lines
    for i, line in enumerate(want):
        got = rows[first_row - 1 + i].rstrip()
        check(got == line.rstrip(), "row %d: %r, expected %r" % (first_row + i, got, line))
    check(rows[HEIGHT - 1].strip() == "", "row 25 is not empty: %r" % rows[HEIGHT - 1])


# --- The tests -------------------------------------------------------------------------

def test_session(program, t, work):
    """A session long enough to scroll: the last 24 lines on rows 1..24, row 25 empty,
    the cursor at column 1 below the farewell."""
    years = session_years()
    replies = "y".join(y + "\r" for y in years) + "n"
    lines = lines_of(redirected_transcript(program, replies.encode()))
    check(len(lines) > HEIGHT, "the session does not scroll (%d lines)" % len(lines))
    t.start(pane_script(program, work))
    t.wait_for(lambda: t.rows()[t.cursor()[0] - 1].startswith("What year"), "the first prompt")
    for i, year in enumerate(years):
        t.keys("-l", year)
        t.keys("Enter")
        t.wait_text("Do you wish to try another year?")
        t.wait_for(lambda: t.rows()[t.cursor()[0] - 1].startswith("Do you wish"), "the question")
        t.keys("y" if i + 1 < len(years) else "n")
        if i + 1 < len(years):
            t.wait_for(lambda: t.rows()[t.cursor()[0] - 1].startswith("What year"), "the next prompt")
    check(t.wait_file("status") == "0", "exit status")
    expect_rows(t, lines)
    row, column, _ = t.cursor()
    check((row, column) == (24, 1), "cursor at %d,%d, expected 24,1" % (row, column))
    expect_settings_kept(t)


def test_mid_line(program, t, work):
    """Started after "abc" without a line end: the output continues on that row."""
    lines = lines_of(redirected_transcript(program, b"1981\rn"))
    t.start(pane_script(program, work, command='printf abc; exec "$EASTER"'))
    t.wait_text("What year do you want?")
    t.keys("-l", "1981")
    t.keys("Enter")
    t.wait_text("Do you wish")
    t.keys("n")
    check(t.wait_file("status") == "0", "exit status")
    lines[0] = "abc" + lines[0]
    rows = t.rows()
    for i, line in enumerate(lines):
        check(rows[i].rstrip() == line.rstrip(), "row %d: %r, expected %r" % (i + 1, rows[i], line))
    expect_settings_kept(t)


def test_output_redirected(program, t, work):
    """Standard output to a file: the screen shows only the typed reply, the file holds
    the session byte for byte."""
    expected = redirected_transcript(program, b"1981\rn")
    out = os.path.join(work, "out.bin")
    t.start(pane_script(program, work, command='exec "$EASTER" > ' + out))
    time.sleep(0.3)
    t.keys("-l", "1981")
    t.wait_text("1981")
    t.keys("Enter")
    time.sleep(0.2)
    t.keys("n")
    check(t.wait_file("status") == "0", "exit status")
    with open(out, "rb") as f:
        got = f.read()
    check(got == expected, "the file differs:\n%r\n%r" % (got, expected))
    check(t.rows()[0].rstrip() == "1981", "row 1: %r" % t.rows()[0])
    expect_settings_kept(t)


def test_output_reader_gone(program, t, work):
    """Standard output into a reader that goes away (head takes 40 bytes of the banner):
    at its next write, after the reply, the program ends as a filter does, by SIGPIPE
    (status 141), with the terminal it reads the keys from restored, instead of writing
    on into the void."""
    out = os.path.join(work, "head.out")
    status = os.path.join(work, "easter_status")
    t.start(pane_script(program, work,
                        command='{ "$EASTER"; echo $? > %s; } | head -c 40 > %s' % (status, out)))
    t.wait_file("head.out")
    time.sleep(0.3)
    t.keys("-l", "1995")
    t.keys("Enter")
    check(t.wait_file("easter_status") == "141", "exit status %s, expected 141"
          % t.wait_file("easter_status"))
    with open(out, "rb") as f:
        check(f.read() == redirected_transcript(program, b"")[:40], "head did not get the start")
    expect_settings_kept(t)


def typed_ahead_command(work):
    """The program, then a read of the line the shell would get next: what was typed ahead
    past the program's last key."""
    return '"$EASTER"; s=$?; IFS= read -r rest; printf "%%s" "$rest" > %s; exit $s' % (
        os.path.join(work, "rest"))


def test_typed_ahead_for_the_shell(program, t, work):
    """n and then ls Enter, typed at once at the question: the program ends on the n, and
    ls reaches the shell, as keys left in the PC's keyboard buffer reach the next program."""
    t.start(pane_script(program, work, command=typed_ahead_command(work)))
    t.wait_text("What year do you want?")
    t.keys("-l", "1995")
    t.keys("Enter")
    t.wait_text("Do you wish to try another year?")
    t.keys("-l", "nls")
    t.keys("Enter")
    check(t.wait_file("rest") == "ls", "the shell got %r" % t.wait_file("rest"))
    check(t.wait_file("status") == "0", "exit status")
    expect_settings_kept(t)


def test_typed_ahead_after_the_key_prompt(program, t, work):
    """After the break's key prompt: the key that answers it is the program's last, and
    what was typed behind it reaches the shell."""
    t.start(pane_script(program, work, command=typed_ahead_command(work)))
    t.wait_text("What year do you want?")
    t.keys("-l", "19")
    t.keys("C-c")
    t.wait_text("Hit any key to return to system")
    time.sleep(0.3)  # past the prompt's pause, which discards the keys waiting
    t.keys("-l", "xls")
    t.keys("Enter")
    check(t.wait_file("rest") == "ls", "the shell got %r" % t.wait_file("rest"))
    check(t.wait_file("status") == "130", "exit status")
    expect_settings_kept(t)


def test_overflow(program, t, work):
    """1E39 overflows the year: the report, the key prompt, one key, the end."""
    t.start(pane_script(program, work))
    t.wait_text("What year do you want?")
    t.keys("-l", "1E39")
    t.keys("Enter")
    t.wait_text("Hit any key to return to system")
    rows = t.rows()
    at = next(i for i, r in enumerate(rows) if r.startswith("Hit any key"))
    check(rows[at - 2].startswith("Overflow in module "), "report row: %r" % rows[at - 2])
    check(rows[at - 1].strip() == "" and rows[at - 3].strip() == "", "empty rows around the report")
    check(rows[at - 4].startswith("What year do you want? 1E39"), "reply row: %r" % rows[at - 4])
    check(not os.path.exists(os.path.join(work, "status")), "ended before the key")
    press_until_ended(t, work)
    check(t.cursor()[:2] == (at + 2, 1), "cursor %r after the key prompt" % (t.cursor(),))
    check(not any("Thank you" in r for r in t.rows()), "the farewell was shown")
    expect_settings_kept(t)


def overflow_on_the_last_rows(program, t, work):
    """1E39 with the program started on the last row: the report's line ends are the
    console's own, so the key prompt stands on row 25; the rows of the run, one each."""
    t.start(pane_script(program, work, before="seq 40\n"))
    t.wait_text("What year do you want?")
    t.keys("-l", "1E39")
    t.keys("Enter")
    t.wait_text("Hit any key to return to system")
    rows = t.rows()
    check(rows[HEIGHT - 1].startswith("Hit any key"), "row 25: %r" % rows[HEIGHT - 1])
    check(rows[HEIGHT - 3].startswith("Overflow in module "), "row 23: %r" % rows[HEIGHT - 3])
    check(rows[HEIGHT - 2].strip() == "" and rows[HEIGHT - 4].strip() == "",
          "empty rows around the report")
    check(rows[HEIGHT - 5].startswith("What year do you want? 1E39"), "row 21: %r" % rows[HEIGHT - 5])
    check(sum(r.startswith("What year do you want? 1E39") for r in rows) == 1, "the reply twice")
    return rows


def test_overflow_on_the_last_rows(program, t, work):
    """...and a key scrolls the whole screen once more: the key prompt on row 24, the
    cursor on row 25, where the shell goes on."""
    overflow_on_the_last_rows(program, t, work)
    press_until_ended(t, work)
    rows = t.rows()
    check(rows[HEIGHT - 2].startswith("Hit any key"), "row 24 after the key: %r" % rows[HEIGHT - 2])
    check(t.cursor()[:2] == (HEIGHT, 1), "cursor %r after the key prompt" % (t.cursor(),))
    expect_settings_kept(t)


def test_sigterm_at_the_key_prompt_on_the_last_row(program, t, work):
    """SIGTERM at the key prompt on row 25: the end puts the terminal back and leaves the
    prompt where it stands (only the function-key line is cleared from the last row)."""
    overflow_on_the_last_rows(program, t, work)
    os.kill(int(t.wait_file("pid")), 15)
    check(t.wait_file("status") == "143", "exit status")
    # The end ended the prompt's row: what the shell writes ("Terminated") starts a row of
    # its own, and scrolls the prompt up.
    rows = t.rows()
    check(any(r.rstrip() == "Hit any key to return to system" for r in rows),
          "the key prompt gone or written behind:\n%s" % "\n".join(rows))
    check(t.region() == "0-%d" % (HEIGHT - 1), "scroll region %s" % t.region())
    expect_settings_kept(t)


def answer_at_question(program, t, work, *keys):
    t.start(pane_script(program, work))
    t.wait_text("What year do you want?")
    t.keys("-l", "1981")
    t.keys("Enter")
    t.wait_text("Do you wish")
    t.keys(*keys)
    check(t.wait_file("status") == "0", "exit status")
    t.wait_text("Thank you, please use me again.")
    t.wait_text("Peace ...")
    expect_settings_kept(t)


def test_ctrl_c_at_question(program, t, work):
    """Ctrl-C is an ordinary key at the repeat question: the farewell."""
    answer_at_question(program, t, work, "C-c")


def test_extended_key_at_question(program, t, work):
    """An extended key (F1) is not Y or y: the farewell."""
    answer_at_question(program, t, work, "F1")


def test_break(program, t, work):
    """Ctrl-C while the year is typed: *Break* behind the typed characters, the key prompt."""
    t.start(pane_script(program, work))
    t.wait_text("What year do you want?")
    t.keys("-l", "19")
    t.keys("C-c")
    t.wait_text("Hit any key to return to system")
    check(any(r.startswith("What year do you want? 19*Break*") for r in t.rows()), "*Break* row")
    press_until_ended(t, work, key="Escape")
    expect_settings_kept(t)


def test_sigterm(program, t, work):
    """SIGTERM while waiting for the year: the terminal restored, status 128 + 15."""
    t.start(pane_script(program, work))
    t.wait_text("What year do you want?")
    os.kill(int(t.wait_file("pid")), 15)
    check(t.wait_file("status") == "143", "exit status")
    check(t.value("scroll_region_lower") == str(HEIGHT - 1), "scroll region not reset")
    check(t.cursor()[2], "cursor not visible")
    expect_settings_kept(t)


def test_stop_and_continue(program, t, work):
    """SIGTSTP to a foreground job: the terminal as found while stopped; SIGCONT: raw mode
    and the region back, and the session goes on to an orderly end."""
    launcher = os.path.join(os.path.dirname(os.path.abspath(__file__)), "foreground.py")
    job = os.path.join(work, "job")
    t.start(pane_script(program, work, 'exec python3 %s %s "$EASTER"' % (launcher, job)))
    t.wait_text("What year do you want?")
    before = t.wait_file("before")
    pid = int(t.wait_file("job"))
    os.kill(pid, 20)
    t.wait_for(lambda: process_state(pid) == "T", "the program stopped")
    t.wait_for(lambda: pane_tty_settings(t) == before, "the settings restored while stopped")
    check(t.value("scroll_region_lower") == str(HEIGHT - 1), "region kept while stopped")
    os.kill(pid, 18)
    t.wait_for(lambda: pane_tty_settings(t) != before, "raw mode again")
    t.wait_for(lambda: t.value("scroll_region_lower") == str(HEIGHT - 2), "the region again")
    t.keys("-l", "1981")
    t.keys("Enter")
    t.wait_text("Do you wish")
    t.keys("n")
    check(t.wait_file("status") == "0", "exit status")
    expect_settings_kept(t)


def test_waiting_costs_no_cpu(program, t, work):
    """Two seconds at the repeat question: the program sleeps in poll(2)."""
    if not os.path.exists("/proc/self/stat"):
        print("skipped: no /proc to read the CPU time from")
        return SKIP
    t.start(pane_script(program, work))
    t.wait_text("What year do you want?")
    t.keys("-l", "1981")
    t.keys("Enter")
    t.wait_text("Do you wish")
    pid = int(t.wait_file("pid"))
    start = cpu_seconds(pid)
    time.sleep(2.0)
    used_ms = (cpu_seconds(pid) - start) * 1000
    print("CPU time over 2 s of waiting at the question: %.0f ms" % used_ms)
    check(used_ms < 50, "busy wait: %.0f ms of CPU in 2 s" % used_ms)
    t.keys("n")
    t.wait_file("status")
    expect_settings_kept(t)


TESTS = {name[5:]: f for name, f in globals().items() if name.startswith("test_")}

if __name__ == "__main__":
    sys.exit(run_tests(TESTS))
