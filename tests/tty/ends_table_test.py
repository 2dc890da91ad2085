#!/usr/bin/env python3
"""Every end in every state, on a pseudo terminal whose script answers the start's questions
as kitty or as xterm would: the farewell, the error, the break, the fatal signals, a hang-up
with no SIGHUP for the program, and a stop by SIGTSTP, SIGTTIN or SIGTTOU from outside with
its continue, or a SIGCONT alone; at the start, in the reply, in insert mode, at the question,
at the key prompt, and stopped. Each time the terminal's settings and its modes (as the
program's bytes leave them) must be as found, kitty's pushes of its keyboard flags matched
by as many pops, and the exit status the documented one.

The program runs as a job-control shell runs a foreground job (foreground.py), so that its
stops are real.

    ends_table_test.py PROGRAM STATE TERMINAL

Exit 0: passed; 1: failed.
"""
import os
import re
import select
import shutil
import signal
import stat
import sys
import tempfile
import termios
import time

from harness import Pty, check, process_state, run_tests
from modes_test import KITTY, QUESTIONS, REPORT, XTERM_MODIFY_OTHER_KEYS

LAUNCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "foreground.py")
PROMPT = b"What year do you want? "
QUESTION = b"Do you wish to try another year? "
KEY_PROMPT = b"Hit any key to return to system"
REPORT_REQUEST = b"\x1b[6n"

# What the two terminals had before the program, as their answers tell it: autowrap off,
# the cursor visible as a steady underline, Alt sending ESC, the cursor keys and the keypad
# in their normal modes, the whole screen scrolling; kitty's flags 0 (none pushed), xterm's
# modifyOtherKeys 1.
FOUND = {"autowrap": "l", "visible": "h", "meta": "h", "cursor_keys": "l", "keypad": ">",
         "shape": "4", "region": "whole"}
TERMINALS = {
    "kitty": (KITTY, b"\x1b[>1u", b"\x1b[<u", dict(FOUND, kitty_flags=0)),
    "xterm": (XTERM_MODIFY_OTHER_KEYS, b"\x1b[>4;2m", b"\x1b[>4;1m",
              dict(FOUND, modify_other_keys="1")),
}

SEQUENCE = re.compile(rb"\x1b\[\?([\d;]+)([hl])|\x1b([=>])|\x1b\[(\d*) q|\x1b\[([\d;]*)r"
                      rb"|\x1b\[>(\d+)u|\x1b\[<(\d*)u|\x1b\[>4(?:;(\d+))?m")
DEC_MODES = {"7": "autowrap", "25": "visible", "1036": "meta", "1": "cursor_keys"}


def modes_left(found, data):
    """The modes as the bytes `data`, sent to a terminal with the modes `found`, leave them."""
    modes = dict(found)
    for m in SEQUENCE.finditer(data):
        if m.group(1):
            for number in m.group(1).decode().split(";"):
                if number in DEC_MODES:
                    modes[DEC_MODES[number]] = m.group(2).decode()
        elif m.group(3):
            modes["keypad"] = m.group(3).decode()
        elif m.group(4) is not None:
            modes["shape"] = m.group(4).decode() or "0"
        elif m.group(5) is not None:
            region = m.group(5).decode()
            modes["region"] = "whole" if region in ("", "1;25") else region
        elif m.group(6) and "kitty_flags" in modes:
            modes["kitty_flags"] += 1
        elif m.group(7) is not None and "kitty_flags" in modes:
            modes["kitty_flags"] -= int(m.group(7).decode() or "1")
        elif m.group(0).startswith(b"\x1b[>4") and "modify_other_keys" in modes:
            modes["modify_other_keys"] = (m.group(8) or b"").decode()
    return modes


