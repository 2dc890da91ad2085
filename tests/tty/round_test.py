#!/usr/bin/env python3
"""The start's one round of questions on a slow link: the program behind relay.py, which
holds every byte DELAY seconds each way, on a pseudo terminal whose script answers as a
measured kind of terminal does (terminal.md, sections 9 to 15): xterm, kitty, qterminal
(which prints DECRQM's letter and DECRQSS), pterm (which prints DECRQSS), dvtm (whose cursor
report counts from 0, and which inherits TMUX) and tmux.

    round_test.py PROGRAM TEST_NAME

one_round_KIND_MS: the prompt after one round trip, not two: exactly the round's two cursor
position requests before it, and the prompt at the terminal within two round trips of the
round's arrival there (within the start's wait, where the link is slower than that wait);
what the terminal printed of the questions wiped; the year's date and the farewell.
split_at_start, late_while_typing, resize_at_question: answers cut after their ESC (the ESC
alone, the rest 400 ms later), within the start's wait, late amid a reply typed, and late for
the cursor reports a resize asks at the question: answers, never keys, bells or text. resizes_in_dvtm:
each resize shown again without waiting out the deadline for a DSR 5 dvtm never answers. escape_during_the_wait:
an Esc typed while the start waits, the year after it: the Esc erases nothing typed after
it, and swallows no key.

Exit 0: passed; 1: failed.
"""
import fcntl
import os
import re
import shutil
import stat
import struct
import sys
import tempfile
import termios
import time

from harness import HEIGHT, WIDTH, Pty, check, run_tests

RELAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "hosts", "relay.py")
PROMPT = b"What year do you want? "
QUESTION = b"Do you wish to try another year? "
REQUEST = b"\x1b[6n"
SPLIT_GAP = 0.4
START = (5, 1)  # where the terminal's cursor stands when the program starts

# Each kind: its variables, and what it does with each question: the answer's bytes, or the
# number of cells it prints of it.
KINDS = {
    "xterm": ({"TERM": "xterm"},
              {7: b"\x1b[?7;1$y", 25: b"\x1b[?25;1$y", 1036: b"\x1b[?1036;2$y",
               1: b"\x1b[?1;2$y", "style": b"\x1bP1$r2 q\x1b\\", "region": b"\x1bP1$r1;25r\x1b\\",
               "version": b"\x1bP>|XTerm(379)\x1b\\", "da1": b"\x1b[?64;1;2;6;9;15;18;21;22c",
               "modkeys": b"\x1b[>4;0m"}),
    "kitty": ({"TERM": "xterm-kitty"},
              {7: b"\x1b[?7;1$y", 25: b"\x1b[?25;1$y", 1036: b"\x1b[?1036;0$y",
               1: b"\x1b[?1;2$y", "style": b"\x1bP1$r1 q\x1b\\",
               "version": b"\x1bP>|kitty(0.26.5)\x1b\\", "flags": b"\x1b[?0u"}),
    "qterminal": ({"TERM": "xterm-256color"},
                  {7: 1, 25: 1, 1036: 1, 1: 1, "style": 4, "region": 3, "da1": b"\x1b[?1;2c"}),
    "pterm": ({"TERM": "xterm"}, {"style": 4, "region": 3, "da1": b"\x1b[?6c"}),
    "dvtm": ({"TERM": "dvtm-256color", "TMUX": "/tmp/outer,1,0"}, {"zero_based": True}),
    "tmux": ({"TERM": "tmux-256color", "TMUX": "/tmp/outer,1,0"}, {}),
}
QUESTIONS = re.compile(rb"\x1b\[6n|\x1b\[\?(\d+)\$p|(\x1bP\$q q\x1b\\)|(\x1bP\$qr\x1b\\)|(\x1b\[>q)"
                       rb"|(\x1b\[c)|(\x1b\[\?u)|(\x1b\[\?4m)")
NAMES = (None, "style", "region", "version", "da1", "flags", "modkeys")


def answers(kind, round_bytes, where):
    """The kind's answers to a round, in order, and where its cursor ends."""
    table = KINDS[kind][1]
    row, column = where
    out = b""
    for m in QUESTIONS.finditer(round_bytes):
        if m.group(0) == REQUEST:
            base = 0 if table.get("zero_based") else 1
            out += b"\x1b[%d;%dR" % (row - 1 + base, column - 1 + base)
            continue
        key = int(m.group(1)) if m.group(1) else NAMES[m.lastindex - 1]
        answer = table.get(key)
        if isinstance(answer, int):
            column += answer  # printed
        elif answer:
            out += answer
    return out, (row, column)


