"""The session in the terminal: the script the terminal runs (the probe, the program under
`script`, the steps after its end), the record of the run's folder and the program's files
in it, and what each terminal tells after the end."""
import json
import os
import re
import shlex
import sys
import time

import runner
from output_screen import Cursor, plain
from runner import PROMPT, check
from xdisplay import HEIGHT, WIDTH

HERE = os.path.dirname(os.path.abspath(__file__))
LONG_LINE = "x" * 200


# --- The session in the terminal -------------------------------------------------------------

# The terminals that speak a keyboard protocol that the program turns on: kitty's (kitty,
# foot) or modifyOtherKeys (xterm); the probe asks them for it too.
KEY_PROTOCOL = ("kitty", "foot", "xterm")


def session_script(program, work, probe_python, name, before=""):
    """What the terminal runs: the probe as found, a cleared screen, the program under
    `script` (its pid and exit status in files), the probe again, `seq 30`, the probe, the
    long line, the probe, for xterm a media copy of the screen; then it waits for the
    test's release (or the end of the run's folder)."""
    probe = "%s %s" % (shlex.quote(probe_python), shlex.quote(os.path.join(HERE, "probe.py")))
    keys = " keys" if name in KEY_PROTOCOL else ""
    inner = "echo $$ > %s/pid; exec %s" % (work, shlex.quote(program))
    return "\n".join([
        "W=%s" % shlex.quote(work),
        "export LANG=C.UTF-8",
        # a Wayland window may get its size only after its first frame
        "i=0; while [ \"$(stty size)\" != '%d %d' ] && [ $i -lt 150 ]; do sleep 0.02; "
        "i=$((i+1)); done" % (HEIGHT, WIDTH),
        "stty size > $W/size",
        "case \"$TERM\" in st*) printf '\\033[4i' ;; esac",
        "%s $W/found%s" % (probe, keys),
        "printf '\\033[H\\033[2J%s'" % before,
        "script -q -e -f -I $W/input -O $W/log -c %s" % shlex.quote(inner),
        "echo $? > $W/status",
        "%s $W/left%s" % (probe, keys),
        "%s $W/printed round $W/log" % probe,
        "seq 30",
        "%s $W/scrolled%s" % (probe, keys),
        "printf '%s'" % LONG_LINE,
        "%s $W/wrapped%s" % (probe, keys),
        "case \"$TERM\" in xterm) [ -z \"$VTE_VERSION\" ] && printf '\\033[i' ;; esac",
        "echo done > $W/after",
        "while [ -d $W ] && [ ! -e $W/release ]; do sleep 0.05; done",
        "",
    ])


class Session:
    """The run's folder, the terminal and the program's files in it."""

    def __init__(self, program, terminal, work):
        self.program, self.terminal, self.work = program, terminal, work
        self.known = []
        self.before = ""  # printf's text after the clear, before the program starts

    def fault(self, kind, message):
        runner.fault(self.known, kind, self.terminal.name, message)

    def start(self):
        path = os.path.join(self.work, "session.sh")
        with open(path, "w") as f:
            f.write(session_script(self.program, self.work, probe_python(self.terminal),
                                 self.terminal.name, self.before))
        self.terminal.start(["sh", path])
        size = self.wait_file("size")
        check(size == "%d %d" % (HEIGHT, WIDTH), "the terminal is %s, not 25x80" % size)
        self.pid = int(self.wait_file("pid"))
        started = time.monotonic()
        self.wait_text(PROMPT)
        self.start_time = time.monotonic() - started

    def expect_start(self):
        """runner.expect_start, on the screen as drawn where it can be read."""
        def drawn():
            rows = self.screen_rows()
            return rows if any(PROMPT.rstrip() in r for r in rows) else None
        rows = None
        if self.screen_rows():
            rows = self.wait_for(drawn, "the prompt on the screen", 5.0)[:HEIGHT]
            if self.terminal.name == "xterm":
                os.remove(self.path("screen"))  # the end's media copy is awaited by its file
        runner.expect_start(rows, self.start_time, self.known, self.terminal.name,
                            "\n".join(rows or []))

    def path(self, name):
        return os.path.join(self.work, name)

    def wait_for(self, predicate, what, seconds=8.0):
        return runner.wait_for(predicate, what, seconds, lambda: self.terminal.pump(0.02),
                               lambda: "the program's output ends %r" % self.log()[-400:])

    def wait_file(self, name, seconds=8.0):
        def ready():
            path = self.path(name)
            if os.path.exists(path) and os.path.getsize(path) > 0:
                with open(path) as f:
                    return f.read().strip()
            return None
        return self.wait_for(ready, "the file %s" % name, seconds)

    def probe(self, name):
        return json.loads(self.wait_file(name))

    def log(self):
        """What the program wrote, without the lines that `script` adds before and after."""
        try:
            with open(self.path("log"), "rb") as f:
                data = f.read()
        except OSError:
            return b""
        if data.startswith(b"Script started"):
            data = data[data.find(b"\n") + 1:] if b"\n" in data else b""
        done = data.rfind(b"\nScript done")
        return data[:done] if done >= 0 else data

    def text(self):
        """The program's output as text, its escape sequences taken out."""
        return plain(self.log())

    def wait_text(self, text, count=1, seconds=8.0):
        self.wait_for(lambda: self.text().count(text) >= count,
                      "%r (%d times)" % (text, count), seconds)

    def wait_output_grows(self, before, seconds=1.0):
        """Waits until the output has grown past `before` bytes (the Esc's erase, which
        comes only after the program's wait for the rest of a sequence); gives up quietly
        after a second: a key that did nothing shows in the result."""
        deadline = time.monotonic() + seconds
        while len(self.log()) <= before and time.monotonic() < deadline:
            self.terminal.pump(0.02)

    def reply(self, steps, answered):
        """Types the steps of one reply (a text, a lone Esc, or other keys), Enter, and
        waits until answered()."""
        for step in steps:
            if isinstance(step, str):
                self.terminal.type(step)
            elif step == ("Esc",):
                before = len(self.log())
                self.terminal.keys("Esc")
                self.wait_output_grows(before)
            else:
                self.terminal.keys(*step)
        self.terminal.keys("Enter")
        self.wait_for(answered, "the answer to the reply")

    def finish(self, status):
        """The exit status as expected, and the session's steps after the end done."""
        got = self.wait_file("status")
        check(got == str(status), "exit status %s, expected %d" % (got, status))
        self.wait_file("after")

    def screen_rows(self):
        if self.terminal.name in ("xterm", "st"):
            return self.terminal.screen_now() or []
        return self.terminal.rows() or []


