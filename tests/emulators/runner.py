"""What the emulator tests and the host tests share: the program's texts they wait for, the
known faults, the waits, the checks of the start and of the terminal's answers after the
end, and the runner that turns one test into its exit status.

A test's outcomes are harness.py's Failure and Skip, the same for every real-terminal test.
"""
import contextlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the sources from a test run
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tty"))
from harness import SKIP, Failure, Skip, check  # noqa: E402,F401

PROMPT = "What year do you want? "
PROMPT_ROW = 12  # the banner takes rows 1 to 11 of a cleared screen
BANNER = "EASTER IS ... !"
QUESTION = "Do you wish to try another year?"
OUT_OF_RANGE = "Year is out of range!"
KEY_PROMPT = "Hit any key to return to system"
BREAK = "*Break*"
FAREWELL = "Peace ..."
KEY_LINE = "".join(str(k).ljust(8) for k in range(1, 11)).rstrip()
# The start's longest honest wait is for the terminal's answers; a stall waits a whole
# second for a sentinel that never comes.
START_SECONDS = 0.9


# --- Known faults -----------------------------------------------------------------------------

# Faults of the program that these tests find and that are still open, by the check's kind
# and the terminal or host: a check that finds one notes it, the test goes on, and a test
# that found nothing else ends skipped (77) with "known fault: ..." instead of failing.
# Take a fault out of here once it is mended.
KNOWN_FAULTS = {}


def fault(known, kind, where, message):
    """A check of the kind found the fault in where (a terminal or a host): a known one is
    noted in the list known, any other fails the test."""
    note = KNOWN_FAULTS.get((kind, where))
    if note is None:
        raise Failure(message)
    print("%s (known fault: %s)" % (message, note))
    known.append(note)


# --- Waits ------------------------------------------------------------------------------------

def wait_for(predicate, what, seconds, pause, context):
    """predicate's first true answer, asked after each pause(); past the seconds, a failure
    that ends with context(), what the terminal shows."""
    deadline = time.monotonic() + seconds
    while True:
        got = predicate()
        if got:
            return got
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for %s; %s" % (what, context()))
        pause()


def press_until_ended(ended, press, pause, seconds=8.0):
    """The key prompt discards the keys pressed during its pause: press() until one is
    taken and ended() (the program's status written)."""
    deadline = time.monotonic() + seconds
    while not ended() and time.monotonic() < deadline:
        press()
        end = time.monotonic() + 0.3
        while not ended() and time.monotonic() < end:
            pause()


# --- Checks -----------------------------------------------------------------------------------

def sentence_for(program, text):
    """The result sentence for the reply text, as the program writes it redirected."""
    result = subprocess.run([program], input=(text + "\rn").encode(), capture_output=True,
                            env={"PATH": os.environ.get("PATH", ""), "LANG": "C.UTF-8"})
    for line in result.stdout.decode("utf-8", "replace").split("\r\n"):
        if line.startswith("Easter was"):
            return line
    raise Failure("no sentence for %r redirected: %r" % (text, result.stdout[-200:]))


def expect_start(rows, start_time, known, where, screen):
    """The prompt soon after the start (no stall); where the screen can be read (rows), the
    banner on row 2 from column 1 and nothing above it or beside it (no answer of the
    terminal's, no question it could not parse, shown as text)."""
    if start_time > START_SECONDS:
        fault(known, "stall", where, "the prompt %.2f s after the start" % start_time)
    if not rows:
        return
    first = next((i for i, r in enumerate(rows) if BANNER in r), None)
    check(first is not None, "no banner; the screen:\n" + screen)
    problems = []
    if any(r.strip() for r in rows[:first]) or rows[first].rstrip() != BANNER:
        problems.append("text above the banner or beside it")
    if first != 1:
        problems.append("the banner on row %d, not row 2" % (first + 1))
    check(not problems, "the start: %s; the screen:\n%s" % ("; ".join(problems), screen))


def answers_problems(where, found, left):
    """What differs after the end from the probe's answers before the program (probe.py):
    the cursor style, and the modes 7, 25 and 1036 that were answered set or reset."""
    print("%s answered before the program %r, after it %r" % (where, found["raw"], left["raw"]))
    problems = []
    if "style" in found and left.get("style") != found["style"]:
        problems.append("cursor style %r, found %r" % (left.get("style"), found["style"]))
    for mode, value in sorted(found["modes"].items()):
        if value != 0 and left["modes"].get(mode) != value:
            problems.append("mode %s is %s, found %s" % (mode, left["modes"].get(mode), value))
    return problems


# --- The runner -------------------------------------------------------------------------------

def missing_tool(tools):
    """The reason to skip where one of the tools is not installed, else None."""
    for tool in tools:
        if shutil.which(tool) is None:
            return "%s is not installed" % tool
    return None


def end_program(work):
    """The session's release (its script waits for it), and the program killed by its pid
    where it has not ended (no status)."""
    open(os.path.join(work, "release"), "w").close()
    pid = os.path.join(work, "pid")
    if os.path.exists(pid) and not os.path.exists(os.path.join(work, "status")):
        try:
            os.kill(int(open(pid).read()), signal.SIGKILL)
        except (OSError, ValueError):
            pass


def run(prefix, test, report=None):
    """Runs test(work, ends) in a run folder of its own, whose name starts with prefix: the
    test enters what it starts into ends (an ExitStack), which ends it all, newest first,
    and then removes the folder, however the test ends. The test returns the known faults
    it found. Exit status 0: passed; 1: failed, with report(work) printed after the failure;
    77: skipped, with the reason or the known faults."""
    work = tempfile.mkdtemp(prefix=prefix)
    with contextlib.ExitStack() as ends:
        ends.callback(shutil.rmtree, work, ignore_errors=True)
        try:
            known = test(work, ends)
            if known:
                print("skipped: known fault: " + "; ".join(known))
                return SKIP
            return 0
        except Skip as reason:
            print("skipped:", reason)
            return SKIP
        except Failure as failure:
            print("FAILED:", failure)
            if report is not None:
                report(work)
            return 1
