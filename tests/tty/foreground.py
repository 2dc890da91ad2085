#!/usr/bin/env python3
"""Runs PROGRAM as a job-control shell runs a foreground job: in a process group of its own
that is the terminal's foreground group, with this process waiting in the same session. A
SIGTSTP then really stops the program (its group is not orphaned, so the kernel does not
discard the stop); the launcher waits through stops and exits with the program's status.

    foreground.py PIDFILE PROGRAM
"""
import os
import signal
import sys

pidfile, program = sys.argv[1], sys.argv[2]
signal.signal(signal.SIGTTOU, signal.SIG_IGN)  # tcsetpgrp from outside the foreground group
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    os.tcsetpgrp(0, os.getpid())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    os.execv(program, [program])
try:
    os.setpgid(pid, pid)
except OSError:
    pass  # the child did it first, and may have run its exec already
with open(pidfile + ".new", "w") as f:
    f.write("%d\n" % pid)
os.rename(pidfile + ".new", pidfile)
while True:
    _, status = os.waitpid(pid, os.WUNTRACED)
    if not os.WIFSTOPPED(status):
        break
try:
    os.tcsetpgrp(0, os.getpgrp())
except OSError:
    pass  # the terminal hung up
code = os.waitstatus_to_exitcode(status)
sys.exit(128 - code if code < 0 else code)
