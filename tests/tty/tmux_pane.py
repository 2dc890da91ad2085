"""The pane: the program on a pane of a private tmux server (80x25), the script the pane
runs, and the waits and checks on what the pane shows and the program wrote."""
import os
import signal
import subprocess
import time

from checks import HEIGHT, WIDTH, Failure, check
from processes import process_state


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
