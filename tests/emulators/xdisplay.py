"""The X side of the emulator tests: a private X server (Xvfb) and the X terminal
emulators on it (xterm, st, urxvt), typed into with xdotool. Every part of the tests raises
the outcomes of harness.py (Failure, Skip).
"""
import fcntl
import json
import os
import shlex
import shutil
import signal
import socket
import struct
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tty"))
from harness import Failure, Skip, check  # noqa: E402,F401

WIDTH, HEIGHT = 80, 25
# The variables by which a terminal tells what it is.
TERMINAL_VARIABLES = ("TMUX", "STY", "VTE_VERSION", "KONSOLE_VERSION", "KITTY_WINDOW_ID",
                      "ALACRITTY_WINDOW_ID", "TERM_PROGRAM", "XTERM_VERSION", "VIM_TERMINAL",
                      "NVIM", "INSIDE_EMACS")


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
        "-xrm", "*printAttributes: 0", "-xrm", "*printerExtent: true",
        "-xrm", "*cursorBlink: false", "-e"] + command,
    # st's printer (-o) gets its screen at a media copy; the session turns off its copy of
    # every output byte first (CSI 4 i).
    "st": lambda title, work, command: [
        "st", "-t", title, "-g", "%dx%d" % (WIDTH, HEIGHT), "-o", "%s/st.io" % work,
        "-e"] + command,
    "pterm": lambda title, work, command: [
        "pterm", "-T", title, "-geometry", "%dx%d" % (WIDTH, HEIGHT), "-e"] + command,
    "mlterm": lambda title, work, command: [
        "mlterm", "-T", title, "-g", "%dx%d" % (WIDTH, HEIGHT), "-e"] + command,
    "urxvt": lambda title, work, command: [
        "urxvt", "-title", title, "-geometry", "%dx%d" % (WIDTH, HEIGHT), "-e"] + command,
    # kitty with none of the user's configuration but an underline cursor, its screen read by
    # remote control on a socket in the run's folder.
    "kitty": lambda title, work, command: [
        "kitty", "--config", "NONE", "-o", "allow_remote_control=yes",
        "--listen-on", "unix:%s/kitty.socket" % work,
        "-o", "initial_window_width=%dc" % WIDTH, "-o", "initial_window_height=%dc" % HEIGHT,
        "-o", "remember_window_size=no", "-o", "cursor_shape=underline",
        "-o", "clear_all_shortcuts=yes",  # Ctrl-Tab and the other keys of its own freed
        "-T", title] + command,
    "alacritty": lambda title, work, command: [
        "alacritty", "--config-file", alacritty_config(work), "-t", title, "-e"] + command,
    "zutty": lambda title, work, command: [
        "zutty", "-title", title, "-geometry", "%dx%d" % (WIDTH, HEIGHT), "-e"] + command,
    "eterm": lambda title, work, command: [
        "Eterm", "-T", title, "-g", "%dx%d" % (WIDTH, HEIGHT), "-e"] + command,
    # qterminal takes its command as one string, and its size from its settings; it is found
    # by its pid.
    "qterminal": lambda title, work, command: [
        "qterminal", "-e", " ".join(shlex.quote(c) for c in command)],
    # Konsole sets its window's title from the session; it is found by its pid.
    "konsole": lambda title, work, command: [
        "konsole", "--nofork", "--separate", "--hide-menubar", "--hide-tabbar",
        "-p", "TerminalColumns=%d" % WIDTH, "-p", "TerminalRows=%d" % HEIGHT, "-e"] + command,
}

# The emulators that draw with OpenGL get Mesa's software renderer on the X server that
# has no GPU; Konsole is a Qt program and gets Qt's X11 platform.
EXTRA_ENV = {
    "kitty": {"LIBGL_ALWAYS_SOFTWARE": "1"},
    "alacritty": {"LIBGL_ALWAYS_SOFTWARE": "1"},
    "konsole": {"QT_QPA_PLATFORM": "xcb", "LIBGL_ALWAYS_SOFTWARE": "1"},
    "qterminal": {"QT_QPA_PLATFORM": "xcb", "LIBGL_ALWAYS_SOFTWARE": "1"},
    "zutty": {"LIBGL_ALWAYS_SOFTWARE": "1"},
}


