"""foot, the Wayland terminal, for the emulator tests: a headless sway of the run's own, run
as the unprivileged user nobody (sway refuses root) with a private XDG_RUNTIME_DIR in the
run's folder, whose configuration starts one floating foot window of 80x25; the keys come
from wtype through the seat's virtual keyboard, one wtype kept running so that the seat
keeps its keyboard. foot's screen is read only at the resize, by a key of its own that pipes
its text (its rows with text, the rows it wrapped itself joined); the other tests use the
program's output log and the probe's answers, as for the other X terminals. sway resizes its
window.
"""
import json
import os
import pwd
import shlex
import shutil
import subprocess
import time

from xdisplay import HEIGHT, WIDTH, Failure, Skip, check, end_process

USER = "nobody"

# wtype's names for the keys of the tests; a Ctrl key is wtype -M ctrl ... -m ctrl.
WTYPE_KEYS = {
    "Home": ["-k", "Home"], "End": ["-k", "End"], "Ins": ["-k", "Insert"],
    "Del": ["-k", "Delete"], "BSpace": ["-k", "BackSpace"], "Tab": ["-k", "Tab"],
    "Esc": ["-k", "Escape"], "Enter": ["-k", "Return"],
    "C-Left": ["-M", "ctrl", "-k", "Left", "-m", "ctrl"],
    "C-Right": ["-M", "ctrl", "-k", "Right", "-m", "ctrl"],
    "C-End": ["-M", "ctrl", "-k", "End", "-m", "ctrl"],
    "C-t": ["-M", "ctrl", "-k", "t", "-m", "ctrl"],
    "C-c": ["-M", "ctrl", "-k", "c", "-m", "ctrl"],
    "C-Enter": ["-M", "ctrl", "-k", "Return", "-m", "ctrl"],
    "C-BSpace": ["-M", "ctrl", "-k", "BackSpace", "-m", "ctrl"],
    "C-Tab": ["-M", "ctrl", "-k", "Tab", "-m", "ctrl"],
    "C-2": ["-M", "ctrl", "-k", "2", "-m", "ctrl"],
    "C-Pause": ["-M", "ctrl", "-k", "Pause", "-m", "ctrl"],
}


