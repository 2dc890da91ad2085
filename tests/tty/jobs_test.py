#!/usr/bin/env python3
"""Real-terminal tests of job control under tmux (80x25), with an interactive bash in the
pane: a program started in the background, or continued there after a stop, leaves the
shell's terminal alone until it is brought to the foreground; and keys typed ahead while
the shell still had the terminal.

    jobs_test.py PROGRAM TEST_NAME

Exit 0: passed; 1: failed; 77: skipped (no tmux or no bash), with the reason on standard
output.
"""
import os
import shutil
import signal
import sys
import time

from harness import (SKIP, check, expect_settings_kept, output, pane_script, pane_tty_settings,
                     process_state, run_tests)

ESC = b"\x1b"


def bash_pane(program, t, work):
    """An interactive bash with job control and no line editing (so that it writes no
    escape sequences of its own), every byte written to the pane copied to out.bin."""
    t.start("cd %s\nexec env -i PATH=\"$PATH\" TERM=\"$TERM\" LANG=C.UTF-8 EASTER=%s W=%s "
            "PS1='$ ' bash --norc --noprofile --noediting -i\n" % (work, program, work))
    t.tmux("pipe-pane", "-o", "-t", "t", "cat >> %s/out.bin" % work)
    t.wait_text("$")
    line(t, 'stty -g > $W/before')
    return t.wait_file("before")


def line(t, text):
    t.keys("-l", text)
    t.keys("Enter")


def stopped(pid):
    return process_state(pid) == "T"


def wait_shell_sees_stopped(t, work, seconds=5.0):
    """Until the shell's own job table says Stopped. The stop reaches bash through SIGCHLD,
    later than /proc shows it; an fg before that gives the terminal but sends no SIGCONT
    (bash takes the job for running), and the job stays stopped."""
    path = os.path.join(work, "jobs")
    deadline = time.monotonic() + seconds
    while True:
        if os.path.exists(path):
            os.remove(path)
        line(t, "jobs > $W/jobs; echo >> $W/jobs")
        if "Stopped" in t.wait_file("jobs"):
            return
        check(time.monotonic() < deadline, "the shell never saw the job stopped")
        time.sleep(0.05)


def expect_left_alone(t, work, shell_settings, since, what):
    """The shell's terminal as the shell has it, and nothing the program wrote since."""
    check(pane_tty_settings(t) == shell_settings, "the terminal's settings changed %s" % what)
    written = output(work)[since:]
    check(ESC not in written, "escape sequences written %s: %r" % (what, written))
    check(t.value("scroll_region_lower") == "24", "the scroll region set %s" % what)


def session_in_foreground(t, work, how):
    """`how` brings the job to the foreground; the dialogue runs to its end there."""
    line(t, how + "; echo $? > $W/status; stty -g > $W/after")
    t.wait_text("What year do you want?")
    t.keys("-l", "1981")
    t.keys("Enter")
    t.wait_text("April  19, 1981")
    t.wait_text("Do you wish to try another year?")
    t.keys("n")
    check(t.wait_file("status") == "0", "exit status")
    expect_settings_kept(t)


def test_started_in_background(program, t, work):
    """easter &: the program stops (tty output) before it touches the terminal; fg: the
    dialogue as usual."""
    settings = bash_pane(program, t, work)
    since = len(output(work))
    line(t, '"$EASTER" & echo $! > $W/pid')
    pid = int(t.wait_file("pid"))
    t.wait_for(lambda: stopped(pid), "the program stopped in the background")
    expect_left_alone(t, work, settings, since, "by the program in the background")
    wait_shell_sees_stopped(t, work)
    session_in_foreground(t, work, "fg")


