#!/usr/bin/env python3
"""The modes the program changes, put back as the terminal had them: on a pseudo terminal
whose script answers the start's questions (DECRQM, DECRQSS) as a given terminal would, and
under tmux, which answers only the cursor position request.

    modes_test.py PROGRAM TEST_NAME

Exit 0: passed; 1: failed; 77: skipped (no tmux, for the tmux test).
"""
import os
import re
import select
import signal
import sys
import time

from harness import (Pty, at_prompt, check, expect_end_screen, expect_restored_cursor,
                     expect_status, output, run_tests, settle, start)

# The start's round, in one write: a cursor position request, the questions, and a second
# cursor position request, whose answer ends the wait. TERM=xterm has keypad transmit mode
# (DECCKM alone, its DECKPAM left out), so that mode is asked about too.
QUESTIONS = (b"\x1b[6n\x1b[?7$p\x1b[?25$p\x1b[?1036$p\x1b[?1$p"
             b"\x1bP$q q\x1b\\\x1bP$qr\x1b\\\x1b[>q\x1b[c\x1b[?u\x1b[?4m\x1b[6n")
REPORT = b"\x1b[1;1R"  # the cursor at the top left, asked twice
TMUX_QUESTIONS = b"\x1b[6n\x1b[?7$p\x1b[?25$p\x1b[?1036$p\x1b[?1$p\x1b[6n"


class Terminal:
    """What a terminal answers to the questions, and the end that puts its modes back: the
    cursor style and visibility, the scroll region (`region`) with the cursor placed, the
    keyboard protocol (`protocol_on` during the run, `protocol_end` at the end), the
    cursor keys' mode, Alt's ESC prefix, autowrap."""

    def __init__(self, answers, style, visible, keypad, meta, autowrap,
                 protocol_on=b"", protocol_end=b"", region=b"\x1b[r"):
        self.answers, self.protocol_on = answers, protocol_on
        self.end = re.compile(re.escape(style + visible + region) + rb"\x1b\[\d+;\d+H"
                              + re.escape(protocol_end + keypad + meta + autowrap) + rb"$")
        # The inverses of the program's changes that this terminal must not get at the end.
        self.wrong = [seq for seq in (b"\x1b[0 q", b"\x1b[?7h", b"\x1b[?7l", b"\x1b[?1036h",
                                      b"\x1b[?1036l", b"\x1b[?25l", b"\x1b[<u", b"\x1b[>4",
                                      b"\x1b>", b"\x1b=")
                      if seq not in (style, visible, meta, autowrap, protocol_end[:4])]


# xterm with a steady underline, autowrap reset, Alt sending ESC: every answer its own.
XTERM_UNDERLINE = Terminal(b"\x1b[?7;2$y\x1b[?25;1$y\x1b[?1036;1$y\x1b[?1;2$y\x1bP1$r4 q\x1b\\",
                           b"\x1b[4 q", b"\x1b[?25h", b"\x1b[?1l", b"\x1b[?1036h", b"\x1b[?7l")
# A terminal with its cursor hidden and a steady block, the other way round for the rest.
# Its cursor keys were in application mode already: they stay so.
HIDDEN_BLOCK = Terminal(b"\x1b[?7;1$y\x1b[?25;2$y\x1b[?1036;2$y\x1b[?1;1$y\x1bP1$r2 q\x1b\\",
                        b"\x1b[2 q", b"\x1b[?25l", b"\x1b[?1h", b"\x1b[?1036l", b"\x1b[?7h")
# No answer but the reports: the defaults. Every mode "not recognized": the defaults too,
# but for Alt's ESC prefix, which is then neither set nor put back. The cursor keys' mode
# goes back by the terminal's own rmkx.
DEFAULTS = (b"\x1b[0 q", b"\x1b[?25h", b"\x1b[?1l", b"\x1b[?1036l", b"\x1b[?7h")
SILENT = Terminal(b"", *DEFAULTS)
UNRECOGNIZED = Terminal(b"\x1b[?7;0$y\x1b[?25;0$y\x1b[?1036;0$y\x1b[?1;0$y",
                        b"\x1b[0 q", b"\x1b[?25h", b"\x1b[?1l", b"", b"\x1b[?7h")
# The keyboard protocols: kitty's flags pushed and popped where it answered them; xterm's
# modifyOtherKeys set to 2 and put back as XTQMODKEYS answered, or to the default where only
# the version tells xterm.
MODES = b"\x1b[?7;2$y\x1b[?25;1$y\x1b[?1036;1$y\x1b[?1;2$y"
XTERM_ENDS = (b"\x1b[4 q", b"\x1b[?25h", b"\x1b[?1l", b"\x1b[?1036h", b"\x1b[?7l")
KITTY = Terminal(MODES + b"\x1bP1$r4 q\x1b\\\x1b[?0u", *XTERM_ENDS,
                 protocol_on=b"\x1b[>1u", protocol_end=b"\x1b[<u")
