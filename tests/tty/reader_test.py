#!/usr/bin/env python3
"""Standard output a pipe whose reader writes on the same terminal, under tmux (80x25):
`easter | tee LOG` and `easter | head -c 40`. The program sends no scroll region and no
absolute cursor move there, edits the reply by relative moves, and leaves the cursor where
the echo left it: the whole screen is the reader's rows with the replies' echoes, the
banner intact, the farewell and the shell's next output below; the pipe gets the whole
dialogue.

    reader_test.py PROGRAM TEST_NAME

Exit 0: passed; 1: failed; 77: skipped (no tmux), with the reason on standard output.
"""
import os
import sys

from harness import (HEIGHT, PROMPT, check, lines_of, pane_script,
                     redirected_transcript, run_tests, settle, wrapped)

AFTER = "next-output"  # the shell's next output, once the pipeline has ended

# The reader's gate: waits until the pipe on its standard input holds the given number of
# bytes, then runs the rest of its command line in its place.
HEAD_AFTER = """import array, fcntl, os, sys, termios, time
want = int(sys.argv[1])
held = array.array("i", [0])
while fcntl.ioctl(0, termios.FIONREAD, held) == 0 and held[0] < want:
    time.sleep(0.01)
os.execvp(sys.argv[2], sys.argv[2:])
"""


def screen_problems(t, want, cursor):
    """What differs from the whole screen `want` (rows below it blank), and the cursor."""
    got = t.rows()
    want = want + [""] * (HEIGHT - len(want))
    found = ["row %d %r, expected %r" % (i + 1, g, w) for i, (g, w) in
             enumerate(zip(got, want)) if g.rstrip() != w.rstrip()]
    if cursor is not None and t.cursor()[:2] != cursor:
        found.append("cursor %r, expected %r" % (t.cursor()[:2], cursor))
    return found


def start_pipeline(program, t, work, reader):
    t.start(pane_script(program, work, command='"$EASTER" | %s; echo %s' % (reader, AFTER)))
    t.wait_file("pid")


def test_tee(program, t, work):
    """Two turns through tee: each reply edited as typed (a long one across the margin,
    erased by Esc; Backspace, Left and an overwrite from the start; Ctrl-T, which draws no
    function-key line on rows the reader owns), shown by its echo and then tee's copy
    behind it; the rows tee wrote stay where they are, the farewell and the shell's output
    follow below, and the log holds the dialogue as a redirected run writes it."""
    log = os.path.join(work, "log")
    start_pipeline(program, t, work, "tee " + log)
    t.wait_text(PROMPT.rstrip())
    steps = [("-l", "1234567890" * 7), ("C-t",), ("Escape",), ("-l", "2000"), ("BSpace", "BSpace"),
             ("-l", "91"), ("Left",) * 4, ("-l", "19")]
    for keys in steps:
        t.keys(*keys)
        if keys == ("Escape",):
            t.wait_for(lambda: "1234567890" not in "".join(t.rows()), "the erase")
    t.wait_text(PROMPT + "1991")
    t.keys("Enter")
    t.wait_text("Do you wish")
    t.keys("y")
    t.wait_for(lambda: sum(r.startswith(PROMPT.rstrip()) for r in t.rows()) == 2,
               "the second prompt")
    t.keys("-l", "2024")
    t.keys("Enter")
    t.wait_text("Do you wish", 5.0)
    t.keys("n")
    transcript = redirected_transcript(program, b"1991\ry2024\rn")
    want = []
    for line in lines_of(transcript):
        if line.startswith(PROMPT):
            line += line[len(PROMPT):]  # the echo, then tee's copy of the reply
        want.append(line)
    # The transcript ends on the farewell's line end: the shell's output on the row after
    # it, the cursor below; the rows that no longer fit scrolled away.
    want = (wrapped(want[:-1]) + [AFTER, ""])[-HEIGHT:]
    settle(t, lambda: screen_problems(t, want, (len(want), 1)), "the end")
    with open(log, "rb") as f:
        got = f.read()
    check(got == transcript, "the log %r, expected %r" % (got[-120:], transcript[-120:]))


def test_head(program, t, work):
    """Through head -c 40, which shows the first 40 bytes of the dialogue and ends: the
    reply's echo follows them where head left the cursor, the program ends when it next
    writes, and the shell's output follows on the row below, the banner's rows intact."""
    transcript = redirected_transcript(program, b"1995\rn")
    # head starts reading only once the banner and the prompt wait in the pipe: a head that
    # took its 40 bytes and left while the banner was still being written would end the
    # program at once, before any key, however the program wrote it.
    gate = os.path.join(work, "head_after.py")
    with open(gate, "w") as f:
        f.write(HEAD_AFTER)
    start_pipeline(program, t, work, "%s %s %d head -c 40" % (
        sys.executable, gate, transcript.index(PROMPT.encode()) + len(PROMPT)))
    shown = lines_of(transcript[:40])
    t.wait_text(shown[-1] if shown[-1] else shown[-2])
    t.keys("-l", "1995")
    want = wrapped(shown[:-1] + [shown[-1] + "1995"])
    settle(t, lambda: screen_problems(t, want, None), "the echo")
    t.keys("Enter")
    want = want + [AFTER]
    settle(t, lambda: screen_problems(t, want, (len(want) + 1, 1)), "the end")


TESTS = {name[5:]: f for name, f in list(globals().items()) if name.startswith("test_")}

if __name__ == "__main__":
    sys.exit(run_tests(TESTS))
