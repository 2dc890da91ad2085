#!/usr/bin/env python3
"""The program in the hosts users run it in, each inside a pane of a private tmux server
(80x25), driven with send-keys and read with capture-pane:

    hosts_test.py PROGRAM HOST TEST_NAME

HOST is screen, tmux, vim, nvim, emacs, ssh, mosh, dvtm, xtermjs or pane (hosts.py tells how
each is started, and the keys it takes itself).

TEST_NAME: start_last_row (the start on the last row, no stall, the end as found), session
(a whole editing session: three edited replies, their dates, the question, the farewell),
break (Ctrl-C in the reply, "*Break*", the key prompt and a key), sigterm (SIGTERM in the
reply); for pane and xtermjs also resize (the reply typed, the screen
narrowed by 30 columns, widened back, narrowed to 40, Enter: the open line shown once at
every step) and slow_link_300, slow_link_1500 (the program behind relay.py, which holds
every byte that long each way). Each one checks the start (nothing above the banner, the
prompt soon after the start) and the end (the terminal's settings as found, the shell's
next line on a row of its own, the whole screen scrolling again, nothing left on the last
row).

Exit 0: passed; 1: failed; 77: skipped (the host is not installed), with the reason.
"""
import fcntl
import json
import os
import re
import shlex
import signal
import subprocess
import struct
import sys
import termios
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tty"))
sys.path.insert(0, os.path.join(HERE, "..", "xtermjs"))
sys.path.insert(0, os.path.join(HERE, "..", "emulators"))
import editing  # noqa: E402
import kept_cells  # noqa: E402
import resize_screen  # noqa: E402
import runner  # noqa: E402
from harness import Tmux  # noqa: E402
from runner import (BANNER, BREAK, FAREWELL, KEY_LINE, KEY_PROMPT, PROMPT, QUESTION,  # noqa: E402
                    SKIP, Skip, check, sentence_for)
import xtermjs  # noqa: E402
from hosts import (CURSOR_SHOWN, ENDED, HOST_BINARY, PLAIN_KEYS, PROBED, SHELL_LINES,  # noqa: E402
                   TWINS, Ssh, end_leftovers, host_command, run_script)

# --- The session in the host -------------------------------------------------------------------