XTERM_MODIFY_OTHER_KEYS = Terminal(MODES + b"\x1bP1$r4 q\x1b\\\x1bP>|XTerm(379)\x1b\\\x1b[>4;1m",
                                   *XTERM_ENDS, protocol_on=b"\x1b[>4;2m",
                                   protocol_end=b"\x1b[>4;1m")
XTERM_BY_VERSION = Terminal(MODES + b"\x1bP1$r4 q\x1b\\\x1bP>|XTerm(330)\x1b\\", *XTERM_ENDS,
                            protocol_on=b"\x1b[>4;2m", protocol_end=b"\x1b[>4m")
# A terminal that tells its scroll region, set to rows 3 to 20 before the start: put back.
REGION = Terminal(MODES + b"\x1bP1$r4 q\x1b\\\x1bP1$r3;20r\x1b\\", *XTERM_ENDS,
                  region=b"\x1b[3;20r")


def drain(pty, seconds=1.0):
    """The program's output up to its end (its side of the terminal stays open here)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        ready, _, _ = select.select([pty.master], [], [], 0.05)
        if not ready:
            if pty.process.poll() is not None:
                return
            continue
        pty.output += os.read(pty.master, 4096)


def started(program, terminal, typed_ahead):
    """The program on a pty that answers as `terminal`, `typed_ahead` typed between the
    answers (its halves before and after them), waiting at the prompt."""
    pty = Pty(program)
    pty.read_until(QUESTIONS, 2)
    check(pty.output.startswith(QUESTIONS), "more than the round before it: %r" % pty.output)
    half = len(typed_ahead) // 2
    pty.type(typed_ahead[:half] + REPORT + terminal.answers + typed_ahead[half:] + REPORT)
    pty.read_until(b"What year do you want? ", 3)
    run = pty.output[pty.output.find(b"\x1b[?7l"):]
    check(terminal.protocol_on in run and (terminal.protocol_on or b"\x1b[>" not in run),
          "the keyboard protocol set %r, expected %r" % (run[:80], terminal.protocol_on))
    return pty


def expect_end(pty, terminal, ended_at, row_ended=False):
    """The bytes of the end, after `ended_at`, put back what the terminal answered; an end
    by a signal then ends the row left open."""
    drain(pty)
    if isinstance(ended_at, int):  # where the output stood before the end
        end = pty.output[ended_at:]
    else:
        end = pty.output[pty.output.rfind(ended_at) + len(ended_at):]
    if row_ended:
        check(end.endswith(b"\r\n"), "the open row not ended: %r" % end)
        end = end[:-2]
    check(terminal.end.search(end), "the end %r, expected %s" % (end, terminal.end.pattern))
    wrong = [seq for seq in terminal.wrong if seq in end]
    check(not wrong, "the end sent %r: %r" % (wrong, end))


def orderly(program, terminal):
    """A year typed while the terminal answers: the keys in their order, none of the
    answers' bytes among them; then the orderly end."""
    pty = started(program, terminal, b"1981\r")
    try:
        pty.read_until(b"April  19, 1981.", 3)
        pty.read_until(b"Do you wish to try another year? ", 3)
        pty.type(b"n")
        pty.read_until(b"Peace ...", 3)
        status = pty.finish()
        check(status == 0, "exit status %s" % status)
        expect_end(pty, terminal, b"Peace ...")
        return pty.output
    finally:
        pty.close()


def test_underline_restored(program):
    """The modes as xterm answered them; the version unanswered and no keyboard protocol:
    nothing of either is set."""
    orderly(program, XTERM_UNDERLINE)


def test_hidden_block_restored(program):
    orderly(program, HIDDEN_BLOCK)


def test_silent_defaults(program):
    orderly(program, SILENT)


def test_unrecognized_defaults(program):
    """...and a mode the terminal does not know is never set (kitty logs each 1036)."""
    check(b"\x1b[?1036" not in orderly(program, UNRECOGNIZED).replace(b"\x1b[?1036$p", b""),
          "mode 1036 set or reset where the terminal does not know it")


def test_region_put_back(program):
    orderly(program, REGION)


def test_kitty_keyboard_pushed_and_popped(program):
    orderly(program, KITTY)


def test_modify_other_keys_put_back_as_found(program):
    orderly(program, XTERM_MODIFY_OTHER_KEYS)


def test_modify_other_keys_by_the_version(program):
    orderly(program, XTERM_BY_VERSION)