class FootTerminal:
    name = "foot"

    def __init__(self, work):
        for tool in ("sway", "foot", "wtype", "setpriv"):
            if shutil.which(tool) is None:
                raise Skip("%s is not installed" % tool)
        try:
            user = pwd.getpwnam(USER)
        except KeyError:
            raise Skip("no user %s to run sway as" % USER)
        if os.getuid() != 0:
            raise Skip("sway refuses root, and only root can run it as %s here" % USER)
        self.work = work
        self.uid, self.gid = user.pw_uid, user.pw_gid
        self.runtime = os.path.join(work, "runtime")
        os.mkdir(self.runtime, 0o700)
        for path in (work, self.runtime):
            os.chown(path, self.uid, self.gid)
        self.sway = self.keeper = None
        self.display = None
        self.columns, self.lines = WIDTH, HEIGHT

    def as_user(self, command, **options):
        env = {"HOME": self.work, "XDG_RUNTIME_DIR": self.runtime, "LANG": "C.UTF-8",
               "TMPDIR": self.work,
               "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        if self.display:
            env["WAYLAND_DISPLAY"] = self.display
        env.update(options.pop("env", {}))
        return subprocess.Popen(["setpriv", "--reuid=%d" % self.uid, "--regid=%d" % self.gid,
                                 "--clear-groups"] + command, env=env, cwd=self.work,
                                **options)

    def start(self, command):
        config = os.path.join(self.work, "sway.config")
        with open(config, "w") as f:
            f.write("default_border none\ndefault_floating_border none\n"
                    "for_window [app_id=\"foot\"] floating enable\n"
                    "exec foot -c %s -W %dx%d %s\n"
                    % (self.foot_config(), WIDTH, HEIGHT,
                       " ".join(shlex.quote(c) for c in command)))
        self.errors = open(os.path.join(self.work, "emulator.log"), "wb")
        self.sway = self.as_user(
            ["sway", "-c", config], stdout=self.errors, stderr=self.errors,
            env={"WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                 "WLR_RENDERER": "pixman", "WLR_HEADLESS_OUTPUTS": "1"})
        deadline = time.monotonic() + 10
        while self.display is None and time.monotonic() < deadline:
            if self.sway.poll() is not None:
                raise Skip("sway did not start: %s" % self.emulator_log())
            names = [n for n in os.listdir(self.runtime)
                     if n.startswith("wayland-") and not n.endswith(".lock")]
            if names:
                self.display = names[0]
            else:
                time.sleep(0.05)
        if self.display is None:
            raise Skip("no Wayland display of sway's within 10 s")
        self.keeper = self.as_user(["wtype", "-s", "86400000"], stdout=self.errors,
                                   stderr=self.errors)

    def foot_config(self):
        """No padding, so that the window is its cells; and a key of our own that pipes the
        screen's text to the file "screen" (foot's pipe-visible)."""
        path = os.path.join(self.work, "foot.ini")
        screen = os.path.join(self.work, "screen")
        with open(path, "w") as f:
            f.write("[main]\npad=0x0\n[key-bindings]\n"
                    "pipe-visible=[sh -c \"cat > %s.part && mv %s.part %s\"] Control+Shift+F12\n"
                    % (screen, screen, screen))
        return path

    def screen_now(self):
        """The screen's rows, as foot pipes them at our key."""
        path = os.path.join(self.work, "screen")
        if os.path.exists(path):
            os.remove(path)
        self.wtype("-M", "ctrl", "-M", "shift", "-k", "F12", "-m", "shift", "-m", "ctrl")
        deadline = time.monotonic() + 5
        while not os.path.exists(path) and time.monotonic() < deadline:
            time.sleep(0.02)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace").split("\n")

    def swaymsg(self, *args):
        sockets = [n for n in os.listdir(self.runtime) if n.startswith("sway-ipc.")]
        check(sockets, "no sway IPC socket")
        process = self.as_user(["swaymsg"] + list(args), stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT,
                               env={"SWAYSOCK": os.path.join(self.runtime, sockets[0])})
        out, _ = process.communicate(timeout=20)
        check(process.returncode == 0, "swaymsg %s: %s" % (" ".join(args), out[-300:]))
        return out.decode("utf-8", "replace")

    def resize(self, width, height=HEIGHT):
        """foot's window made width x height cells, by sway, from its cells' size now."""
        def window(node):
            if node.get("app_id") == "foot":
                return node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                found = window(child)
                if found:
                    return found
            return None
        rect = window(json.loads(self.swaymsg("-t", "get_tree")))["rect"]
        cell_width = rect["width"] // self.columns
        cell_height = rect["height"] // self.lines
        self.swaymsg('[app_id="foot"] resize set %d px %d px'
                     % (width * cell_width, height * cell_height))
        self.columns, self.lines = width, height

    def emulator_log(self):
        with open(os.path.join(self.work, "emulator.log"), "rb") as f:
            return f.read().decode("utf-8", "replace").strip()[-300:]

    def wtype(self, *args):
        process = self.as_user(["wtype", "-d", "15"] + list(args), stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
        try:
            out, _ = process.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            raise Failure("wtype %s did not end" % " ".join(args))
        if process.returncode != 0:
            raise Failure("wtype %s: %s" % (" ".join(args), out.decode(errors="replace")))

    def type(self, text):
        self.wtype(text)

    def keys(self, *names):
        for name in names:
            self.wtype(*WTYPE_KEYS[name])

    def esc_digit(self, digit):
        """Esc and the digit within 10 ms: one wtype, 5 ms between the keys."""
        process = self.as_user(["wtype", "-d", "5", "-k", "Escape", digit],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        out, _ = process.communicate(timeout=20)
        if process.returncode != 0:
            raise Failure("wtype Escape %s: %s" % (digit, out.decode(errors="replace")))

    def pump(self, seconds):
        time.sleep(seconds)

    def rows(self):
        return None

    def cursor(self):
        return None

    def stop(self):
        for process in (self.keeper, self.sway):
            if process is not None:
                end_process(process)
        if self.sway is not None:
            self.errors.close()