class Scripted:
    """The program behind the relay, on a pty that answers each round of questions as the
    kind does, `late` seconds after it has come whole, cut after its first ESC where
    `split`."""

    def __init__(self, program, work, delay, kind, late=0.0, split=False):
        wrapper = os.path.join(work, "relayed.sh")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\nexec python3 "%s" %s "%s"\n' % (RELAY, delay, program))
        os.chmod(wrapper, stat.S_IRWXU)
        self.kind, self.late, self.split, self.delay = kind, late, split, delay
        self.pty = Pty(wrapper, env=KINDS[kind][0])
        self.rounds = []  # (when it came whole, its answers sent)
        self.where = START
        self.pending = []  # (when, bytes)
        self.printed = 0

    def pump(self, seconds):
        """Reads the output, answers the rounds come whole, sends what is due."""
        end = time.monotonic() + seconds
        while True:
            now = time.monotonic()
            while self.pending and self.pending[0][0] <= now:
                self.pty.type(self.pending.pop(0)[1])
            requests = [m.start() for m in re.finditer(re.escape(REQUEST), self.pty.output)]
            while len(requests) >= 2 * (len(self.rounds) + 1):
                first, last = requests[2 * len(self.rounds)], requests[2 * len(self.rounds) + 1]
                out, after = answers(self.kind, self.pty.output[first:last + len(REQUEST)],
                                     self.where)
                if not self.rounds:
                    self.printed = after[1] - self.where[1]
                self.rounds.append(now)
                when = now + self.late
                if self.split and out.startswith(b"\x1b"):
                    self.pending += [(when, out[:1]), (when + SPLIT_GAP, out[1:])]
                else:
                    self.pending.append((when, out))
                self.pending.sort()
            if now >= end:
                return
            wait = min(end - now, 0.02)
            if select_ready(self.pty.master, wait):
                try:
                    self.pty.output += os.read(self.pty.master, 4096)
                except OSError:
                    return

    def wait_for(self, wanted, seconds, since=0):
        deadline = time.monotonic() + seconds
        while wanted not in self.pty.output[since:]:
            check(time.monotonic() < deadline, "no %r within %s s; output ends %r"
                  % (wanted, seconds, self.pty.output[-200:]))
            self.pump(0.02)
        return time.monotonic()

    def settle(self):
        """Until every answer sent has crossed the link (a round trip past the last)."""
        while self.pending:
            self.pump(0.05)
        self.pump(2 * self.delay + 0.3)

    def resize(self, width, height):
        fcntl.ioctl(self.pty.slave, termios.TIOCSWINSZ, struct.pack("HHHH", height, width, 0, 0))


def select_ready(fd, seconds):
    import select
    return bool(select.select([fd], [], [], seconds)[0])


def expect_year_and_farewell(s, since, keys=b"1995\r"):
    """1995 typed (the rest of it, `keys`): its date, no bell and no refusal after `since`;
    n, the farewell."""
    s.pty.type(keys)
    s.wait_for(QUESTION, 10, since)
    shown = s.pty.output[since:]
    check(b"April  16, 1995." in shown, "not the date for 1995: %r" % shown[-300:])
    check(b"\a" not in shown and b"out of range" not in shown, "a bell or a refusal: %r"
          % shown[-300:])
    s.pty.type(b"n")
    s.wait_for(b"Peace ...", 10, since)
    check(s.pty.finish(seconds=10) == 0, "exit status")