class Host:
    def __init__(self, program, name, t, work):
        self.program, self.name, self.t, self.work = program, name, t, work
        self.keymap = dict(PLAIN_KEYS, **TWINS.get(name, {}))
        self.known = []
        self.delay = None  # the slow link's: every byte held that long each way
        self.on_go = lambda: None  # keys typed ahead as the program starts
        self.extended_keys = False  # tmux's extended-keys on before the program starts
        self.before = ""  # printf's text after the clear, before the program starts

    def fault(self, kind, message):
        runner.fault(self.known, kind, self.name, message)

    def path(self, name):
        return os.path.join(self.work, name)

    def file(self, name, seconds=10.0):
        path = self.path(name)
        self.wait_for(lambda: os.path.exists(path) and os.path.getsize(path) > 0,
                      "the file " + name, seconds)
        with open(path) as f:
            return f.read().strip()

    def start(self):
        script = self.path("run.sh")
        with open(script, "w") as f:
            f.write(run_script(self.program, self.work, self.name in PROBED, self.delay,
                               self.before))
        os.chmod(script, 0o755)
        if self.name == "screen":
            os.makedirs(self.path("screens"), mode=0o700)
        # the host's own temporary files (Vim's, Neovim's) in the run's folder too
        self.t.start("cd %s; export TMPDIR=%s; %s\n"
                     % (shlex.quote(self.work), shlex.quote(self.work),
                        host_command(self.name, self.work, script)))
        self.file("up", 20)
        if self.extended_keys:
            self.t.tmux("set-option", "-s", "extended-keys", "on")
        open(self.path("go"), "w").close()
        self.on_go()
        height, width = self.file("size").split()
        self.height, self.width = int(height), int(width)
        self.pid = int(self.file("pid"))
        started = time.monotonic()
        self.wait_text(PROMPT.rstrip(), 10 + 4 * (self.delay or 0))
        self.start_time = time.monotonic() - started

    def rows(self):
        """The host's own area: the program's rows, from the top left of the pane, as many
        as its terminal has now (a host may still be settling its window's size)."""
        height = self.height
        try:
            with open("/proc/%d/fd/0" % self.pid, "rb", buffering=0) as tty:
                height = struct.unpack("HHHH", fcntl.ioctl(tty, termios.TIOCGWINSZ,
                                                           b"\0" * 8))[0] or height
        except (AttributeError, OSError):
            pass
        return [r[:self.width] for r in self.t.rows()[:height]]

    def screen(self):
        return "\n".join(self.t.rows())

    def wait_for(self, predicate, what, seconds=10.0):
        return runner.wait_for(predicate, what, seconds, lambda: time.sleep(0.03),
                               lambda: "the pane:\n" + self.screen())

    def wait_text(self, text, seconds=10.0):
        self.wait_for(lambda: any(text in r for r in self.rows()), repr(text), seconds)

    def keys(self, *names):
        for name in names:
            self.t.keys(*self.keymap[name])

    def type(self, text):
        self.t.keys("-l", text)

    def reply_row(self):
        rows = self.rows()
        found = [i for i, r in enumerate(rows) if r.startswith(PROMPT.rstrip())]
        return rows[found[-1]] if found else None

    def relay_log(self):
        try:
            with open(self.path("relay.log"), "rb") as f:
                return f.read()
        except OSError:
            return b""

    def resize(self, width, height=None):
        height = height or self.height
        if self.name == "xtermjs":
            self.t.resize(width, height)
        else:
            self.t.tmux("resize-window", "-t", "t", "-x", str(width), "-y", str(height))
            # tmux gives its pane's terminal a new size only a while after the window's,
            # when resizes come fast: the program learns of it (SIGWINCH) no sooner.
            tty = self.t.value("pane_tty")
            self.wait_for(lambda: subprocess.run(["stty", "-F", tty, "size"], capture_output=True,
                                                 text=True).stdout.split() == [str(height),
                                                                              str(width)],
                          "the pane's terminal %dx%d" % (width, height))
        self.width, self.height = width, height

    def key_line_shown(self):
        """The function-key line on the last row: as many of its cells as the width takes."""
        row = self.rows()[-1].rstrip()
        return row.startswith("1       2") and KEY_LINE.startswith(row)

    def prompt_after_question(self):
        rows = [r.rstrip() for r in self.rows()]
        prompts = [i for i, r in enumerate(rows) if r == PROMPT.rstrip()]
        questions = [i for i, r in enumerate(rows) if r.startswith(QUESTION)]
        return prompts and questions and prompts[-1] > questions[-1]

    def expect_reply(self, text, what):
        self.wait_for(lambda: (self.reply_row() or "").rstrip() == (PROMPT + text).rstrip(),
                      "the reply %r %s" % (text, what))

    def expect_start(self):
        runner.expect_start(self.rows(), self.start_time, self.known, self.name, self.screen())

    def expect_end(self, status):
        """The status; the settings as found; the shell's line on a row of its own; after
        `seq 40` the whole screen scrolled and the last row blank."""
        got = self.file("status")
        check(got == str(status), "exit status %s, expected %d" % (got, status))
        check(self.file("before") == self.file("after"),
              "stty -g before %s, after %s" % (self.file("before"), self.file("after")))
        if self.name in PROBED:
            self.expect_answers_as_found()
        self.wait_text(ENDED)
        rows = self.rows()
        row = next(r for r in rows if ENDED in r)
        check(row.rstrip() == ENDED, "the shell's line shares a row: %r" % row)
        open(self.path("scroll"), "w").close()
        # The host's size then: Emacs may have given its window a row less meanwhile (its
        # echo area), and the program is gone, so its terminal cannot be asked.
        height = int(self.file("scrolled").split()[0])
        want = [str(n) for n in range(42 - height, 41)] + [""]
        self.wait_for(lambda: [r.rstrip()[:self.width] for r in self.t.rows()[:height]] == want,
                      "seq 40 to fill the screen and scroll it whole")
        if self.name in CURSOR_SHOWN:
            self.wait_for(lambda: self.t.cursor()[2], "the cursor shown after the end")

    def expect_answers_as_found(self):
        """The cursor style and the modes 7, 25 and 1036 after the end as the host answered
        them before the program."""
        found = json.loads(self.file("found"))
        left = json.loads(self.file("left"))
        problems = runner.answers_problems(self.name, found, left)
        check(not problems, "after the end: " + "; ".join(problems))


# --- The tests -------------------------------------------------------------------------------

