#!/usr/bin/env python3
"""The program in real terminal emulators, each 80x25: on a private X server (Xvfb) xterm,
st, urxvt, PuTTY's pterm, zutty, mlterm, Eterm, qterminal, VTE, kitty, alacritty and
Konsole, and foot on a headless sway.

    emulators_test.py PROGRAM EMULATOR TEST_NAME

EMULATOR is xterm, st, urxvt, pterm, zutty, mlterm, eterm, qterminal, vte, kitty, alacritty,
konsole or foot. The X terminals are typed into with xdotool; the program runs there under
`script`, whose logs hold every byte it wrote and every byte it read, and xterm can also
print its screen to a file (media copy); kitty, which starts
with an underline cursor configured, gives its screen through its remote control. VTE runs
in a Gtk window of our own (vte_host.py), which types with feed_child and reads the screen
and the cursor through VTE's own API. foot runs under a headless sway as an unprivileged
user, typed into with wtype (foot_host.py); for the resize, sway resizes it and it pipes
its screen's text at a key of its own.

The session's start must show nothing above the banner (where the screen can be read) and
reach the prompt without a stall. In the same terminal, before the program and after its end,
probe.py asks the terminal for its cursor style and its modes 7, 25 and 1036; after the
end, `seq 30` and a line of 200 characters must use the last row, scroll the whole screen
and wrap.

Exit 0: passed; 1: failed; 77: skipped (no Xvfb, no such emulator, or it did not start),
with the reason on standard output.
"""
import os
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the sources from a test run
import editing
import kept_cells
import runner
from output_screen import Cursor
from runner import (FAREWELL, KEY_LINE, KEY_PROMPT, OUT_OF_RANGE, PROMPT, PROMPT_ROW, QUESTION,
                    SKIP, Failure, check, sentence_for)
from screen_tests import start_test, test_keypad, test_region_put_back, test_resize
from terminal_session import (KEY_PROTOCOL, Session, expect_as_found, expect_scrolling,
                              press_until_the_end)
from xdisplay import HEIGHT, WIDTH, XTerminal, Xvfb


# --- The tests -------------------------------------------------------------------------------

def reply_steps(steps):
    """editing.py's steps of a reply as Session.reply types them: the texts, a lone Esc,
    and each run of other keys in one go."""
    typed = []
    for keys, _ in steps:
        if keys not in editing.KEYS:
            typed.append(keys)
        elif keys == "Esc":
            typed.append(("Esc",))
        elif typed and isinstance(typed[-1], tuple) and typed[-1] != ("Esc",):
            typed[-1] += (keys,)
        else:
            typed.append((keys,))
    return typed


def test_editing_keys(program, session):
    """A session with editing.py's replies: each result sentence as the redirected program
    gives it for the edited text, the function-key line shown, the farewell. A refused
    reply is noted, and the next one typed at the prompt that follows. The start first:
    no stall, nothing above the banner."""
    session.start()
    session.expect_start()
    problems, accepted = [], 0
    for turn, steps in enumerate(editing.REPLIES, 1):
        text = steps[-1][1]
        if turn > 1:
            if accepted == turn - 1:
                session.terminal.type("y")
            session.wait_text(PROMPT, turn)
        refused = session.text().count(OUT_OF_RANGE)
        session.reply(reply_steps(steps), lambda: session.text().count(QUESTION) > accepted
                      or session.text().count(OUT_OF_RANGE) > refused)
        drawn = "\n".join(Cursor().feed(session.log()).rows()).strip("\n")
        if session.text().count(QUESTION) > accepted:
            accepted += 1
            sentence = sentence_for(program, text)
            if sentence not in session.text().split(PROMPT)[-1]:
                problems.append("reply %d: expected %r" % (turn, sentence))
        else:
            problems.append("reply %d (%r) refused" % (turn, text))
        if turn == 3:
            rows = session.terminal.rows()
            if KEY_LINE not in session.text():
                problems.append("no function-key line after Ctrl-T")
            elif rows is not None and rows[HEIGHT - 1].rstrip() != KEY_LINE:
                problems.append("row 25 %r after Ctrl-T" % rows[HEIGHT - 1])
    check(not problems, "; ".join(problems) + "; the screen as the output draws it:\n"
          + drawn)
    session.terminal.type("n")
    session.wait_text(FAREWELL)
    session.finish(0)