def alacritty_config(work):
    """An alacritty configuration of the run's own: the window 80x25, nothing else."""
    path = os.path.join(work, "alacritty.yml")
    with open(path, "w") as f:
        f.write("window:\n  dimensions:\n    columns: %d\n    lines: %d\n" % (WIDTH, HEIGHT))
    return path

# xdotool key names for the bytes-free description of a key press.
XDOTOOL_KEYS = {
    "Home": "Home", "End": "End", "Right": "Right", "Ins": "Insert", "Del": "Delete", "BSpace": "BackSpace",
    "C-Left": "ctrl+Left", "C-Right": "ctrl+Right", "C-End": "ctrl+End", "Esc": "Escape",
    "Tab": "Tab", "C-t": "ctrl+t", "C-c": "ctrl+c", "Enter": "Return",
    "C-Enter": "ctrl+Return", "C-BSpace": "ctrl+BackSpace", "C-Tab": "ctrl+Tab",
    "C-2": "ctrl+2", "C-Pause": "ctrl+Pause",
    # the keypad with Num Lock off
    "KP_Home": "KP_Home", "KP_End": "KP_End", "KP_Ins": "KP_Insert", "KP_Del": "KP_Delete",
    "KP_Left": "KP_Left", "KP_Right": "KP_Right",
}


# A terminal that sends nothing for a key gets the key's Ctrl-letter twin of the reply
# editor's table instead: pterm has no Ctrl-End (Ctrl-E); mlterm's keypad Del sends nothing
# (the Del of the editing block instead).
TWINS = {"pterm": {"C-End": "ctrl+e"}, "mlterm": {"KP_Del": "Delete"}}