def with_scripted(test):
    def run(program):
        work = tempfile.mkdtemp(prefix="easter-round-")
        try:
            return test(program, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return run


def one_round(kind, delay):
    @with_scripted
    def test(program, work):
        s = Scripted(program, work, delay, kind)
        try:
            prompt_at = s.wait_for(PROMPT, 10)
            before = s.pty.output[:s.pty.output.find(PROMPT)]
            check(before.count(REQUEST) == 2, "%d cursor requests before the prompt, not one "
                  "round's two: %r" % (before.count(REQUEST), before))
            took = prompt_at - s.rounds[0]
            # One round trip is 2 delays; a second one would make it 4. Slower than the
            # start's wait (1 s), the prompt comes once the wait is over, one link later.
            bound = 4 * delay if 2 * delay < 1 else 2 * delay
            check(took < bound, "the prompt %.2f s after the round reached the terminal, a "
                  "link of %.1f s each way" % (took, delay))
            if s.printed and 2 * delay < 1:
                after = before[before.rfind(REQUEST) + len(REQUEST):]
                wipe = re.match(rb"\x1b\[%d(;1)?H( *)" % START[0], after)
                check(wipe and len(wipe.group(2)) == s.printed, "the %d cells printed not "
                      "wiped: %r" % (s.printed, after[:40]))
            s.settle()
            expect_year_and_farewell(s, len(s.pty.output))
            end = s.pty.output[s.pty.output.rfind(b"Peace ..."):]
            if kind in ("xterm", "kitty") and 2 * delay < 1:
                style = b"\x1b[2 q" if kind == "xterm" else b"\x1b[0 q"
                check(style in end, "the end's cursor style not %r: %r" % (style, end))
        finally:
            s.pty.close()
    return test


@with_scripted
def test_split_at_start(program, work):
    """xterm's answers cut after their ESC, the rest 400 ms later, within the start's wait
    (a link of 100 ms): answers still, none of them a key, and the end puts back the style
    they told."""
    s = Scripted(program, work, 0.1, "xterm", split=True)
    try:
        s.wait_for(PROMPT, 10)
        s.settle()
        expect_year_and_farewell(s, len(s.pty.output) - len(PROMPT))
        end = s.pty.output[s.pty.output.rfind(b"Peace ..."):]
        check(b"\x1b[2 q" in end, "the style answered not put back: %r" % end)
    finally:
        s.pty.close()


@with_scripted
def test_late_while_typing(program, work):
    """On a link of 1.5 s the answers come after the start's wait, cut after their ESC,
    amid a reply being typed: 19 before them, 95 after them."""
    s = Scripted(program, work, 1.5, "xterm", split=True)
    try:
        s.wait_for(PROMPT, 10)
        since = len(s.pty.output) - len(PROMPT)
        s.pty.type(b"19")
        s.settle()
        expect_year_and_farewell(s, since, b"95\r")
    finally:
        s.pty.close()


@with_scripted
def test_resize_at_question(program, work):
    """A resize at the question, its cursor reports, row 1 at column 2 (Shift-F3's bytes),
    answered 1.5 s late on a link of 300 ms, after the program's wait, cut after their ESC:
    no key that ends the program; y then starts another turn."""
    s = Scripted(program, work, 0.3, "xterm")
    try:
        s.wait_for(PROMPT, 10)
        s.settle()
        s.pty.type(b"1995\r")
        s.wait_for(QUESTION, 10)
        s.late, s.split = 1.5, True
        s.where = (1, 2)
        s.resize(WIDTH - 10, HEIGHT)
        s.pump(0.2)
        s.settle()
        check(len(s.rounds) == 2, "the resize's round not asked: %d rounds" % len(s.rounds))
        check(s.pty.process.poll() is None, "the late reports ended the program")
        mark = len(s.pty.output)
        s.pty.type(b"y")
        s.wait_for(PROMPT, 10, mark)
        check(b"Peace ..." not in s.pty.output, "the farewell: a late report was a key")
    finally:
        s.pty.close()


@with_scripted
def test_resizes_in_dvtm(program, work):
    """dvtm answers no DSR 5 and counts from 0: three resizes at the question, each shown
    again as soon as its two cursor reports are back, not after the 1 s deadline, and the
    question once each time."""
    s = Scripted(program, work, 0.1, "dvtm")
    try:
        s.wait_for(PROMPT, 10)
        s.settle()
        s.pty.type(b"1995\r")
        s.wait_for(QUESTION, 10)
        for width in (70, 60, 80):
            s.pump(0.1)
            mark, asked = len(s.pty.output), len(s.rounds)
            resized = time.monotonic()
            s.resize(width, HEIGHT)
            shown = s.wait_for(QUESTION.rstrip(), 5, mark)
            # Two links (0.2 s) and the program's own time; the deadline would be 1 s.
            check(shown - resized < 0.9, "the question shown again %.2f s after the resize "
                  "to %d columns" % (shown - resized, width))
            s.pump(0.3)
            check(len(s.rounds) == asked + 1, "the resize's cursor reports not asked")
            again = s.pty.output[mark:].count(QUESTION.rstrip())
            check(again == 1, "the question %d times after the resize: %r"
                  % (again, s.pty.output[mark:]))
        s.pty.type(b"n")
        s.wait_for(b"Peace ...", 10)
        check(s.pty.finish(seconds=10) == 0, "exit status")
    finally:
        s.pty.close()


@with_scripted
def test_escape_during_the_wait(program, work):
    """Answers 0.4 s late: Esc typed 0.1 s into the wait, the year 0.3 s after it: the
    Esc erases the empty line, and swallows not the 1."""
    s = Scripted(program, work, 0.3, "xterm", late=0.4)
    try:
        s.pump(0.01)
        deadline = time.monotonic() + 5
        while not s.rounds:
            check(time.monotonic() < deadline, "no round")
            s.pump(0.01)
        s.pump(0.1)
        s.pty.type(b"\x1b")
        s.pump(0.3)
        s.pty.type(b"1995\r")
        s.wait_for(QUESTION, 10)
        shown = s.pty.output[s.pty.output.find(PROMPT):]
        check(b"April  16, 1995." in shown and b"\a" not in shown,
              "not the date for 1995, or a bell: %r" % shown[-300:])
        s.pty.type(b"n")
        s.wait_for(b"Peace ...", 10)
        check(s.pty.finish(seconds=10) == 0, "exit status")
    finally:
        s.pty.close()


TESTS = {"split_at_start": test_split_at_start, "late_while_typing": test_late_while_typing,
         "resize_at_question": test_resize_at_question, "resizes_in_dvtm": test_resizes_in_dvtm,
         "escape_during_the_wait": test_escape_during_the_wait}
for kind in KINDS:
    for ms in (300, 1500):
        TESTS["one_round_%s_%d" % (kind, ms)] = one_round(kind, ms / 1000)


if __name__ == "__main__":
    sys.exit(run_tests(TESTS, tmux=False))