def test_kitty_keyboard_popped_at_a_stop(program):
    """A stop pops kitty's flags with the rest of the restore, and the continue pushes them
    again; SIGTERM then pops them once more, ending the row."""
    pty = started(program, KITTY, b"")
    try:
        pty.type(b"19")
        pty.read_until(b"19", 2)
        time.sleep(0.1)
        mark = len(pty.output)
        pty.process.send_signal(signal.SIGTSTP)
        deadline = time.monotonic() + 3
        while b"\x1b[<u" not in pty.output[mark:] and time.monotonic() < deadline:
            drain(pty, 0.1)
        check(b"\x1b[<u" in pty.output[mark:], "no pop at the stop: %r" % pty.output[mark:])
        mark = len(pty.output)
        pty.process.send_signal(signal.SIGCONT)
        pty.read_until(b"\x1b[>1u", 3)
        pty.read_until(b"\x1b[6n\x1b[6n", 3)  # the cursor asked again after the continue
        pty.type(REPORT + REPORT)
        time.sleep(0.2)
        drain(pty, 0.2)
        mark = len(pty.output)
        pty.process.send_signal(signal.SIGTERM)
        status = pty.finish()
        check(status == -signal.SIGTERM, "exit status %s" % status)
        expect_end(pty, KITTY, mark, row_ended=True)
    finally:
        pty.close()


def test_sigterm_restores_answers(program):
    """SIGTERM in the reply line editor: the signal's end puts back the same, and ends the
    row behind the typed text."""
    pty = started(program, XTERM_UNDERLINE, b"")
    try:
        pty.type(b"19")
        pty.read_until(b"19", 2)
        time.sleep(0.1)
        mark = len(pty.output)
        pty.process.send_signal(signal.SIGTERM)
        status = pty.finish()
        check(status == -signal.SIGTERM, "exit status %s" % status)
        drain(pty)
        check(len(pty.output) > mark, "nothing written at the end")
        expect_end(pty, XTERM_UNDERLINE, pty.output[:mark][-20:], row_ended=True)
    finally:
        pty.close()


def test_tmux_answers_no_modes(program, t, work):
    """Under tmux (3.3a answers neither DECRQM nor DECRQSS): DECRQM alone between the two
    cursor position requests, nothing of them shows, and the end sends the defaults."""
    start(program, t, work, record=True)
    at_prompt(t)
    rows = t.rows()
    check(not any("$" in row or row.startswith(" q") for row in rows),
          "the questions show on the screen:\n%s" % "\n".join(rows))
    settle(t, lambda: [] if TMUX_QUESTIONS in output(work) else ["questions not in %r"
                                                            % output(work)[:200]],
           "the start's questions")
    t.keys("-l", "1981")
    t.keys("Enter")
    t.wait_text("April  19, 1981.")
    t.keys("n")
    t.wait_text("Peace ...")
    expect_end_screen(t, work)
    expect_restored_cursor(t, work)
    data = output(work)
    end = data[data.rfind(b"Peace ..."):]
    check(end.endswith(b"\x1b[?1l\x1b[?1036l\x1b[?7h"), "the end %r" % end)
    expect_status(t, work, 0)


def test_tmux_region_made_whole(program, t, work):
    """A scroll region set before the start (rows 3 to 20) under tmux, which answers no
    DECRQSS: the end makes the whole screen scroll again, as documented, and the cursor
    goes where the output left it."""
    start(program, t, work, before="printf '\\033[3;20r\\033[5;1H'\n")
    at_prompt(t, row=16)  # the banner from row 5
    t.keys("-l", "1981")
    t.keys("Enter")
    t.wait_text("April  19, 1981.")
    t.keys("n")
    t.wait_text("Peace ...")
    expect_end_screen(t, work)
    expect_status(t, work, 0)


PTY_TESTS = {
    "underline_restored": test_underline_restored,
    "hidden_block_restored": test_hidden_block_restored,
    "silent_defaults": test_silent_defaults,
    "unrecognized_defaults": test_unrecognized_defaults,
    "sigterm_restores_answers": test_sigterm_restores_answers,
    "region_put_back": test_region_put_back,
    "kitty_keyboard_pushed_and_popped": test_kitty_keyboard_pushed_and_popped,
    "modify_other_keys_put_back_as_found": test_modify_other_keys_put_back_as_found,
    "modify_other_keys_by_the_version": test_modify_other_keys_by_the_version,
    "kitty_keyboard_popped_at_a_stop": test_kitty_keyboard_popped_at_a_stop,
}
TMUX_TESTS = {"tmux_answers_no_modes": test_tmux_answers_no_modes,
              "tmux_region_made_whole": test_tmux_region_made_whole}


if __name__ == "__main__":
    if sys.argv[2] in TMUX_TESTS:
        sys.exit(run_tests(TMUX_TESTS))
    sys.exit(run_tests(PTY_TESTS, tmux=False))
