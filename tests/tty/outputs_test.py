#!/usr/bin/env python3
"""Standard output on a terminal that is not the controlling one: a redirected output, as a
file is (the controlling terminal one pseudo terminal, standard output another); a
terminal that hangs up with standard input elsewhere, and one that takes no more output.

    outputs_test.py PROGRAM TEST_NAME

Exit 0: passed; 1: failed.
"""
import fcntl
import os
import select
import signal
import struct
import subprocess
import sys
import termios
import time
import tty

from harness import HEIGHT, WIDTH, Pty, check, redirected_transcript, run_tests

READY = b"\x1b[1;1R\x1b[1;1R"  # the start's two cursor reports


def new_pty():
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", HEIGHT, WIDTH, 0, 0))
    return master, slave


def read_all(fd, into, seconds):
    """What fd gives within `seconds`, or until it has nothing more after the program ended."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if not ready:
            continue
        try:
            data = os.read(fd, 4096)
        except OSError:
            return
        if not data:
            return
        into.append(data)


def second_terminal(program, replies_on_console):
    """The program with the controlling terminal A and standard output on B. With
    `replies_on_console`, standard input is A and the replies are typed there (its cursor
    report answered); else standard input is a pipe holding them. What A and B received,
    the exit status and the time the run took."""
    a_master, a_slave = new_pty()
    b_master, b_slave = new_pty()
    tty.setraw(b_slave)  # B passes the bytes as they are written: CR LF stays CR LF
    replies = b"1995\rn"

    def controlling_terminal():
        os.setsid()
        fcntl.ioctl(a_slave, termios.TIOCSCTTY, 0)

    started = time.monotonic()
    process = subprocess.Popen(
        [program], stdin=a_slave if replies_on_console else subprocess.PIPE, stdout=b_slave,
        stderr=a_slave, preexec_fn=controlling_terminal,
        env={"PATH": os.environ.get("PATH", ""), "TERM": "xterm", "LANG": "C.UTF-8"})
    a_got, b_got = [], []
    try:
        if replies_on_console:
            data = b""
            deadline = time.monotonic() + 3
            while data.count(b"\x1b[6n") < 2:
                check(time.monotonic() < deadline, "no questions on the console: %r" % data)
                if select.select([a_master], [], [], 0.05)[0]:
                    data += os.read(a_master, 4096)
            a_got.append(data)
            os.write(a_master, READY)
            time.sleep(0.2)
            for key in (b"1995\r", b"n"):
                os.write(a_master, key)
                time.sleep(0.2)
        else:
            process.stdin.write(replies)
            process.stdin.close()
        status = process.wait(timeout=5)
        took = time.monotonic() - started
        read_all(a_master, a_got, 0.3)
        read_all(b_master, b_got, 0.3)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        for fd in (a_master, a_slave, b_master, b_slave):
            os.close(fd)
    return b"".join(a_got), b"".join(b_got), status, took


def expect_transcript(program, b, status):
    expected = redirected_transcript(program, b"1995\rn")
    check(status == 0, "exit status %s" % status)
    check(b == expected, "the second terminal got %r, expected the transcript %r"
          % (b[:300], expected[:300]))


def test_second_terminal_output(program):
    """printf '1995\\rn' | easter > /dev/pts/B: B gets the CR LF transcript byte for byte,
    with no question asked of it and no wait for an answer; the controlling terminal gets
    nothing."""
    a, b, status, took = second_terminal(program, replies_on_console=False)
    expect_transcript(program, b, status)
    check(a == b"", "the controlling terminal got %r" % a[:200])
    check(took < 0.8, "the run took %.2f s: it waited for an answer" % took)


def test_second_terminal_output_keys_on_the_console(program):
    """easter > /dev/pts/B typed on the controlling terminal A: A is the console, with the
    questions and the reply's echo; B gets the transcript only."""
    a, b, status, _ = second_terminal(program, replies_on_console=True)
    expect_transcript(program, b, status)
    check(b"1995" in a, "the reply not echoed on the console: %r" % a[-200:])


def test_hang_up_of_the_output_terminal(program):
    """cat | easter on a terminal that hangs up with no SIGHUP for the program (it ignores
    it): standard input still open, the hang-up is seen when the output fails, and the
    program ends as SIGHUP would."""
    master, slave = new_pty()

    def controlling_terminal():
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        signal.signal(signal.SIGHUP, signal.SIG_IGN)

    process = subprocess.Popen(
        [program], stdin=subprocess.PIPE, stdout=slave, stderr=slave,
        preexec_fn=controlling_terminal,
        env={"PATH": os.environ.get("PATH", ""), "TERM": "xterm", "LANG": "C.UTF-8"})
    try:
        data = b""
        deadline = time.monotonic() + 3
        while b"\x1b[6n" not in data:
            check(time.monotonic() < deadline, "no cursor request: %r" % data)
            if select.select([master], [], [], 0.05)[0]:
                data += os.read(master, 4096)
        os.write(master, READY)
        while b"What year do you want? " not in data:
            check(time.monotonic() < deadline, "no prompt: %r" % data[-200:])
            if select.select([master], [], [], 0.05)[0]:
                data += os.read(master, 4096)
        os.close(master)
        master = -1
        time.sleep(0.2)
        process.stdin.write(b"1981\r")
        process.stdin.flush()
        try:
            status = process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            status = "none: still running 5 s after the hang-up"
        check(status == -signal.SIGHUP, "exit status %s, expected SIGHUP's" % status)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        for fd in (master, slave):
            if fd >= 0:
                os.close(fd)


def test_terminal_that_takes_no_more(program):
    """Standard output on the terminal, its description made non-blocking by another
    process and its buffer full (nobody reads it): the writes that fail lose output, and the
    orderly end is the write fault, 25."""
    pty = Pty(program)
    try:
        pty.at_prompt()
        flags = fcntl.fcntl(pty.slave, fcntl.F_GETFL)
        fcntl.fcntl(pty.slave, fcntl.F_SETFL, flags | os.O_NONBLOCK)  # the shared description
        for _ in range(400):
            os.write(pty.master, b"1981\ry")
            time.sleep(0.002)
        time.sleep(0.5)
        fcntl.fcntl(pty.slave, fcntl.F_SETFL, flags)
        os.write(pty.master, b"1981\rn")
        read_all(pty.master, [], 1.0)
        status = pty.process.wait(timeout=5)
        check(status == 25, "exit status %s, expected 25" % status)
    finally:
        pty.close()


TESTS = {name[5:]: f for name, f in list(globals().items()) if name.startswith("test_")}

if __name__ == "__main__":
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    sys.exit(run_tests(TESTS, tmux=False))