def test_continued_in_background(program, t, work):
    """A stop at the prompt (SIGTSTP, as Ctrl-Z sends), then bg: the program writes and
    changes nothing, and stops again; fg: the dialogue goes on."""
    settings = bash_pane(program, t, work)
    line(t, """sh -c 'echo $$ > $W/pid; exec "$EASTER"'""")
    pid = int(t.wait_file("pid"))
    t.wait_text("What year do you want?")
    os.kill(pid, signal.SIGTSTP)
    t.wait_for(lambda: stopped(pid), "the program stopped")
    t.wait_for(lambda: pane_tty_settings(t) == settings, "the settings restored while stopped")
    t.wait_text("Stopped")
    since = len(output(work))
    line(t, "bg; echo continued > $W/bg")
    t.wait_file("bg")  # bg has sent SIGCONT by now
    t.wait_for(lambda: stopped(pid), "the program stopped again in the background")
    expect_left_alone(t, work, settings, since, "after bg")
    wait_shell_sees_stopped(t, work)
    session_in_foreground(t, work, "fg")


def stopped_from_outside(sig):
    def test(program, t, work):
        """A stop sent from outside at the prompt: the terminal handed back while stopped
        (the shell's settings, the whole screen scrolling, nothing written after the
        hand-back); fg: the dialogue goes on."""
        settings = bash_pane(program, t, work)
        line(t, """sh -c 'echo $$ > $W/pid; exec "$EASTER"'""")
        pid = int(t.wait_file("pid"))
        t.wait_text("What year do you want?")
        os.kill(pid, sig)
        t.wait_for(lambda: stopped(pid), "the program stopped")
        t.wait_for(lambda: pane_tty_settings(t) == settings, "the settings restored while stopped")
        t.wait_text("Stopped")
        check(t.value("scroll_region_lower") == "24", "the scroll region left set while stopped")
        wait_shell_sees_stopped(t, work)
        session_in_foreground(t, work, "fg")
    return test


def test_stopped_by_sigstop(program, t, work):
    """SIGSTOP, which no handler sees, so nothing is handed back, and the shell puts its own
    settings on the terminal: after fg the program's settings are back (the reply is typed
    without an echo of the terminal's and Enter ends it) and the dialogue goes on."""
    settings = bash_pane(program, t, work)
    line(t, """sh -c 'echo $$ > $W/pid; exec "$EASTER"'""")
    pid = int(t.wait_file("pid"))
    t.wait_text("What year do you want?")
    held = pane_tty_settings(t)
    check(held != settings, "the program's settings are the shell's")
    os.kill(pid, signal.SIGSTOP)
    t.wait_for(lambda: stopped(pid), "the program stopped")
    t.wait_text("Stopped")
    wait_shell_sees_stopped(t, work)
    t.wait_for(lambda: pane_tty_settings(t) == settings, "the shell's settings while stopped")
    line(t, "fg; echo $? > $W/status; stty -g > $W/after")
    t.wait_for(lambda: pane_tty_settings(t) == held, "the program's settings after fg")
    t.keys("-l", "1981")
    t.keys("Enter")
    t.wait_text("April  19, 1981")
    t.wait_text("Do you wish to try another year?")
    t.keys("n")
    check(t.wait_file("status") == "0", "exit status")
    expect_settings_kept(t)


def test_enter_typed_ahead(program, t, work):
    """1995 and Enter typed while the shell's sleep still has the terminal (Enter then
    arrives as LF): the year is taken at once, without a second Enter."""
    t.start(pane_script(program, work, command='sleep 1; exec "$EASTER"'))
    t.wait_file("pid")
    t.keys("-l", "1995")
    t.keys("Enter")
    t.wait_text("April  16, 1995")
    t.wait_text("Do you wish to try another year?")
    t.keys("n")
    check(t.wait_file("status") == "0", "exit status")
    expect_settings_kept(t)


TESTS = {name[5:]: f for name, f in list(globals().items()) if name.startswith("test_")}
TESTS["stopped_by_sigttin"] = stopped_from_outside(signal.SIGTTIN)
TESTS["stopped_by_sigttou"] = stopped_from_outside(signal.SIGTTOU)

if __name__ == "__main__":
    if shutil.which("bash") is None:
        print("skipped: bash is not installed")
        sys.exit(SKIP)
    sys.exit(run_tests(TESTS))