def test_session(h):
    """editing.py's replies, each step's reply as expected, their dates, the farewell."""
    h.start()
    h.expect_start()
    for turn, steps in enumerate(editing.REPLIES):
        if turn:
            h.type("y")
            h.wait_for(lambda: h.prompt_after_question(), "the prompt again")
        for keys, text in steps:
            if keys in editing.KEYS:
                h.keys(keys)
            else:
                h.type(keys)
            if text is not None:
                h.expect_reply(text, "after %r" % keys)
            if keys == "C-t":
                h.wait_for(lambda: h.key_line_shown(),
                           "the function-key line on the last row")
        h.keys("Enter")
        text = steps[-1][1]
        sentence = sentence_for(h.program, text)
        h.wait_text(sentence)
        h.wait_text(QUESTION)
    h.type("n")
    h.wait_text(FAREWELL)
    h.expect_end(0)


def test_break(h):
    h.start()
    h.expect_start()
    h.type("1995")
    h.keys("Home", "C-t")
    h.wait_for(lambda: h.key_line_shown(), "the key line")
    h.keys("C-c")
    h.wait_text(KEY_PROMPT)
    row = next(r for r in h.rows() if BREAK in r)
    check(row.rstrip() == PROMPT + "1995" + BREAK, "the break's row %r" % row)
    runner.press_until_ended(lambda: os.path.exists(h.path("status")), lambda: h.type("x"),
                             lambda: time.sleep(0.02))
    h.expect_end(130)  # the break's status


def test_sigterm(h):
    """SIGTERM in the reply: the open row ended first, so that the shell's "Terminated"
    and its next line start on rows of their own."""
    h.start()
    h.expect_start()
    h.type("19")
    h.keys("C-t")
    h.expect_reply("19", "typed")
    h.wait_for(lambda: h.key_line_shown(), "the key line")
    os.kill(h.pid, signal.SIGTERM)
    h.wait_text(ENDED)
    row = h.reply_row()
    if row.rstrip() != PROMPT + "19":
        h.fault("signal end", "the reply's row after SIGTERM: %r" % row)
    h.expect_end(128 + signal.SIGTERM)


class ResizeHost:
    """The host as resize_screen.py drives it."""

    def __init__(self, h):
        self.h, self.program, self.name = h, h.program, h.name
        self.type, self.keys, self.rows, self.wait_for = h.type, h.keys, h.rows, h.wait_for

    def resize(self, width, height):
        self.h.resize(width, height)

    def pause(self):
        time.sleep(0.03)


def test_resize(h):
    """resize_screen.py's session, the screen read from the pane or from xterm.js."""
    h.start()
    resize_screen.run(ResizeHost(h), runner.sentence_for, ["C-c"])
    runner.press_until_ended(lambda: os.path.exists(h.path("status")), lambda: h.type("x"),
                             lambda: time.sleep(0.02))
    h.expect_end(130)


def test_kept_cells(h):
    """kept_cells.py's edits, their rows read from the host's pane."""
    h.before = kept_cells.BEFORE
    h.start()
    if not kept_cells.fits(h.width) or h.height < 16:
        raise Skip("the host's terminal is %dx%d" % (h.width, h.height))
    kept_cells.edit_and_check(h.rows, h.width, h.type, h.keys, lambda: time.sleep(0.03), 5)
    h.keys("Esc")
    h.expect_reply("", "after Esc")
    h.type("1995")
    h.keys("Enter")
    h.wait_text(QUESTION)
    h.type("n")
    h.wait_text(FAREWELL)
    h.expect_end(0)


def slow_link(delay):
    def test(h):
        """Behind a relay that holds every byte that long each way; the reply and Enter
        typed ahead as the program starts. With 300 ms, after four lines of the shell's, the
        start's answers come within its wait, and the dialogue starts where the cursor
        stood: the four lines kept, the banner's blank row on row 5. With 1,500 ms, on row
        1 of a cleared screen (where a cursor report reads like F3), they come after it, at
        the question: answers, dropped, never typed nor taken as a key there, nor left for
        the shell. Once they have reached the program: the reply and its date shown, the
        question still waiting; "n", the farewell."""
        h.delay = delay

        def type_ahead():
            h.wait_for(lambda: os.path.exists(h.path("relay.log")), "the relay")
            h.type("1995")
            h.keys("Enter")
        h.on_go = type_ahead
        h.start()
        seconds = 10 + 4 * delay
        h.wait_text(QUESTION, seconds)
        rows = [r.rstrip() for r in h.rows()]
        if delay < 1:
            check(rows[:6] == SHELL_LINES + ["", BANNER],
                  "the start not where the cursor stood:\n" + h.screen())
        # the last answer: the second cursor report
        h.wait_for(lambda: re.search(rb"\x1b\[\d+;\d+R.*\x1b\[\d+;\d+R", h.relay_log(), re.S),
                   "the answers at the program", seconds)
        rows = [r.rstrip() for r in h.rows()]
        replies = [r for r in rows if r.startswith(PROMPT.rstrip())]
        if (replies != [PROMPT + "1995"] or sentence_for(h.program, "1995") not in rows
                or not [r for r in rows if r][-1].startswith(QUESTION)
                or os.path.exists(h.path("status"))):
            h.fault("late answer", "the reply %r, the date for 1995, the question:\n%s"
                    % (replies, h.screen()))
        h.type("n")
        h.wait_text(FAREWELL, seconds)
        h.expect_end(0)
    return test


