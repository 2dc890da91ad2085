#!/usr/bin/env python3
"""A slow link: runs COMMAND on a pseudo terminal of its own, the size of ours, and relays
every byte between our terminal and it, each held DELAY seconds, both ways (as a link with
that latency would); a resize of ours is given on to it at once:

    relay.py DELAY COMMAND...

Our terminal is in raw mode while it runs and is put back as found. With RELAY_LOG set, the
bytes handed to the command are appended to that file as they arrive there; the file is
made once our terminal is in raw mode, before the command starts. Exits with the
command's status (128 + the signal that ended it)."""
import collections
import fcntl
import os
import select
import signal
import subprocess
import sys
import termios
import time
import tty


def main():
    delay, command = float(sys.argv[1]), sys.argv[2:]
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8))

    def resized(signum, frame):
        # our terminal's new size, given on to the command's at once (only bytes are slow)
        fcntl.ioctl(master, termios.TIOCSWINSZ, fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8))
    signal.signal(signal.SIGWINCH, resized)

    def controlling_terminal():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    settings = termios.tcgetattr(0)
    tty.setraw(0, termios.TCSANOW)
    log = os.environ.get("RELAY_LOG")
    if log:
        open(log, "ab").close()  # the relay takes keys from here on
    child = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave,
                             preexec_fn=controlling_terminal)
    os.close(slave)
    # bytes on their way: (when they arrive, to which descriptor, the bytes), in order
    on_the_way = collections.deque()
    try:
        open_ends = {0: master, master: 1}
        while open_ends or on_the_way:
            now = time.monotonic()
            while on_the_way and on_the_way[0][0] <= now:
                _, to, data = on_the_way.popleft()
                try:
                    os.write(to, data)
                except OSError:
                    pass
                if log and to == master:
                    with open(log, "ab") as f:
                        f.write(data)
            if not open_ends and not on_the_way:
                break
            wait = on_the_way[0][0] - now if on_the_way else None
            if not open_ends:
                time.sleep(max(wait, 0))
                continue
            ready, _, _ = select.select(list(open_ends), [], [], wait)
            for fd in ready:
                try:
                    data = os.read(fd, 4096)
                except OSError:
                    data = b""
                if not data:
                    # the command's side closed: nothing more will come from either side
                    if fd == master:
                        open_ends.clear()
                    else:
                        open_ends.pop(fd, None)
                    continue
                on_the_way.append((time.monotonic() + delay, open_ends[fd], data))
    finally:
        termios.tcsetattr(0, termios.TCSADRAIN, settings)
    status = child.wait()
    os.close(master)
    return 128 - status if status < 0 else status


if __name__ == "__main__":
    sys.exit(main())
