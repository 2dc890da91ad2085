#!/usr/bin/env python3
"""The program on a pseudo terminal that never answers: what tmux cannot show, since tmux
answers every cursor position request itself.

    pty_test.py PROGRAM TEST_NAME

Exit 0: passed; 1: failed.
"""
import os
import signal
import sys
import time

from harness import SKIP, Pty, check, cpu_seconds, run_tests


def test_silent_terminal(program):
    """No answer to the cursor position request: the start waits about a second, then the
    dialogue runs as usual, and the end leaves the terminal as found."""
    pty = Pty(program)
    try:
        pty.read_until(b"\x1b[6n", 2)
        started = pty.read_until(b"What year do you want? ", 4)
        check(started >= 0.9, "the start did not wait for the answer (%.2f s)" % started)
        check(b"EASTER IS ... !" in pty.output, "no banner")
        pty.type(b"1981\r")
        pty.read_until(b"April  19, 1981.", 3)
        pty.type(b"n")
        pty.read_until(b"Peace ...", 3)
        status = pty.finish()
        check(status == 0, "exit status %s" % status)
    finally:
        pty.close()


def answered(program):
    """The program on a pty that answers the start's requests, waiting at the prompt."""
    pty = Pty(program)
    pty.at_prompt()
    return pty


def expect_year(pty, sentence):
    pty.read_until(sentence, 3)
    pty.read_until(b"Do you wish to try another year? ", 3)
    pty.type(b"n")
    pty.read_until(b"Peace ...", 3)
    status = pty.finish()
    check(status == 0, "exit status %s" % status)


def test_slow_escape_sequence(program):
    """A cursor key whose bytes come apart, slower than a burst but within the Esc timeout,
    is still one key: 2024, Left, 5 overwrites the 4. Read as Esc and two characters it
    would erase the line instead."""
    pty = answered(program)
    try:
        pty.type(b"2024")
        for part in (b"\x1b", b"[", b"D"):
            time.sleep(0.02)
            pty.type(part)
        pty.type(b"5\r")
        expect_year(pty, b"April  20, 2025.")
    finally:
        pty.close()


def test_lone_escape(program):
    """Esc with nothing after it for longer than the timeout is the Esc key: it erases the
    line, and the digits after it are a new reply, not an Alt key."""
    pty = answered(program)
    try:
        pty.type(b"19\x1b")
        time.sleep(0.2)
        pty.type(b"2024\r")
        expect_year(pty, b"March  31, 2024.")
    finally:
        pty.close()


def test_character_cp437_lacks(program):
    """A typed character that code page 437 lacks (the euro sign) is dropped silently, as
    any key the keyboard does not have: no bell, then or with the next key."""
    pty = answered(program)
    try:
        pty.type("\u20ac".encode())
        time.sleep(0.2)
        pty.type(b"19")
        time.sleep(0.2)
        pty.type(b"95\r")
        pty.read_until(b"April  16, 1995.", 3)
        check(b"\a" not in pty.output, "a bell: %r" % pty.output[-200:])
        expect_year(pty, b"April  16, 1995.")
    finally:
        pty.close()


def late(program):
    """The program on a pty that answers the start's questions only after the start's wait
    has given up on them, as over a slow link: at the prompt, nothing answered yet."""
    pty = Pty(program)
    pty.read_round(2)
    pty.read_until(b"What year do you want? ", 3)
    return pty


# The answers the start asks for as a terminal sends them, late: the modes (DECRPM), the
# cursor style (DECRQSS), kitty's keyboard flags, modifyOtherKeys (XTQMODKEYS), the name and
# version (XTVERSION), the two cursor reports; then what a terminal or a paste may send
# unasked: a title report (OSC), a DECRPM without the ?, a long DCS.
LATE_ANSWERS = (b"\x1b[10;1R\x1b[?7;1$y\x1b[?25;1$y\x1b[?1036;2$y\x1b[?1;2$y\x1bP1$r2 q\x1b\\"
                b"\x1bP0$r\x1b\\\x1b[?0u\x1b[>4;2m\x1b[>4m\x1bP>|XTerm(379)\x1b\\\x1b[10;1R"
                b"\x1b[0n")
UNASKED = (b"\x1b]lxterm title\x1b\\\x1b]0;caf\xc3\xa9\x07\x1b[4;2$y\x1bP1+r" + b"6b" * 300
           + b"\x1b\\\x1b_Gi=1;OK\x1b\\")