class Session:
    """The program as a foreground job on a pty that answers as `terminal`."""

    def __init__(self, program, work, terminal, ignored=()):
        self.answers, self.push, self.pop, self.found = TERMINALS[terminal]
        self.pidfile = os.path.join(work, "pid")
        wrapper = os.path.join(work, "job.sh")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\nexec python3 "%s" "%s" "%s"\n' % (LAUNCHER, self.pidfile, program))
        os.chmod(wrapper, stat.S_IRWXU)
        self.pty = Pty(wrapper, ignored)
        self.answered = 0  # cursor requests answered
        self.hung_up = False
        self.pid = None

    def read(self, wanted, seconds=3.0, since=0):
        """Output until `wanted` (after the first `since` bytes), answering every cursor
        position request on the way."""
        deadline = time.monotonic() + seconds
        while True:
            self.answer_requests()
            if wanted in self.pty.output[since:]:
                return
            left = deadline - time.monotonic()
            check(left > 0, "no %r within %s s; output ends %r" % (wanted, seconds,
                                                                  self.pty.output[-120:]))
            ready, _, _ = select.select([self.pty.master], [], [], min(left, 0.05))
            if ready:
                self.pty.output += os.read(self.pty.master, 4096)

    def answer_requests(self):
        while self.pty.output.count(REPORT_REQUEST) > self.answered:
            self.answered += 1
            if self.answered > 2:  # the start's two are answered by answer()
                self.pty.type(REPORT)

    def drain(self, seconds=0.2):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.pty.master], [], [], 0.02)
            if ready:
                try:
                    data = os.read(self.pty.master, 4096)
                except OSError:
                    return
                self.pty.output += data
                self.answer_requests()

    def wait_questions(self):
        """Up to the start's questions, unanswered."""
        self.pty.read_until(QUESTIONS, 3)
        deadline = time.monotonic() + 3
        while not (os.path.exists(self.pidfile) and os.path.getsize(self.pidfile) > 0):
            check(time.monotonic() < deadline, "no pid")
            time.sleep(0.01)
        with open(self.pidfile) as f:
            self.pid = int(f.read())
        self.answered = 2

    def answer(self):
        """The start's questions answered, in their one round; on to the prompt."""
        self.pty.type(REPORT + self.answers.answers + REPORT)
        self.read(PROMPT)

    def modes(self):
        return modes_left(self.found, self.pty.output)

    def counts(self):
        return self.pty.output.count(self.push), self.pty.output.count(self.pop)

    def problems(self, what, running):
        """What differs from the terminal as found (or, `running`, from it as the program
        holds it)."""
        found = []
        if self.hung_up:
            return found  # the terminal is gone: nothing is read from it after the hang-up
        pushes, pops = self.counts()
        if pushes - pops != (1 if running and pushes > 0 else 0):
            found.append("%s: %d pushes and %d pops" % (what, pushes, pops))
        modes = self.modes()
        if not running and modes != self.found:
            found.append("%s: modes %s, found %s" % (what, modes, self.found))
        settings = termios.tcgetattr(self.pty.slave)
        if (settings == self.pty.settings) == running:
            found.append("%s: the terminal's settings %s" % (what, "as found" if running
                                                              else "not as found"))
        return found

    def signal(self, sig):
        os.kill(self.pid, sig)

    def resume(self):
        """SIGCONT after a stop: until the program has asked for the cursor again, been
        answered and shown its line again."""
        asked = self.pty.output.count(REPORT_REQUEST)
        self.signal(signal.SIGCONT)
        deadline = time.monotonic() + 3
        while self.pty.output.count(REPORT_REQUEST) == asked:
            check(time.monotonic() < deadline, "the cursor not asked after the continue")
            self.drain(0.02)
        self.drain(0.2)

    def wait_state(self, letter, what):
        deadline = time.monotonic() + 3
        while process_state(self.pid) != letter:
            check(time.monotonic() < deadline, "%s: the program's state %s"
                  % (what, process_state(self.pid)))
            time.sleep(0.01)

    def hang_up(self):
        os.close(self.pty.master)
        self.pty.master = os.open("/dev/null", os.O_RDONLY)  # for close()
        self.hung_up = True

    def status(self):
        return self.pty.process.wait(timeout=5)

    def close(self):
        self.pty.close()


# --- The states: the keys that lead to each, and what it leaves written --------------------

def reply(s):
    mark = len(s.pty.output)
    s.pty.type(b"19")
    s.read(b"19", since=mark)


def insert_mode(s):
    reply(s)
    mark = len(s.pty.output)
    s.pty.type(b"\x1b[2~")
    deadline = time.monotonic() + 2
    while b"\x1b[2 q" not in s.pty.output[mark:]:  # the block: insert mode's cursor
        check(time.monotonic() < deadline, "no insert mode: %r" % s.pty.output[mark:])
        s.drain(0.05)


def question(s):
    s.pty.type(b"1981\r")
    s.read(QUESTION)


def key_prompt(s):
    s.pty.type(b"1E39\r")
    s.read(KEY_PROMPT)
    time.sleep(0.2)  # past the pause in which keys are discarded


def stopped(s):
    reply(s)
    s.signal(signal.SIGTSTP)
    s.wait_state("T", "SIGTSTP")
    s.drain(0.1)


STATES = {"start": None, "reply": reply, "insert_mode": insert_mode, "question": question,
          "key_prompt": key_prompt, "stopped": stopped}

# --- The ends: what brings each about in a state, and the status it must give ---------------

FATAL = [signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1]
ERASE = b"\x7f\x7f"  # Backspace twice: the reply's "19" gone, where it was typed


