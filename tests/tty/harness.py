"""The harness of the real-terminal tests: the program on a pane of a private tmux server
(80x25) or on a bare pseudo terminal, the checks on what they show, and the runner that
each test script hands its table of tests to.

Every run owns a scratch folder that holds the pane's files and the tmux server's socket;
the runner kills the server and removes the folder however the test ends, so nothing of a
run stays behind in the temporary folder.
"""
import fcntl
import os
import re
import resource
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

SKIP = 77
WIDTH, HEIGHT = 80, 25


class Failure(Exception):
    pass


class Skip(Exception):
    """A test that cannot run here (a tool missing, a terminal that did not start)."""


def check(condition, message):
    if not condition:
        raise Failure(message)


# --- The pane ------------------------------------------------------------------------------

class Tmux:
    """One tmux server of our own, on a socket in the run's folder (-S, so that neither
    TMUX_TMPDIR nor a tmux the tests run under is involved), with one 80x25 session "t"
    running a shell script."""

    def __init__(self, work):
        self.socket = os.path.join(work, "tmux.socket")
        self.work = work
        self.server = None

    def tmux(self, *args, check_status=True):
        result = subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", *args],
                                capture_output=True, text=True)
        if check_status and result.returncode != 0:
            raise Failure("tmux %s: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def start(self, script, width=WIDTH):
        path = os.path.join(self.work, "pane.sh")
        with open(path, "w") as f:
            f.write(script)
        self.tmux("new-session", "-d", "-s", "t", "-x", str(width), "-y", str(HEIGHT),
                  "sh " + path)
        self.server = int(self.value("pid"))
        self.tmux("set-option", "-t", "t", "remain-on-exit", "on")

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def rows(self, height=HEIGHT):
        return self.tmux("capture-pane", "-p", "-t", "t").split("\n")[:height]

    def cursor(self):
        """(row, column) counted from 1, visible flag."""
        x, y, flag = self.tmux("display", "-p", "-t", "t",
                               "#{cursor_x} #{cursor_y} #{cursor_flag}").split()
        return int(y) + 1, int(x) + 1, flag == "1"

    def value(self, name):
        return self.tmux("display", "-p", "-t", "t", "#{%s}" % name).strip()

    def region(self):
        """The scroll region as "upper-lower", rows counted from 0."""
        return self.value("scroll_region_upper") + "-" + self.value("scroll_region_lower")

    def wait_for(self, predicate, what, seconds=5.0):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if predicate():
                return
            time.sleep(0.03)
        raise Failure("timed out waiting for %s; screen:\n%s" % (what, "\n".join(self.rows())))

    def wait_text(self, text, seconds=5.0):
        self.wait_for(lambda: any(text in row for row in self.rows()), repr(text), seconds)

    def wait_file(self, name, seconds=5.0):
        path = os.path.join(self.work, name)
        self.wait_for(lambda: os.path.exists(path) and os.path.getsize(path) > 0, name, seconds)
        with open(path) as f:
            return f.read().strip()

    def stop(self):
        """Ends the server, and with it the panes, and waits until it is gone."""
        self.tmux("kill-server", check_status=False)
        if self.server is None:
            return
        deadline = time.monotonic() + 2.0
        while process_state(self.server) not in (None, "Z") and time.monotonic() < deadline:
            time.sleep(0.02)
        if process_state(self.server) not in (None, "Z"):
            os.kill(self.server, signal.SIGKILL)


def pane_script(program, work, command='exec "$EASTER"', before="", gate=False):
    """The pane: the settings before, `before`, the program by `command` (its pid in a file),
    its status, the settings after; then the pane waits for the test's release (or the end
    of the run's folder) and exits with the program's status, which remain-on-exit keeps as
    #{pane_dead_status}. With gate, the program starts only once the file "go" exists
    (after pipe-pane is attached)."""
    wait = 'while [ -d $W ] && [ ! -e $W/%s ]; do sleep 0.02; done\n'
    return ("EASTER=%s; W=%s; export EASTER LANG=C.UTF-8\n" % (program, work)
            + (wait % "go" if gate else "")
            + "stty -g > $W/before\n"
            + before
            + "sh -c 'echo $$ > %s/pid; %s'\n" % (work, command)
            + "s=$?\necho $s > $W/status\nstty -g > $W/after\n"
            + wait % "release"
            + "exit $s\n")


def expect_settings_kept(t):
    before = t.wait_file("before")
    after = t.wait_file("after")
    check(before == after, "stty -g before %s, after %s" % (before, after))


def pane_tty_settings(t):
    tty = t.value("pane_tty")
    return subprocess.run(["stty", "-F", tty, "-g"], capture_output=True, text=True).stdout.strip()


def settle(t, problems, what, seconds=5.0):
    """Polls until problems() reports none; fails with the last ones and the screen."""
    deadline = time.monotonic() + seconds
    found = problems()
    while found and time.monotonic() < deadline:
        time.sleep(0.03)
        found = problems()
    if found:
        raise Failure("%s: %s; screen:\n%s" % (what, "; ".join(found), "\n".join(t.rows())))


def output(work):
    """What the program wrote, as pipe-pane copied it to out.bin."""
    path = os.path.join(work, "out.bin")
    if not os.path.exists(path):
        return b""
    with open(path, "rb") as f:
        return f.read()


# --- The dialogue on the pane --------------------------------------------------------------

PROMPT = "What year do you want? "
PROMPT_ROW = 12            # the banner takes rows 1 to 11 of a fresh pane
QUESTION = "Do you wish to try another year?"
KEY_PROMPT = "Hit any key to return to system"
# Ctrl-T's line: ten 8-column cells, cell k holding k and blanks ("1" at column 1, "2" at
# column 9, ..., "10" at column 73).
KEY_LINE = "".join(str(k).ljust(8) for k in range(1, 11))
LONE_ESC = "lone Escape"   # a step: Escape in a send-keys of its own, then a pause
ESC_PAUSE = 0.25           # well over the program's 50 ms wait for the rest of a sequence


def redirected_transcript(program, replies):
    """The session with both streams redirected: the lines the screen must show."""
    result = subprocess.run([program], input=replies, capture_output=True,
                            env={"PATH": os.environ.get("PATH", ""), "LANG": "C.UTF-8"})
    return result.stdout


def lines_of(transcript):
    return transcript.decode("utf-8", "replace").split("\r\n")


def session_years():
    return ["1981", "2024", "1700", "1582", "2099", "1999", "1900"]


def wrapped(lines):
    """The rows that lines take on the 80-column console, wrapped at the last column."""
    return [line[i:i + WIDTH] for line in lines for i in range(0, max(len(line), 1), WIDTH)]


def year_lines(program, text):
    """The transcript's rows from the reply's row to the repeat question for the reply text."""
    lines = lines_of(redirected_transcript(program, (text + "\rn").encode()))
    first = lines.index(PROMPT + text)
    last = next(i for i in range(first, len(lines)) if lines[i].startswith(QUESTION))
    return lines[first:last + 1]


def start(program, t, work, before="", record=False):
    """Starts the pane and waits until the program runs; its pid. With record, every
    output byte of the program goes to out.bin."""
    t.start(pane_script(program, work, before=before, gate=record))
    if record:
        t.tmux("pipe-pane", "-o", "-t", "t", "cat >> %s/out.bin" % work)
        open(os.path.join(work, "go"), "w").close()
    return int(t.wait_file("pid"))


def reply_problems(t, row, text, offset, key_line):
    """What differs from the reply starting on row behind the prompt, wrapped at column 80,
    the row below it blank, the cursor visible offset characters into it (so on column 1 of
    the next row when the text fills a row exactly), row 25 holding the function-key line or
    nothing."""
    rows, got = t.rows(), t.cursor()
    found = []
    want = wrapped([PROMPT + text])
    for i, line in enumerate(want + [""]):
        if row + i < HEIGHT and rows[row - 1 + i].rstrip() != line.rstrip():
            found.append("row %d %r, expected %r" % (row + i, rows[row - 1 + i], line.rstrip()))
    at = len(PROMPT) + offset
    want_cursor = (row + at // WIDTH, at % WIDTH + 1, True)
    if got != want_cursor:
        found.append("cursor %r, expected %r" % (got, want_cursor))
    last = KEY_LINE.rstrip() if key_line else ""
    if rows[HEIGHT - 1].rstrip() != last:
        found.append("row 25 %r, expected %r" % (rows[HEIGHT - 1], last))
    return found


def at_prompt(t, row=PROMPT_ROW, key_line=False):
    settle(t, lambda: reply_problems(t, row, "", 0, key_line), "the prompt")


def bell(t):
    return t.value("window_bell_flag") == "1"  # set by a BEL in a detached session, kept


class Step:
    """Keys sent in one send-keys (or a lone Escape), then the reply's text, the cursor's
    offset in it, whether the function-key line shows, and whether the bell has sounded."""

    def __init__(self, keys, text, offset, key_line=False, bell=False):
        self.keys, self.text, self.offset = keys, text, offset
        self.key_line, self.bell = key_line, bell


def typed(text, offset=None):
    return Step(("-l", text), text, len(text) if offset is None else offset)


def run_steps(t, steps, row=PROMPT_ROW):
    rang = False  # tmux keeps the bell flag once set
    for i, step in enumerate(steps):
        if step.keys == LONE_ESC:
            t.keys("Escape")
            time.sleep(ESC_PAUSE)
        else:
            t.keys(*step.keys)
        what = "after step %d %r" % (i + 1, step.keys)
        if step.bell:
            t.wait_for(lambda: bell(t), "the bell " + what)
        settle(t, lambda: reply_problems(t, row, step.text, step.offset, step.key_line), what)
        rang = rang or step.bell
        check(bell(t) == rang, "bell %s %s" % ("missing" if rang else "sounded", what))


def release(t, work, seconds=10.0):
    """Lets the pane exit; returns the status that tmux saw it exit with.

    tmux built with libutempter loses the SIGCHLD of a pane whose shell exits while the
    utempter helper's own handler is in place (tmux issue #311), which it is just when the
    pane's terminal closes: the shell stays a zombie and #{pane_dead_status} empty. A
    SIGCHLD sent to our own server makes it reap the child."""
    open(os.path.join(work, "release"), "w").close()
    deadline = time.monotonic() + seconds
    nudge = time.monotonic() + 0.3
    while time.monotonic() < deadline:
        status = t.value("pane_dead_status")
        if status:
            return status
        if time.monotonic() > nudge and t.value("pane_dead") == "1":
            os.kill(t.server, signal.SIGCHLD)
            nudge = time.monotonic() + 0.3
        time.sleep(0.03)
    raise Failure("the pane did not end (dead %s)" % t.value("pane_dead"))


def press_until_ended(t, work, key="x", seconds=5.0):
    """The key prompt discards keys pressed during its pause: press until one is taken."""
    deadline = time.monotonic() + seconds
    status = os.path.join(work, "status")
    while not os.path.exists(status) and time.monotonic() < deadline:
        t.keys(key)
        end = time.monotonic() + 0.3
        while not os.path.exists(status) and time.monotonic() < end:
            time.sleep(0.02)
    check(os.path.exists(status), "no end after the key prompt")


def expect_status(t, work, status):
    check(t.wait_file("status") == str(status), "exit status %s, expected %d"
          % (t.wait_file("status"), status))
    expect_settings_kept(t)
    dead = release(t, work)
    check(dead == str(status), "pane_dead_status %s, expected %d" % (dead, status))


def expect_end_screen(t, work):
    """After the end: row 25 empty, the whole screen scrolling again, the cursor visible."""
    t.wait_file("status")  # before the pane ends, whose end tmux may note on the screen
    check(t.rows()[HEIGHT - 1].strip() == "", "row 25 after the end: %r" % t.rows()[HEIGHT - 1])
    check(t.region() == "0-%d" % (HEIGHT - 1), "scroll region %s after the end" % t.region())
    check(t.value("cursor_flag") == "1", "cursor not visible after the end")


# --- The cursor's shapes, from the output bytes --------------------------------------------

SHAPE = re.compile(rb"\x1b\[(\d*) q")
VISIBILITY = re.compile(rb"\x1b\[\?25([hl])")


def shown_with(data):
    """The cursor shape that the output leaves the cursor shown with, or None when the
    output leaves it hidden."""
    shows = list(VISIBILITY.finditer(data))
    if not shows or shows[-1].group(1) != b"h":
        return None
    shapes = SHAPE.findall(data[:shows[-1].start()])
    return shapes[-1].decode() if shapes else ""


def restored_cursor_problems(data):
    found = []
    hidden = data.rfind(b"\x1b[?25l")
    if b"\x1b[0 q" not in data[hidden + 1:]:
        found.append("no DECSCUSR 0 after the last hide")
    if shown_with(data) is None:
        found.append("the cursor left hidden")
    return found


def expect_restored_cursor(t, work):
    """The output's end shows the cursor in the terminal's default shape (the pipe to
    out.bin may lag behind the screen)."""
    def problems():
        data = output(work)
        found = restored_cursor_problems(data)
        return found + ["output ends %r" % data[-120:]] if found else []
    settle(t, problems, "the cursor at the end")
    check(t.cursor()[2], "cursor not visible after the end")


def read_to_end(fd, seconds=10.0):
    """Everything read from fd until every write end is closed."""
    data = b""
    deadline = time.monotonic() + seconds
    while True:
        check(time.monotonic() < deadline, "the output did not end; it ends %r" % data[-100:])
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            chunk = os.read(fd, 65536)
            if not chunk:
                return data
            data += chunk


# --- The program's process -----------------------------------------------------------------

def process_state(pid):
    """The state letter of /proc/PID/stat (R, S, T, Z ...); None when the process is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None


def cpu_seconds(pid):
    """The CPU time the process has used, user and system."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


# --- A bare pseudo terminal ----------------------------------------------------------------

# The variables by which a terminal or its host tells what it is: none for the pseudo
# terminal, whatever terminal runs the tests.
HOST_VARIABLES = ("TMUX", "STY", "INSIDE_EMACS", "ZUTTY_VERSION", "KONSOLE_VERSION",
                  "ALACRITTY_WINDOW_ID", "ALACRITTY_SOCKET", "KITTY_WINDOW_ID")


class Pty:
    """The program on a new 80x25 pseudo terminal that is its controlling terminal, and that
    answers nothing unless the test writes the answer; `ignored` signals set to SIG_IGN
    before it starts (as nohup does), and no core files. TERM=xterm and a UTF-8 locale,
    unless `env` says otherwise (None: unset); `descriptors`: the limit on open files
    (ulimit -n)."""

    def __init__(self, program, ignored=(), env=None, descriptors=None):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", HEIGHT, WIDTH, 0, 0))
        self.settings = termios.tcgetattr(self.slave)
        self.output = b""
        slave = self.slave

        def controlling_terminal():
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            if descriptors is not None:
                resource.setrlimit(resource.RLIMIT_NOFILE, (descriptors, descriptors))
            for sig in ignored:
                signal.signal(sig, signal.SIG_IGN)

        self.started = time.monotonic()
        self.process = subprocess.Popen(
            [program], stdin=slave, stdout=slave, stderr=slave, preexec_fn=controlling_terminal,
            env={k: v for k, v in {**{k: v for k, v in os.environ.items()
                                      if k not in HOST_VARIABLES},
                                   "TERM": "xterm", "LANG": "C.UTF-8", **(env or {})}.items()
                 if v is not None})

    def read_until(self, wanted, seconds=3.0):
        """Output until `wanted` appears; the time it took since the start."""
        deadline = time.monotonic() + seconds
        while wanted not in self.output:
            left = deadline - time.monotonic()
            check(left > 0, "no %r within %s s; output %r" % (wanted, seconds, self.output[-300:]))
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                self.output += os.read(self.master, 4096)
        return time.monotonic() - self.started

    def type(self, data):
        os.write(self.master, data)

    def read_round(self, seconds=3.0, since=0):
        """Output until a round of questions has come whole after `since`: its two cursor
        position requests."""
        deadline = time.monotonic() + seconds
        while self.output[since:].count(b"\x1b[6n") < 2:
            left = deadline - time.monotonic()
            check(left > 0, "no round within %s s: %r" % (seconds, self.output[-300:]))
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                self.output += os.read(self.master, 4096)

    def at_prompt(self):
        """Answers the start's round (the cursor at the top left, twice) and waits for the
        prompt."""
        self.read_round()
        os.write(self.master, b"\x1b[1;1R\x1b[1;1R")
        self.read_until(b"What year do you want? ")

    def finish(self, seconds=5, settings_kept=True):
        """The exit status (negative: the signal), the rest of the output read; with
        settings_kept, the terminal's settings must be as found."""
        status = self.process.wait(timeout=seconds)
        while select.select([self.master], [], [], 0)[0]:
            try:
                data = os.read(self.master, 4096)
            except OSError:
                break
            if not data:
                break
            self.output += data
        if settings_kept:
            check(termios.tcgetattr(self.slave) == self.settings, "terminal settings not as found")
        return status

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)
        os.close(self.slave)


# --- The runner ----------------------------------------------------------------------------

def run_tests(tests, tmux=True):
    """Runs the test named by the command line, PROGRAM TEST_NAME, from tests. A tmux test
    is called with (program, Tmux, folder), a pseudo-terminal test (tmux=False) with the
    program alone. Exit status 0: passed; 1: failed; 77: skipped, the reason printed."""
    program, name = os.path.abspath(sys.argv[1]), sys.argv[2]
    if tmux and shutil.which("tmux") is None:
        print("skipped: tmux is not installed")
        return SKIP
    if not tmux:
        return report(lambda: tests[name](program))
    work = tempfile.mkdtemp(prefix="easter-tty-")
    t = Tmux(work)
    try:
        return report(lambda: tests[name](program, t, work))
    finally:
        t.stop()
        shutil.rmtree(work, ignore_errors=True)


def report(test):
    """Runs test; its exit status, the failure printed."""
    try:
        return SKIP if test() == SKIP else 0
    except Failure as failure:
        print("FAILED:", failure)
        return 1