def test_late_answers_and_kitty_keys(program):
    """While the user types a reply, late answers and unasked control strings come between
    the keys, and the keys come as kitty's keyboard protocol and xterm's modifyOtherKeys
    send them: the reply is exactly what the keys typed. kitty's Esc erases at once (no wait
    for a sequence), Ctrl-Enter accepts nothing, Ctrl-Tab enters no blanks, Ctrl-Backspace
    types a house (127), Pause, a Shift press and a key's release do nothing, and no bell
    rings."""
    pty = late(program)
    try:
        pty.type(b"77\x1b[27u19")                # Esc at once erases the 77
        pty.type(LATE_ANSWERS)
        pty.type(b"\x1b[13;5u\x1b[27;5;13~")     # Ctrl-Enter, both forms: nothing
        pty.type(b"8" + UNASKED)
        pty.type(b"\x1b[9;5u\x1b[57362u\x1b[57441;2u\x1b[97;1:3u")  # Ctrl-Tab, Pause ...
        pty.type(b"\x1b[127;5u")                  # Ctrl-Backspace types a house
        pty.read_until("\u2302".encode(), 3)
        pty.type(b"\x7f")                         # and Backspace deletes it
        pty.type(b"\x1b[1;1R1\r")                 # a report on row 1 at column 1: no F3
        pty.read_until(b"Do you wish to try another year? ", 3)
        check(b"April  19, 1981." in pty.output, "the sentence: %r" % pty.output[-200:])
        shown = pty.output[pty.output.rfind(b"What year do you want? "):]
        check(b"\a" not in shown, "a bell: %r" % shown)
        for text in (b"XTerm", b"title", b"6b6b", b"Gi="):
            check(text not in shown, "%r shown: %r" % (text, shown))
        pty.type(b"n")
        pty.read_until(b"Peace ...", 3)
        check(pty.finish() == 0, "exit status")
    finally:
        pty.close()


def test_late_report_at_question(program):
    """The start's cursor reports that come late at the repeat question are no F3 that
    would end the program, whatever their row and column (Shift-F3's bytes among them): the
    y after them starts another turn. Once none is owed, CSI 1 ; 2 R is Shift-F3."""
    pty = late(program)
    try:
        pty.type(b"1981\r")
        pty.read_until(b"Do you wish to try another year? ", 3)
        pty.type(b"\x1b[1;2R\x1b[1;34R\x1b[0ny")
        pty.read_until(b"What year do you want? ", 3)
        pty.output = b""
        pty.type(b"2024\r")
        pty.read_until(b"Do you wish to try another year? ", 3)
        pty.type(b"\x1b[1;2R")  # Shift-F3: a key other than y, the farewell
        pty.read_until(b"Peace ...", 3)
        check(pty.finish() == 0, "exit status")
    finally:
        pty.close()


def test_kitty_ctrl_pause_is_ctrl_break(program):
    """kitty's Ctrl-Pause is Ctrl-Break: dropped at the repeat question, the break in a
    reply ("*Break*"), and a key at the key prompt after it; the status of a break."""
    pty = answered(program)
    try:
        pty.type(b"1981\r")
        pty.read_until(b"Do you wish to try another year? ", 3)
        pty.type(b"\x1b[57362;5u")
        time.sleep(0.2)
        check(b"Peace ..." not in pty.output, "Ctrl-Pause ended the question")
        pty.type(b"y")
        pty.read_until(b"What year do you want? ", 3)
        pty.type(b"19\x1b[57362;5u")
        pty.read_until(b"*Break*", 3)
        pty.read_until(b"Hit any key to return to system", 3)
        time.sleep(0.2)
        pty.type(b"\x1b[57362;5u")
        status = pty.finish()
        check(status == 130, "exit status %s" % status)
    finally:
        pty.close()


def test_dumb_terminal_glyphs(program):
    """On a dumb terminal the reply's control codes come back in the sentence as the console
    shows them (Ctrl-A as the smiley), or as "?" outside a UTF-8 locale, never as controls
    the terminal would act on."""
    for lang, shown in (("C.UTF-8", "\u263a".encode()), ("C", b"?")):
        pty = Pty(program, env={"TERM": "dumb", "LANG": lang})
        try:
            pty.read_until(b"What year do you want? ", 3)
            pty.type(b"1995\x01\r")
            pty.read_until(b"Do you wish to try another year? ", 3)
            check(b"April  16, 1995" + shown + b".\r" in pty.output,
                  "%s: the sentence %r" % (lang, pty.output[-120:]))
            pty.type(b"n")
            pty.read_until(b"Peace ...", 3)
            check(pty.finish() == 0, "exit status")
        finally:
            pty.close()


