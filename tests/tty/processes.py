"""The program's process as /proc tells it, and a descriptor read to its end."""
import errno
import os
import select
import time

from checks import check


def read_to_end(fd, seconds=10.0):
    """Everything read from fd until every write end is closed (for a pseudo terminal's
    master: until its other side is, which its read tells by EIO)."""
    data = b""
    deadline = time.monotonic() + seconds
    while True:
        check(time.monotonic() < deadline, "the output did not end; it ends %r" % data[-100:])
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError as failure:
                if failure.errno != errno.EIO:
                    raise
                return data
            if not chunk:
                return data
            data += chunk


def process_state(pid):
    """The state letter of /proc/PID/stat (R, S, T, Z ...); None when the process is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None


def cpu_seconds(pid):
    """The CPU time the process has used, user and system."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
