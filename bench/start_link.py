"""The start over a slow link, for bench/run: the milliseconds from a program's start until
its prompt reaches the terminal, behind tests/hosts/relay.py (every byte held DELAY each
way), on a pseudo terminal that answers the start's questions at once as xterm 379 does.
easter asks in one round trip; libedit asks nothing, so it shows its prompt a link's one
way after its start, and easter can at best be one round trip (two links) behind it."""
import fcntl
import os
import pty
import re
import select
import statistics
import struct
import subprocess
import sys
import termios
import time

RELAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "hosts",
                     "relay.py")
PROMPT = b"What year do you want? "
QUESTION = re.compile(rb"\x1b\[6n|\x1b\[5n|\x1b\[\?(\d+)\$p|\x1bP\$q q\x1b\\|\x1bP\$qr\x1b\\|\x1b\[>q"
                      rb"|\x1b\[c|\x1b\[\?4m")


def xterm_answer(question):
    """xterm 379's answer to one question (none to kitty's CSI ? u); DSR 5 too, which the
    start asked before it asked in one round."""
    if question == b"\x1b[6n":
        return b"\x1b[1;1R"
    if question == b"\x1b[5n":
        return b"\x1b[0n"
    if question.startswith(b"\x1b[?") and question.endswith(b"$p"):
        return b"\x1b[?%s;2$y" % question[3:-2]
    return {b"\x1bP$q q\x1b\\": b"\x1bP1$r2 q\x1b\\", b"\x1bP$qr\x1b\\": b"\x1bP1$r1;25r\x1b\\",
            b"\x1b[>q": b"\x1bP>|XTerm(379)\x1b\\", b"\x1b[c": b"\x1b[?64;1;2;6;9;15;22c",
            b"\x1b[?4m": b"\x1b[>4;0m"}.get(question, b"")


def to_prompt(argv, delay, seconds=10.0):
    """Milliseconds from the start of `argv` behind the relay until its prompt arrives;
    the program is then ended."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

    def controlling():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    started = time.monotonic()
    process = subprocess.Popen([sys.executable, RELAY, str(delay)] + argv, stdin=slave,
                               stdout=slave, stderr=slave, preexec_fn=controlling,
                               env=dict(os.environ, TERM="xterm", LANG="C.UTF-8"))
    os.close(slave)
    seen, answered, took = b"", 0, None
    try:
        while time.monotonic() - started < seconds:
            if select.select([master], [], [], 0.01)[0]:
                try:
                    seen += os.read(master, 4096)
                except OSError:
                    break
            questions = list(QUESTION.finditer(seen))
            for m in questions[answered:]:
                os.write(master, xterm_answer(m.group(0)))
            answered = len(questions)
            if PROMPT in seen:
                took = (time.monotonic() - started) * 1000
                break
    finally:
        process.kill()
        process.wait()
        os.close(master)
    return took


def figures(editors, delays, rounds):
    """The median of `rounds` starts of each editor at each delay (ms)."""
    got = {}
    for delay in delays:
        for label, argv in editors:
            times = [to_prompt(argv, delay) for _ in range(rounds)]
            times = [t for t in times if t is not None]
            got[(label, delay)] = statistics.median(times) if times else None
    return got
