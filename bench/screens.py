#!/usr/bin/env python3
"""The screen after every step of an editing session, as two builds of easter leave it in
tmux (80x25): the rows and the cursor, compared step by step. For bench/run: the build
measured against the build it is compared with, so that only the bytes change.

    screens.py EASTER_A EASTER_B [TERM ...]

Prints one line a TERM: the steps compared and those that differ (with the first
difference shown). Exit 0 when every screen is alike, 1 when one differs, 77 without tmux.
"""
import os
import shutil
import subprocess
import sys
import time

ESC = "\x1b"
REPLY = "abcdefghij" * 6
LONG = "abcdefghij" * 25 + "abcde"
# The steps of bench/key_bytes.c's session, then the long reply's: Backspace and insert at
# position 10 of 255, and the erase.
STEPS = [REPLY, "x", "\x7f", ESC + "[H", ESC + "[C", (ESC + "[C") * 29, "X", ESC + "[D",
         ESC + "[2~", "Y", ESC + "[3~", "\x7f", ESC + "[H" + ESC + "[2~", "Z", ESC + "[2~",
         ESC + "[F", "\x14", "\x14", ESC, LONG, ESC + "[H" + (ESC + "[C") * 10, "\x7f",
         ESC + "[2~", "Q", "QRS", ESC + "[3~", ESC, "1995\r", "y", "20", ESC + "[D", "0\r",
         "n"]


def tmux(socket, *args):
    return subprocess.run(["tmux", "-L", socket] + list(args), capture_output=True,
                          text=True).stdout


def screens(program, term, socket):
    tmux(socket, "kill-server")
    env = "env TERM=%s LANG=C.UTF-8 %s; sleep 5" % (term, program)
    tmux(socket, "-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", env)
    time.sleep(0.5)
    shots = []
    for keys in STEPS:
        tmux(socket, "send-keys", "-H", *["%02x" % b for b in keys.encode("latin-1")])
        time.sleep(0.25)
        rows = tmux(socket, "capture-pane", "-p")
        cursor = tmux(socket, "display-message", "-p", "#{cursor_y},#{cursor_x}")
        shots.append(rows + "cursor " + cursor)
    tmux(socket, "kill-server")
    return shots


def main():
    if shutil.which("tmux") is None:
        print("tmux not found: the screens are not compared")
        return 77
    a, b = sys.argv[1], sys.argv[2]
    terms = sys.argv[3:] or ["xterm", "vt100"]
    socket = "easter-screens-%d" % os.getpid()
    alike = True
    for term in terms:
        first, second = screens(a, term, socket), screens(b, term, socket)
        differ = [i for i, (x, y) in enumerate(zip(first, second)) if x != y]
        print("  TERM=%-8s %d steps, the screen after each: %s" % (
            term, len(STEPS), "alike" if not differ else "%d differ" % len(differ)))
        if differ:
            alike = False
            print("    step %d:\n%s\n    against\n%s" % (differ[0] + 1, first[differ[0]],
                                                       second[differ[0]]))
    return 0 if alike else 1


if __name__ == "__main__":
    sys.exit(main())
