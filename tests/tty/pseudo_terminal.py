"""A bare pseudo terminal: the program on one of its own, that answers nothing unless the
test writes the answer."""
import fcntl
import os
import resource
import select
import signal
import struct
import subprocess
import termios
import time

from checks import HEIGHT, WIDTH, check


# The variables by which a terminal or its host tells what it is: none for the pseudo
# terminal, whatever terminal runs the tests.
HOST_VARIABLES = ("TMUX", "STY", "INSIDE_EMACS", "ZUTTY_VERSION", "KONSOLE_VERSION",
                  "ALACRITTY_WINDOW_ID", "ALACRITTY_SOCKET", "KITTY_WINDOW_ID")


class Pty:
    """The program on a new 80x25 pseudo terminal that is its controlling terminal, and that
    answers nothing unless the test writes the answer; `ignored` signals set to SIG_IGN
    before it starts (as nohup does), and no core files. TERM=xterm and a UTF-8 locale,
    unless `env` says otherwise (None: unset); `descriptors`: the limit on open files
    (ulimit -n)."""

    def __init__(self, program, ignored=(), env=None, descriptors=None):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", HEIGHT, WIDTH, 0, 0))
        self.settings = termios.tcgetattr(self.slave)
        self.output = b""
        slave = self.slave

        def controlling_terminal():
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            if descriptors is not None:
                resource.setrlimit(resource.RLIMIT_NOFILE, (descriptors, descriptors))
            for sig in ignored:
                signal.signal(sig, signal.SIG_IGN)

        self.started = time.monotonic()
        self.process = subprocess.Popen(
            [program], stdin=slave, stdout=slave, stderr=slave, preexec_fn=controlling_terminal,
            env={k: v for k, v in {**{k: v for k, v in os.environ.items()
                                      if k not in HOST_VARIABLES},
                                   "TERM": "xterm", "LANG": "C.UTF-8", **(env or {})}.items()
                 if v is not None})

    def read_until(self, wanted, seconds=3.0):
        """Output until `wanted` appears; the time it took since the start."""
        deadline = time.monotonic() + seconds
        while wanted not in self.output:
            left = deadline - time.monotonic()
            check(left > 0, "no %r within %s s; output %r" % (wanted, seconds, self.output[-300:]))
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                self.output += os.read(self.master, 4096)
        return time.monotonic() - self.started

    def type(self, data):
        os.write(self.master, data)

    def read_round(self, seconds=3.0, since=0):
        """Output until a round of questions has come whole after `since`: its two cursor
        position requests."""
        deadline = time.monotonic() + seconds
        while self.output[since:].count(b"\x1b[6n") < 2:
            left = deadline - time.monotonic()
            check(left > 0, "no round within %s s: %r" % (seconds, self.output[-300:]))
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                self.output += os.read(self.master, 4096)

    def at_prompt(self):
        """Answers the start's round (the cursor at the top left, twice) and waits for the
        prompt."""
        self.read_round()
        os.write(self.master, b"\x1b[1;1R\x1b[1;1R")
        self.read_until(b"What year do you want? ")

    def finish(self, seconds=5, settings_kept=True):
        """The exit status (negative: the signal), the rest of the output read; with
        settings_kept, the terminal's settings must be as found."""
        status = self.process.wait(timeout=seconds)
        while select.select([self.master], [], [], 0)[0]:
            try:
                data = os.read(self.master, 4096)
            except OSError:
                break
            if not data:
                break
            self.output += data
        if settings_kept:
            check(termios.tcgetattr(self.slave) == self.settings, "terminal settings not as found")
        return status

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)
        os.close(self.slave)