def probe_python(terminal):
    """The Python that runs the probe in the terminal: this one, or for a terminal run as
    another user (foot), the system's."""
    if terminal.name == "foot" and os.path.exists("/usr/bin/python3"):
        return "/usr/bin/python3"
    return sys.executable


# --- What each terminal tells -------------------------------------------------------------

# The cursor shapes that leave each terminal's cursor as it was when the terminal did not
# say its style (DECRQSS): urxvt takes 0 and 1 as a blinking block, while its own cursor
# is a steady block; st draws 0, 1 and 2 all as its steady block.
STEADY_BLOCK = {"urxvt": (2,), "st": (0, 1, 2)}


def expect_as_found(session):
    """The terminal after the end as it was before the program: the cursor style and the
    modes 7, 25 and 1036 as its answers give them, and for what it does not answer, the
    last of the program's own bytes."""
    name = session.terminal.name
    found, left = session.probe("found"), session.probe("left")
    problems = runner.answers_problems(name, found, left)
    if name in KEY_PROTOCOL:
        # the keyboard protocols as found: kitty's flags (the program's push popped) and
        # xterm's modifyOtherKeys (the program's level 2 put back)
        for key in ("kitty_flags", "modify_other_keys"):
            if key in found and left.get(key, "none") != found[key]:
                problems.append("%s is %s, found %s" % (key, left.get(key, "none"), found[key]))
        if name in ("kitty", "foot") and "kitty_flags" not in found:
            problems.append("%s did not answer CSI ? u before the program" % name)
        if name == "xterm" and "modify_other_keys" not in found:
            problems.append("xterm did not answer XTQMODKEYS before the program")
    if name == "kitty":
        # kitty answers the cursor style with a block whatever its configured shape: the
        # end must leave it on the configured one (its screen then names no shape).
        codes = session.terminal.cursor_codes() or ""
        if re.search(r"\x1b\[\d* q", codes):
            problems.append("kitty's cursor ends %r, not on its configured underline"
                            % codes[-40:])
        with open(session.path("emulator.log"), errors="replace") as f:
            log = f.read()
        if "1036" in log:
            problems.append("kitty logged an error for mode 1036")
        if "PARSE ERROR" in log:
            problems.append("kitty logged a parse error: %s" % log[log.find("PARSE ERROR"):][:120])
    cursor = Cursor().feed(session.log())
    if "25" not in found["modes"] and not cursor.visible:
        problems.append("the output leaves the cursor hidden")
    if "7" not in found["modes"] and not cursor.autowrap:
        problems.append("the output leaves autowrap off")
    if ("style" not in found and name in STEADY_BLOCK and cursor.shape is not None
            and cursor.shape not in STEADY_BLOCK[name]):
        problems.append("the output's last cursor shape is DECSCUSR %s, not the steady "
                        "block the terminal started with" % cursor.shape)
    check(not problems, "after the end: " + "; ".join(problems)
          + " (answers before %r, after %r)" % (found["raw"], left["raw"]))


def expect_scrolling(session):
    """`seq 30` ends on row 25 and the 200-character line wraps twice, scrolling the whole
    screen; where the screen can be read, rows 1 to 22 hold 9 to 30."""
    scrolled, wrapped = session.probe("scrolled"), session.probe("wrapped")
    problems = []
    if scrolled.get("cursor") != [HEIGHT, 1]:
        problems.append("cursor %r after seq 30, expected row 25, column 1"
                        % scrolled.get("cursor"))
    if wrapped.get("cursor") != [HEIGHT, 41]:
        problems.append("cursor %r after 200 characters, expected row 25, column 41"
                        % wrapped.get("cursor"))
    if session.terminal.name in ("xterm", "vte"):
        rows = session.wait_for(lambda: session.terminal.rows(), "the screen", 5.0)
        want = [str(n) for n in range(9, 31)] + ["x" * 80, "x" * 80, "x" * 40]
        got = [r.rstrip() for r in rows[:HEIGHT]]
        if got != want:
            problems.append("the screen after seq 30 and the long line:\n%s"
                            % "\n".join(got))
    check(not problems, "; ".join(problems))


def press_until_the_end(session):
    runner.press_until_ended(lambda: os.path.exists(session.path("status")),
                             lambda: session.terminal.type("x"),
                             lambda: session.terminal.pump(0.02))

