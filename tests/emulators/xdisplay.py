"""The X side of the emulator tests: a private X server (Xvfb) and the X terminal
emulators on it (xterm, st, urxvt), typed into with xdotool; and the test's outcomes
(Failure, Skip) that every part of the tests raises.
"""
import os
import shutil
import signal
import subprocess
import time

WIDTH, HEIGHT = 80, 25


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# --- The X server ----------------------------------------------------------------------------

class Xvfb:
    """A private X server on the first free display (-displayfd), listening on no TCP port
    and on no socket file in /tmp (the abstract socket only), ended by its pid."""

    def __init__(self, work):
        if shutil.which("Xvfb") is None:
            raise Skip("Xvfb is not installed")
        read_end, write_end = os.pipe()
        self.log = open(os.path.join(work, "xvfb.log"), "wb")
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-nolisten", "unix",
             "-noreset", "-screen", "0", "1024x768x24", "-nocursor"],
            pass_fds=(write_end,), stdout=self.log, stderr=self.log)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 10
        os.set_blocking(read_end, False)
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            if self.process.poll() is not None:
                break
            try:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
            except BlockingIOError:
                time.sleep(0.02)
        os.close(read_end)
        if not number.strip():
            self.stop()
            raise Skip("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        # the server takes clients once it answers one
        while not self.answers() and time.monotonic() < deadline:
            time.sleep(0.05)
        if not self.answers():
            self.stop()
            raise Skip("Xvfb on %s takes no client" % self.display)

    def answers(self):
        if shutil.which("xdotool") is None:
            return True
        return subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True,
                              env=dict(os.environ, DISPLAY=self.display)).returncode == 0

    def stop(self):
        end_process(self.process)
        self.log.close()


def end_process(process, seconds=3.0):
    """Ends a child of ours by its pid: SIGTERM, then SIGKILL after a while."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def kill_pid(pid):
    try:
        os.kill(pid, signal.SIGKILL)
    except OSError:
        pass


# --- The X terminals -----------------------------------------------------------------------

# How each terminal is started: its title, its size 80x25, and the command it runs.
LAUNCH = {
    "xterm": lambda title, work, command: [
        "xterm", "-T", title, "-geometry", "%dx%d" % (WIDTH, HEIGHT),
        "-xrm", "*printerCommand: cat > %s/screen.part && mv %s/screen.part %s/screen"
        % (work, work, work),
        "-xrm", "*printAttributes: 0", "-xrm", "*cursorBlink: false", "-e"] + command,
    "st": lambda title, work, command: [
        "st", "-t", title, "-g", "%dx%d" % (WIDTH, HEIGHT), "-e"] + command,
    "urxvt": lambda title, work, command: [
        "urxvt", "-title", title, "-geometry", "%dx%d" % (WIDTH, HEIGHT), "-e"] + command,
}

# xdotool key names for the bytes-free description of a key press.
XDOTOOL_KEYS = {
    "Home": "Home", "End": "End", "Ins": "Insert", "Del": "Delete", "BSpace": "BackSpace",
    "C-Left": "ctrl+Left", "C-Right": "ctrl+Right", "C-End": "ctrl+End", "Esc": "Escape",
    "Tab": "Tab", "C-t": "ctrl+t", "C-c": "ctrl+c", "Enter": "Return",
}


class XTerminal:
    """An X terminal emulator of ours on the display, found by its unique title; keys go
    to it through xdotool (XTEST, as from a keyboard) once it has the input focus."""

    def __init__(self, name, display, work):
        self.name, self.work = name, work
        self.env = dict(os.environ, DISPLAY=display, LANG="C.UTF-8")
        self.env.pop("TERM", None)
        self.process = None
        self.window = None
        if shutil.which(LAUNCH_BINARY[name]) is None:
            raise Skip("%s is not installed" % LAUNCH_BINARY[name])
        if shutil.which("xdotool") is None:
            raise Skip("xdotool is not installed")

    def start(self, command):
        title = "easter-test-%d" % os.getpid()
        self.errors = open(os.path.join(self.work, "emulator.log"), "wb")
        self.process = subprocess.Popen(LAUNCH[self.name](title, self.work, command),
                                        env=self.env, stdout=self.errors, stderr=self.errors,
                                        cwd=self.work)
        deadline = time.monotonic() + 10
        while self.window is None and time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise Skip("%s did not start: %s" % (self.name, self.emulator_log()))
            found = self.xdotool("search", "--onlyvisible", "--name", "^%s$" % title,
                                 check_status=False)
            if found.split():
                self.window = found.split()[0]
            else:
                time.sleep(0.05)
        if self.window is None:
            raise Skip("no window of %s within 10 s" % self.name)
        self.xdotool("windowfocus", "--sync", self.window)
        self.xdotool("mousemove", "--window", self.window, "40", "40")

    def emulator_log(self):
        with open(os.path.join(self.work, "emulator.log"), "rb") as f:
            return f.read().decode("utf-8", "replace").strip()[-300:]

    def xdotool(self, *args, check_status=True):
        try:
            result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True,
                                    text=True, timeout=20)
        except subprocess.TimeoutExpired:
            raise Failure("xdotool %s did not end" % " ".join(args))
        if check_status and result.returncode != 0:
            raise Failure("xdotool %s: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def type(self, text):
        self.xdotool("type", "--delay", "15", text)

    def keys(self, *names):
        self.xdotool("key", "--delay", "15", *(XDOTOOL_KEYS[n] for n in names))

    def pump(self, seconds):
        time.sleep(seconds)

    def rows(self):
        """The screen as the terminal prints it: xterm only, and only once the session
        script asked for it (media copy)."""
        path = os.path.join(self.work, "screen")
        if self.name != "xterm" or not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace").split("\n")

    def cursor(self):
        return None

    def stop(self):
        if self.process is not None:
            end_process(self.process)
            self.errors.close()


LAUNCH_BINARY = {"xterm": "xterm", "st": "st", "urxvt": "urxvt"}