def test_last_column(program, session):
    """57 characters behind the prompt end in column 80: the cursor visible at column 1
    of row 13; a Backspace: the cursor visible at column 80 of row 12."""
    text = "1995" + " " * 53
    session.start()
    session.terminal.type(text)
    expect_cursor(session, (PROMPT_ROW + 1, 1), "after 57 characters")
    session.terminal.keys("BSpace")
    expect_cursor(session, (PROMPT_ROW, WIDTH), "after the Backspace")
    session.terminal.keys("Enter")
    session.wait_text(QUESTION)
    sentence = sentence_for(session.program, text[:-1])
    check(sentence in session.text(), "expected %r" % sentence)
    session.terminal.type("n")
    session.finish(0)


def test_kept_cells(program, session):
    """kept_cells.py's edits, their rows read from the terminal's own screen."""
    check(session.terminal.name in ("xterm", "st", "vte", "kitty"),
          "the screen of %s cannot be read" % session.terminal.name)
    session.before = kept_cells.BEFORE
    session.start()
    kept_cells.edit_and_check(session.screen_rows, WIDTH, session.terminal.type,
                              session.terminal.keys, lambda: session.terminal.pump(0.1), 3)
    session.reply([("Esc",), "1995"], lambda: QUESTION in session.text())
    session.terminal.type("n")
    session.finish(0)


def expect_cursor(session, want, what):
    """The cursor at want, visible, in the underline shape: from VTE's API where it is the
    terminal, else from the output bytes (the emulators draw the cursor where those put it,
    also in the last column)."""
    def problems():
        cursor = Cursor().feed(session.log())
        found = []
        if not cursor.visible:
            found.append("the output leaves the cursor hidden")
        if cursor.shape != 4:
            found.append("cursor shape %s, not the underline (4)" % cursor.shape)
        place = session.terminal.cursor() or (cursor.row, cursor.column)
        if place != want:
            found.append("cursor at %r, expected %r" % (place, want))
        return found
    deadline = time.monotonic() + 5
    found = problems()
    while found and time.monotonic() < deadline:
        session.terminal.pump(0.03)
        found = problems()
    rows = session.terminal.rows()
    check(not found, "%s: %s; output ends %r%s" % (
        what, "; ".join(found), session.log()[-200:],
        "; screen:\n" + "\n".join(rows[:HEIGHT]) if rows else ""))


def end_test(ending, status):
    def test(program, session):
        session.start()
        ending(session)
        session.finish(status)
        problems = []
        for expect in (expect_as_found, expect_scrolling):
            try:
                expect(session)
            except Failure as failure:
                problems.append(str(failure))
        check(not problems, "\n".join(problems))
    return test


def farewell(session):
    session.reply(["1995"], lambda: QUESTION in session.text())
    session.terminal.type("n")
    session.wait_text(FAREWELL)


def break_in_reply(session):
    session.terminal.type("1995")
    session.terminal.keys("Home", "C-t", "C-c")
    session.wait_text(KEY_PROMPT)
    press_until_the_end(session)


def sigterm_in_reply(session):
    session.terminal.type("19")
    session.terminal.keys("C-t")
    session.wait_for(lambda: KEY_LINE in session.text() and "19" in
                     session.text().split(PROMPT, 1)[1], "19 and the function-key line")
    os.kill(session.pid, signal.SIGTERM)


def signals_then_farewell(*sigs):
    """The signals sent at the prompt, each once the last has been served, then a year
    and the farewell."""
    def ending(session):
        session.wait_text(PROMPT)
        for sig in sigs:
            before = len(session.log())
            os.kill(session.pid, sig)
            session.terminal.pump(0.3)
            if sig != signal.SIGCONT:
                session.wait_output_grows(before)  # the hand-back, the terminal taken again
        farewell(session)
    return ending


# The keys that a legacy terminal cannot tell apart, in one reply where the terminal speaks
# a keyboard protocol: 19, Ctrl-Enter (nothing: the reply stays open), Ctrl-Tab (nothing),
# 5, Ctrl-Backspace (character 127, the house) -> "195⌂"; Ctrl-2 (a beep, BEL in the
# output); Esc and 7 within 10 ms (the line erased, 7 typed) -> "7"; Backspace, 1995, Enter:
# the answer. In kitty and foot, Ctrl-Pause at the question is dropped (y goes on), and in
# the next reply it is the break: "*Break*" and exit status 130.
HOUSE = "\u2302"


def reply_row_text(session):
    """The reply as the output draws it: the prompt's row behind the last prompt."""
    rows = Cursor().feed(session.log()).rows()
    shown = [r for r in rows if r.startswith(PROMPT.rstrip())]
    return shown[-1][len(PROMPT):].rstrip() if shown else None