def test_pc_keys(h):
    """With tmux's extended-keys on, which passes the program's modifyOtherKeys on (tmux
    3.3a sends the keys as CSI code ; mods u): 19, Ctrl-Enter (nothing: the reply stays
    open), Ctrl-Tab (nothing), 5, Ctrl-Backspace (the house) -> "195\u2302"; Ctrl-2 beeps
    (tmux's bell flag of the detached session's window); Esc erases; 1995, the date.
    Not here: Esc and a digit within 10 ms, which tmux sends as ESC and the digit, the
    same bytes as its Alt with the digit; and Ctrl-Pause, which tmux has no name for."""
    h.extended_keys = True
    h.start()
    h.expect_start()
    h.type("19")
    h.t.keys("C-Enter")
    h.t.keys("C-Tab")
    h.type("5")
    h.t.keys("C-BSpace")
    h.expect_reply("195\u2302", "after 19, Ctrl-Enter, Ctrl-Tab, 5, Ctrl-Backspace")
    check(not any(QUESTION in r for r in h.rows()), "Ctrl-Enter accepted the reply")
    check(h.t.value("window_bell_flag") == "0", "a bell before Ctrl-2")
    h.t.keys("C-2")
    h.wait_for(lambda: h.t.value("window_bell_flag") == "1", "the beep of Ctrl-2")
    h.keys("Esc")
    h.expect_reply("", "after Esc")
    h.type("1995")
    h.keys("Enter")
    h.wait_text(sentence_for(h.program, "1995"))
    h.wait_text(QUESTION)
    h.type("n")
    h.wait_text(FAREWELL)
    h.expect_end(0)


def test_start_last_row(h):
    """The start on the host's last row (CUP to row 99, which the host takes as its last):
    the prompt without a stall, the last row left free as the dialogue goes on, 1995's
    date, the farewell and the end as found."""
    h.before = "\\033[99;1H"
    h.start()
    runner.expect_start(None, h.start_time, h.known, h.name, h.screen())
    h.type("1995")
    h.keys("Enter")
    h.wait_text(sentence_for(h.program, "1995"))
    h.wait_text(QUESTION)
    check(h.rows()[-1].strip() == "", "the last row not free:\n" + h.screen())
    h.type("n")
    h.wait_text(FAREWELL)
    h.expect_end(0)


TESTS = {"pc_keys": test_pc_keys, "start_last_row": test_start_last_row, "session": test_session, "break": test_break, "sigterm": test_sigterm,
         "resize": test_resize, "slow_link_300": slow_link(0.3),
         "slow_link_1500": slow_link(1.5), "kept_cells": test_kept_cells}


def main():
    program, host, name = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    missing = runner.missing_tool((HOST_BINARY[host],)
                                  + (("mosh-server",) if host == "mosh" else ())
                                  + (("tmux",) if host != "xtermjs" else ()))
    if host == "xtermjs" and not missing:
        missing = xtermjs.missing()
    if missing:
        print("skipped: " + missing)
        return SKIP

    def test(work, ends):
        ends.callback(end_leftovers, work)
        t = xtermjs.XtermJs(work) if host == "xtermjs" else Tmux(work)
        ends.callback(t.stop)
        if host in ("ssh", "mosh"):
            ends.callback(Ssh(work).stop)
        ends.callback(runner.end_program, work)
        h = Host(program, host, t, work)
        TESTS[name](h)
        return h.known
    return runner.run("easter-host-", test)


if __name__ == "__main__":
    sys.exit(main())