# A dumb terminal, as TERM declares it three ways: the key prompt after an error and after
# the break (Ctrl-C typed, which line mode hands over as the line's end, so that the
# terminal echoes no ^C), waiting for one key.
DUMB_ENDS = [
    ({"TERM": "dumb"}, b"1E39\r", b"Overflow in module", 6),
    ({"TERM": ""}, b"19\x03", b"What year do you want? 19*Break*", 130),
    ({"TERM": None}, b"19\x03", b"What year do you want? 19*Break*", 130),
]


def test_dumb_terminal_key_prompt(program):
    """Each case of the table: its report, then the key prompt, which waits until a key
    comes; the settings as found afterwards, and the status."""
    for env, keys, report, status in DUMB_ENDS:
        what = "TERM=%r" % env["TERM"]
        pty = Pty(program, env=env)
        try:
            pty.read_until(b"What year do you want? ", 3)
            pty.type(keys)
            pty.read_until(b"Hit any key to return to system", 3)
            check(report in pty.output, "%s: no %r in %r" % (what, report, pty.output[-200:]))
            check(b"^C" not in pty.output, "%s: the terminal echoed ^C" % what)
            time.sleep(0.4)
            check(pty.process.poll() is None, "%s: the key prompt did not wait" % what)
            pty.type(b"x")
            got = pty.finish()
            check(got == status, "%s: exit status %s, expected %d" % (what, got, status))
        finally:
            pty.close()


def test_dumb_terminal_hang_up(program):
    """A dumb terminal that hangs up with no SIGHUP for the program (it ignores it): in the
    reply, at the question and at the key prompt the program ends as SIGHUP would."""
    for keys, wanted in ((b"19", b"19"), (b"1981\r", b"Do you wish to try another year? "),
                         (b"1E39\r", b"Hit any key to return to system")):
        pty = Pty(program, ignored=(signal.SIGHUP,), env={"TERM": "dumb"})
        try:
            pty.read_until(b"What year do you want? ", 3)
            pty.type(keys)
            pty.read_until(wanted, 3)
            time.sleep(0.1)
            os.close(pty.master)
            pty.master = os.open(os.devnull, os.O_RDONLY)  # for close()
            status = pty.process.wait(timeout=5)
            check(status == -signal.SIGHUP, "after %r: exit status %s, expected SIGHUP's"
                  % (keys, status))
        finally:
            pty.close()


def test_few_descriptors(program):
    """Under ulimit -n 0, 3 or 4 there is no descriptor to spare, and poll(2) would refuse
    even the terminal under 0: the program still waits without using the CPU, and
    Ctrl-Break (kill -INT) still breaks the reply at once."""
    if os.environ.get("EASTER_LINKED_STATIC", "1") != "1":
        print("skipped: the program is linked dynamically, and its loader needs descriptors")
        return SKIP
    for limit in (0, 3, 4):
        pty = Pty(program, descriptors=limit)
        try:
            pty.at_prompt()
            pty.type(b"19")
            pty.read_until(b"19", 3)
            time.sleep(0.5)
            used = cpu_seconds(pty.process.pid)
            check(used < 0.3, "ulimit -n %d: %.2f s of CPU while waiting" % (limit, used))
            pty.process.send_signal(signal.SIGINT)
            pty.read_until(b"*Break*", 3)
            pty.read_until(b"Hit any key to return to system", 3)
            time.sleep(0.2)
            pty.type(b"x")
            status = pty.finish()
            check(status == 130, "ulimit -n %d: exit status %s" % (limit, status))
        finally:
            pty.close()


TESTS = {
    "silent_terminal": test_silent_terminal,
    "slow_escape_sequence": test_slow_escape_sequence,
    "lone_escape": test_lone_escape,
    "character_cp437_lacks": test_character_cp437_lacks,
    "late_answers_and_kitty_keys": test_late_answers_and_kitty_keys,
    "late_report_at_question": test_late_report_at_question,
    "kitty_ctrl_pause_is_ctrl_break": test_kitty_ctrl_pause_is_ctrl_break,
    "dumb_terminal_glyphs": test_dumb_terminal_glyphs,
    "few_descriptors": test_few_descriptors,
    "dumb_terminal_key_prompt": test_dumb_terminal_key_prompt,
    "dumb_terminal_hang_up": test_dumb_terminal_hang_up,
}


if __name__ == "__main__":
    sys.exit(run_tests(TESTS, tmux=False))
