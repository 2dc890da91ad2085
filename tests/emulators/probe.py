#!/usr/bin/env python3
"""Asks the terminal it runs in what it has, and writes the answers as JSON to FILE:

    probe.py FILE [keys]

"style": the cursor style from DECRQSS (DCS $ q SP q ST), e.g. "2 q"; "modes": DECRQM's
answer for the private modes 7 (autowrap), 25 (cursor visible) and 1036 (meta sends
escape), 0 not recognized, 1 set, 2 reset, 3 permanently set, 4 permanently reset; a query
left unanswered is missing. "cursor": [row, column] from the cursor position report, which
every terminal answers and which is asked last, so that it closes the answers (a terminal
answers in order and passes over what it does not know). "raw": the answer bytes.
With "keys", also the keyboard protocols: "kitty_flags", kitty's keyboard flags in force
(CSI ? u), and "modify_other_keys", xterm's level of modifyOtherKeys (XTQMODKEYS, CSI ? 4 m;
null where xterm answers CSI > 4 m, the level of its resource).
"""
import json
import os
import re
import select
import sys
import termios
import time

MODES = (7, 25, 1036)
QUERIES = b"\x1bP$q q\x1b\\" + b"".join(b"\x1b[?%d$p" % m for m in MODES)
KEY_QUERIES = b"\x1b[?u\x1b[?4m"
CURSOR_QUERY = b"\x1b[6n"
CURSOR = re.compile(rb"\x1b\[(\d+);(\d+)R")


def ask(fd, keys, seconds=3.0):
    os.write(fd, QUERIES + (KEY_QUERIES if keys else b"") + CURSOR_QUERY)
    answer = b""
    deadline = time.monotonic() + seconds
    while not CURSOR.search(answer):
        left = deadline - time.monotonic()
        if left <= 0:
            break
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            answer += os.read(fd, 1024)
    return answer


def parse(answer):
    found = {"raw": answer.decode("latin-1"), "modes": {}}
    style = re.search(rb"\x1bP(\d*)\$r([^\x1b]*)\x1b\\", answer)
    if style:
        found["style_status"] = style.group(1).decode()
        if style.group(2).endswith(b" q"):
            found["style"] = style.group(2).decode()
    for mode, value in re.findall(rb"\x1b\[\?(\d+);(\d+)\$y", answer):
        found["modes"][mode.decode()] = int(value)
    flags = re.search(rb"\x1b\[\?(\d+)u", answer)
    if flags:
        found["kitty_flags"] = int(flags.group(1))
    level = re.search(rb"\x1b\[>4(;(\d*))?m", answer)
    if level:
        found["modify_other_keys"] = int(level.group(2)) if level.group(2) else None
    cursor = CURSOR.search(answer)
    if cursor:
        found["cursor"] = [int(cursor.group(1)), int(cursor.group(2))]
    return found


def main():
    fd = os.open("/dev/tty", os.O_RDWR | os.O_NOCTTY)
    settings = termios.tcgetattr(fd)
    raw = termios.tcgetattr(fd)
    raw[3] &= ~(termios.ICANON | termios.ECHO)
    raw[6][termios.VMIN], raw[6][termios.VTIME] = 1, 0
    try:
        termios.tcsetattr(fd, termios.TCSANOW, raw)
        answer = ask(fd, sys.argv[2:] == ["keys"])
    finally:
        termios.tcsetattr(fd, termios.TCSANOW, settings)
        os.close(fd)
    with open(sys.argv[1] + ".part", "w") as f:
        json.dump(parse(answer), f)
    os.rename(sys.argv[1] + ".part", sys.argv[1])


if __name__ == "__main__":
    main()
