#!/usr/bin/env python3
"""Asks the terminal it runs in what it has, and writes the answers as JSON to FILE:

    probe.py FILE [keys]
    probe.py FILE round LOG

"style": the cursor style from DECRQSS (DCS $ q SP q ST), e.g. "2 q"; "region": the
scroll region from DECRQSS (DCS $ q r ST), e.g. "1;25"; "modes": DECRQM's
answer for the private modes 7 (autowrap), 25 (cursor visible) and 1036 (meta sends
escape), 0 not recognized, 1 set, 2 reset, 3 permanently set, 4 permanently reset; a query
left unanswered is missing. "cursor": [row, column] from the cursor position report, which
every terminal answers, asked before the questions and again after them, so that the second
closes the answers (a terminal answers in order and passes over what it does not know);
what the terminal printed of the questions between is wiped. "raw": the answer bytes.
With "round", only "printed": the cells the terminal prints of the program's own round of
questions (from LOG, the program's output), written again here, or null. With "keys", also
the keyboard protocols: "kitty_flags", kitty's keyboard flags in force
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
QUERIES = (b"\x1bP$q q\x1b\\" + b"".join(b"\x1b[?%d$p" % m for m in MODES)
           + b"\x1bP$qr\x1b\\")
# kitty logs a parse error for XTQMODKEYS: it is not asked there.
KEY_QUERIES = b"\x1b[?u" + (b"" if os.environ.get("TERM") == "xterm-kitty" else b"\x1b[?4m")
CURSOR_QUERY = b"\x1b[6n"
CURSOR = re.compile(rb"\x1b\[(\d+);(\d+)R")


def ask(fd, keys, seconds=3.0):
    """The answers, between a cursor report before the questions and one after them. Where
    the two differ, the terminal printed some of the questions (zutty, qterminal, pterm):
    the cells between are wiped, the cursor put back."""
    os.write(fd, CURSOR_QUERY + QUERIES + (KEY_QUERIES if keys else b"") + CURSOR_QUERY)
    answer = b""
    deadline = time.monotonic() + seconds
    while len(CURSOR.findall(answer)) < 2:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            answer += os.read(fd, 1024)
    reports = CURSOR.findall(answer)
    if len(reports) == 2 and reports[0] != reports[1]:
        (row, column), (to_row, to_column) = [(int(r), int(c)) for r, c in reports]
        count = max((to_row - row) * 80 + to_column - column, 0)
        os.write(fd, b"\x1b[%d;%dH%s\x1b[%d;%dH" % (row, column, b" " * count, row, column))
    return answer


def parse(answer):
    found = {"raw": answer.decode("latin-1"), "modes": {}}
    style = re.search(rb"\x1bP(\d*)\$r([^\x1b]*)\x1b\\", answer)
    if style:
        found["style_status"] = style.group(1).decode()
        if style.group(2).endswith(b" q"):
            found["style"] = style.group(2).decode()
    region = re.search(rb"\x1bP\d*\$r(\d+;\d+)r\x1b\\", answer)
    if region:
        found["region"] = region.group(1).decode()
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


def printed_by(fd, log):
    """What the terminal prints of the program's own round (the bytes of `log`, what the
    program wrote, up to its second cursor position request), written here again: the cells
    the cursor moved between the two reports, then wiped."""
    with open(log, "rb") as f:
        data = f.read()
    first = data.find(CURSOR_QUERY)
    second = data.find(CURSOR_QUERY, first + 1)
    if first < 0 or second < 0:
        return {"printed": None}
    os.write(fd, data[first:second + len(CURSOR_QUERY)])
    answer = b""
    deadline = time.monotonic() + 3
    while len(CURSOR.findall(answer)) < 2 and time.monotonic() < deadline:
        if select.select([fd], [], [], 0.1)[0]:
            answer += os.read(fd, 1024)
    reports = [(int(r), int(c)) for r, c in CURSOR.findall(answer)]
    if len(reports) < 2:
        return {"printed": None}
    (row, column), (to_row, to_column) = reports[:2]
    count = (to_row - row) * 80 + to_column - column
    if count > 0:
        os.write(fd, b"\x1b[%d;%dH%s\x1b[%d;%dH" % (row, column, b" " * count, row, column))
    return {"printed": count}


def main():
    fd = os.open("/dev/tty", os.O_RDWR | os.O_NOCTTY)
    settings = termios.tcgetattr(fd)
    raw = termios.tcgetattr(fd)
    raw[3] &= ~(termios.ICANON | termios.ECHO)
    raw[6][termios.VMIN], raw[6][termios.VTIME] = 1, 0
    try:
        termios.tcsetattr(fd, termios.TCSANOW, raw)
        if sys.argv[2:3] == ["round"]:
            found = printed_by(fd, sys.argv[3])
        else:
            found = parse(ask(fd, sys.argv[2:] == ["keys"]))
    finally:
        termios.tcsetattr(fd, termios.TCSANOW, settings)
        os.close(fd)
    with open(sys.argv[1] + ".part", "w") as f:
        json.dump(found, f)
    os.rename(sys.argv[1] + ".part", sys.argv[1])


if __name__ == "__main__":
    main()