def end_by_keys(keys, wanted, status):
    def end(s, state):
        if state == "stopped":
            s.resume()
        elif state == "start":
            s.answer()
        s.pty.type(keys)
        if wanted:
            s.read(wanted)
            time.sleep(0.2)  # past the key prompt's pause
            s.pty.type(b"x")  # the key that ends its wait
        return status
    return end


def end_by_signal(sig):
    def end(s, state):
        s.signal(sig)
        if state == "stopped":
            s.signal(signal.SIGCONT)
        return 128 + sig
    return end


def end_by_hang_up(s, state):
    s.hang_up()
    if state == "stopped":
        s.signal(signal.SIGCONT)  # as the kernel continues a group orphaned with a stop in it
    return 128 + signal.SIGHUP


def stop_and_continue(sig):
    """A stop from outside: the terminal handed back while stopped; the continue takes it
    again, and the dialogue goes on to its end."""
    def end(s, state):
        if state != "stopped":
            s.signal(sig)
            s.wait_state("T", "stopped by signal %d" % sig)
            s.drain(0.1)
        found = s.problems("stopped", running=False)
        check(not found, "; ".join(found))
        if state == "start":
            # Stopped while the start waited for the answers: they come once it is
            # continued, and are asked again.
            s.signal(signal.SIGCONT)
            s.wait_state("S", "continued")
            s.answer()
        else:
            s.resume()
        found = s.problems("continued", running=True)
        check(not found, "; ".join(found))
        return finish_dialogue(s, state)
    return end


def continue_alone(s, state):
    """SIGCONT three times with no stop: the terminal stays as the program holds it, nothing
    is taken again and the cursor is not asked again."""
    for _ in range(3):
        s.signal(signal.SIGCONT)
        s.drain(0.1)
    if state == "start":
        s.answer()
    s.drain(0.2)
    found = s.problems("after SIGCONT", running=True)
    check(not found, "; ".join(found))
    check(s.pty.output.count(REPORT_REQUEST) == 2,  # the start's round asks it twice
          "the cursor asked again after SIGCONT")
    return finish_dialogue(s, state)


def finish_dialogue(s, state):
    """From the state on to the orderly end, or the key prompt's."""
    if state == "key_prompt":
        s.pty.type(b"x")
        return 6
    if state != "question":
        s.pty.type(ERASE + b"1981\r")
        s.read(QUESTION)
    s.pty.type(b"n")
    s.read(b"Peace ...")
    return 0


def ends_of(state):
    ends = {"signal %d" % sig: end_by_signal(sig) for sig in FATAL}
    ends["hang-up"] = end_by_hang_up
    if state == "stopped":
        ends["continue"] = stop_and_continue(signal.SIGTSTP)
    else:
        ends["SIGCONT alone"] = continue_alone
    if state != "stopped":
        for sig in (signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU):
            ends["stop by signal %d" % sig] = stop_and_continue(sig)
    if state in ("start", "reply", "insert_mode", "stopped"):
        ends["error"] = end_by_keys(ERASE + b"1E39\r", KEY_PROMPT, 6)
        ends["break"] = end_by_keys(b"\x03", KEY_PROMPT, 130)
    if state == "question":
        ends["farewell"] = end_by_keys(b"n", b"Peace ...", 0)
    if state == "key_prompt":
        ends["key"] = end_by_keys(b"x", None, 6)
    return ends


def case_problems(program, state, terminal, end):
    """What goes wrong in one case: the state reached, then the end."""
    work = tempfile.mkdtemp(prefix="easter-ends-")
    s = Session(program, work, terminal, ignored=(signal.SIGHUP,) if end is end_by_hang_up
                else ())
    try:
        s.wait_questions()
        if state != "start":
            s.answer()
            STATES[state](s)
        want = end(s, state)
        status = s.status()
        s.drain(0.2)
        found = [] if status == want else ["exit status %s, expected %d" % (status, want)]
        return found + s.problems("the end", running=False)
    except Exception as failure:  # a failure of one case is reported with the others
        return ["%s: %s" % (type(failure).__name__, failure)]
    finally:
        s.close()
        shutil.rmtree(work, ignore_errors=True)


def state_test(state, terminal):
    def test(program):
        failures = []
        for end_name, end in ends_of(state).items():
            found = case_problems(program, state, terminal, end)
            print("%s, %s: %s" % (state, end_name, "; ".join(found) if found else "as found"))
            failures += ["%s: %s" % (end_name, f) for f in found]
        check(not failures, "\n".join(failures))
    return test


if __name__ == "__main__":
    name = sys.argv[2]
    state, terminal = name.rsplit(".", 1)
    sys.exit(run_tests({name: state_test(state, terminal)}, tmux=False))