def test_pc_keys(program, session):
    check(session.terminal.name in KEY_PROTOCOL,
          "%s speaks no keyboard protocol that the program turns on" % session.terminal.name)
    session.start()
    problems = []

    def expect_reply(text, what):
        try:
            session.wait_for(lambda: reply_row_text(session) == text, "the reply %r" % text,
                             3.0)
        except Failure:
            problems.append("%s: the reply is %r, expected %r"
                            % (what, reply_row_text(session), text))

    session.terminal.type("19")
    session.terminal.keys("C-Enter", "C-Tab")
    session.terminal.type("5")
    session.terminal.keys("C-BSpace")
    expect_reply("195" + HOUSE, "19, Ctrl-Enter, Ctrl-Tab, 5, Ctrl-Backspace")
    if QUESTION in session.text():
        problems.append("Ctrl-Enter accepted the reply")
    bells = session.log().count(b"\x07")
    session.terminal.keys("C-2")
    try:
        session.wait_for(lambda: session.log().count(b"\x07") > bells, "the beep", 3.0)
    except Failure:
        problems.append("no beep (BEL) for Ctrl-2")
    session.terminal.esc_digit("7")
    expect_reply("7", "Esc and 7 within 10 ms")
    check(not problems, "; ".join(problems))
    session.terminal.keys("BSpace")
    session.terminal.type("1995")
    session.terminal.keys("Enter")
    session.wait_text(QUESTION)
    if session.terminal.name == "xterm":
        session.terminal.type("n")
        session.wait_text(FAREWELL)
        session.finish(0)
        expect_as_found(session)
        return
    session.terminal.keys("C-Pause")
    session.terminal.type("y")
    session.wait_text(PROMPT, 2)
    check("*Break*" not in session.text(), "Ctrl-Pause at the question gave the break")
    session.terminal.type("19")
    session.terminal.keys("C-Pause")
    session.wait_text("*Break*")
    press_until_the_end(session)
    session.finish(130)
    expect_as_found(session)


TESTS = {
    "pc_keys": test_pc_keys,
    "editing_keys": test_editing_keys,
    "last_column": test_last_column,
    "after_farewell": end_test(farewell, 0),
    "after_break": end_test(break_in_reply, 130),
    "after_sigterm": end_test(sigterm_in_reply, 128 + signal.SIGTERM),
    # A SIGCONT with no stop takes nothing again (kitty's flags pushed once, popped once);
    # a SIGTTOU from outside hands the terminal back and takes it again, as SIGTSTP does.
    "after_sigcont": end_test(signals_then_farewell(*[signal.SIGCONT] * 3), 0),
    "after_sigttou": end_test(signals_then_farewell(signal.SIGTTOU, signal.SIGCONT), 0),
    "resize": test_resize,
    "kept_cells": test_kept_cells,
    "keypad": test_keypad,
    "region_put_back": test_region_put_back,
    "start_first_row": start_test("", 1),
    "start_last_row": start_test("\\033[%dH" % HEIGHT, HEIGHT),
}


# --- The runner ----------------------------------------------------------------------------

def has_gi(python):
    return subprocess.run([python, "-c", "import gi; gi.require_version('Vte', '2.91'); "
                           "gi.require_version('Gtk', '3.0')"],
                          capture_output=True).returncode == 0


def report(work):
    """The run's files, and the ends of those that tell what the terminal answered."""
    print("the run's files:", " ".join(sorted(os.listdir(work))))
    for name in ("status", "found", "left", "scrolled", "wrapped", "emulator.log"):
        if os.path.exists(os.path.join(work, name)):
            with open(os.path.join(work, name), errors="replace") as f:
                print("%s: %s" % (name, f.read().strip()[-600:]))


def main():
    program, emulator, name = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    if emulator == "vte" and not has_gi(sys.executable):
        # VTE comes through GObject introspection, which the system's Python has.
        system = "/usr/bin/python3"
        if sys.executable != system and os.path.exists(system) and has_gi(system):
            os.execv(system, [system, os.path.abspath(__file__)] + sys.argv[1:])
        print("skipped: no Python with gi and the VTE 2.91 and Gtk 3.0 typelibs")
        return SKIP

    def test(work, ends):
        if emulator == "foot":  # foot runs on a Wayland compositor of its own
            import foot_host
            terminal = foot_host.FootTerminal(work)
        else:
            server = Xvfb(work)
            ends.callback(server.stop)
            if emulator == "vte":
                import vte_host
                terminal = vte_host.VteTerminal(server.display, work)
            else:
                terminal = XTerminal(emulator, server.display, work)
        ends.callback(terminal.stop)
        ends.callback(runner.end_program, work)
        session = Session(program, terminal, work)
        TESTS[name](program, session)
        return session.known
    return runner.run("easter-emulator-", test, report)


if __name__ == "__main__":
    sys.exit(main())