class XTerminal:
    """An X terminal emulator of ours on the display, found by its unique title; keys go
    to it through xdotool (XTEST, as from a keyboard) once it has the input focus."""

    def __init__(self, name, display, work):
        self.name, self.work = name, work
        # TMPDIR: the emulator's own temporary files (Konsole's history) in the run's folder
        self.env = dict(os.environ, DISPLAY=display, LANG="C.UTF-8", TMPDIR=work,
                        **EXTRA_ENV.get(name, {}))
        # the terminal's own variables only, not those of a terminal the tests run in
        for variable in ("TERM",) + TERMINAL_VARIABLES:
            self.env.pop(variable, None)
        self.process = None
        self.window = None
        self.height = HEIGHT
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
            if self.name in ("konsole", "qterminal"):
                found = self.xdotool("search", "--onlyvisible", "--pid",
                                     str(self.process.pid), check_status=False)
            else:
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
        if self.name == "qterminal":
            self.fit_window()

    def pty_size(self):
        """The rows and columns of the terminal's pty, as its child (the session's shell)
        has it; None before the child is there."""
        try:
            children = open("/proc/%d/task/%d/children"
                            % (self.process.pid, self.process.pid)).read().split()
            with open(os.readlink("/proc/%s/fd/0" % children[0]), "rb") as tty:
                rows, columns = struct.unpack("HHHH", fcntl.ioctl(tty, termios.TIOCGWINSZ,
                                                                  b"\0" * 8))[:2]
            return rows, columns
        except (OSError, IndexError):
            return None

    def fit_window(self):
        """A terminal that takes no size in cells (qterminal): its window resized in pixels
        until its pty is 80x25, scaled by the cells it has each time."""
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            size = self.pty_size()
            if size == (HEIGHT, WIDTH):
                return
            geometry = self.xdotool("getwindowgeometry", "--shell", self.window)
            values = dict(line.split("=") for line in geometry.split() if "=" in line)
            if size is not None and size[0] > 0 and size[1] > 0:
                width = int(values["WIDTH"]) + round((WIDTH - size[1]) * int(values["WIDTH"])
                                                     / (size[1] + 2))
                height = int(values["HEIGHT"]) + round((HEIGHT - size[0]) * int(values["HEIGHT"])
                                                       / (size[0] + 3))
                self.xdotool("windowsize", self.window, str(width), str(height))
            time.sleep(0.2)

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
        twins = TWINS.get(self.name, {})
        self.xdotool("key", "--delay", "15", *(twins.get(n, XDOTOOL_KEYS[n]) for n in names))

    def esc_digit(self, digit):
        """Esc and the digit within 10 ms, as one quick press of each."""
        self.xdotool("key", "--delay", "5", "Escape", digit)

    def pump(self, seconds):
        time.sleep(seconds)

    def kitty_command(self, command, payload):
        """A command of kitty's remote control, sent on its socket as `kitty @` sends it (a
        DCS with the command in JSON); its answer's data, None where it failed."""
        request = {"cmd": command, "version": [0, 26, 5], "no_response": False,
                   "payload": payload}
        try:
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
                connection.settimeout(10)
                connection.connect("%s/kitty.socket" % self.work)
                connection.sendall(b"\x1bP@kitty-cmd" + json.dumps(request).encode() + b"\x1b\\")
                answer = b""
                while not answer.endswith(b"\x1b\\"):
                    chunk = connection.recv(65536)
                    if not chunk:
                        break
                    answer += chunk
        except OSError:
            return None
        start = answer.find(b"{")
        if start < 0:
            return None
        reply = json.loads(answer[start:answer.rfind(b"}") + 1])
        return reply.get("data", "") if reply.get("ok") else None

    def kitty_text(self, *options):
        """get-text of the screen, with its options --add-cursor, --add-wrap-markers."""
        payload = {"extent": "screen"}
        for option in options:
            payload[{"--add-cursor": "cursor", "--add-wrap-markers": "wrap_markers"}[option]] = True
        return self.kitty_command("get-text", payload)

    def cursor_codes(self):
        """kitty: the codes its screen's text ends with for the cursor (visibility, place,
        blinking, and a shape only when one was set, not the configured one)."""
        text = self.kitty_text("--add-cursor")
        return text[text.rfind("\n", 0, len(text) - 1) + 1:] if text else None

    def rows(self):
        """The screen as the terminal shows it: kitty's through its remote control; xterm's
        only once the session script asked for it (media copy); None for the others."""
        if self.name == "kitty":
            # the rows of a line kitty wrapped itself (at a resize) apart, by its markers
            text = self.kitty_text("--add-wrap-markers")
            # (CR at a wrap, CR LF at a line's end)
            if text is None:
                return None
            return text.replace("\r\n", "\n").replace("\r", "\n").split("\n")
        path = os.path.join(self.work, "screen")
        if self.name != "xterm" or not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace").split("\n")

    def cursor(self):
        return None

    def resize(self, width, height=HEIGHT):
        """The window made width columns wide and height rows high: kitty by its remote
        control, the others by xdotool in their size hints' cells."""
        if self.name == "kitty":
            done = self.kitty_command("resize-os-window", {
                "width": width, "height": height, "unit": "cells", "incremental": False,
                "action": "resize", "self": False})
            check(done is not None, "kitty's resize-os-window failed")
        else:
            self.xdotool("windowsize", "--usehints", self.window, str(width), str(height))
        self.height = height

    def shell_tty(self):
        shell = open("/proc/%d/task/%d/children" % (self.process.pid, self.process.pid)).read()
        return os.readlink("/proc/%s/fd/0" % shell.split()[0])

    def screen_now(self):
        """The screen of xterm or st as it is now: a media copy asked on the terminal's own
        pty (the session shell's), which xterm's printer command writes to the file
        "screen", and st appends to its printer file, one line a row."""
        path = os.path.join(self.work, "screen" if self.name == "xterm" else "st.io")
        if self.name == "xterm" and os.path.exists(path):
            os.remove(path)
        size = os.path.getsize(path) if os.path.exists(path) else 0
        with open(self.shell_tty(), "wb", buffering=0) as f:
            f.write(b"\x1b[i")
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            if self.name == "xterm" and os.path.exists(path):
                return self.rows()
            if self.name == "st" and os.path.exists(path):
                with open(path, "rb") as f:
                    f.seek(size)
                    dump = f.read()
                if dump.count(b"\n") >= self.height:
                    return dump.decode("utf-8", "replace").split("\n")[:self.height]
            time.sleep(0.02)
        return None

    def stop(self):
        if self.process is not None:
            end_process(self.process)
            self.errors.close()


LAUNCH_BINARY = {"xterm": "xterm", "st": "st", "urxvt": "urxvt", "kitty": "kitty",
                 "alacritty": "alacritty", "konsole": "konsole", "pterm": "pterm",
                 "zutty": "zutty", "mlterm": "mlterm", "eterm": "Eterm",
                 "qterminal": "qterminal"}
