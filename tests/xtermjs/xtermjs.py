"""xterm.js as a host of the host tests: host.js (a headless xterm.js terminal on a node-pty
pseudo terminal) driven with one JSON line a request. It stands where the tmux pane stands
for the other hosts: start, keys by tmux's names (or "-l" and a literal text), rows, stop.

The versions of @xterm/headless and node-pty are pinned by package.json and
package-lock.json beside this file; `npm ci` in this folder installs them (.ci/run does).
"""
import json
import os
import shutil
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))


def missing():
    """Why xterm.js cannot run here, or None."""
    if shutil.which("node") is None:
        return "node is not installed"
    for package in ("@xterm/headless", "node-pty"):
        if not os.path.isdir(os.path.join(HERE, "node_modules", package)):
            return "%s is not installed (npm ci in tests/xtermjs)" % package
    return None


# The variables by which a terminal tells what it is, which a test run inside another
# terminal would pass on.
TERMINAL_VARIABLES = ("TMUX", "STY", "VTE_VERSION", "KONSOLE_VERSION", "KITTY_WINDOW_ID",
                      "ALACRITTY_WINDOW_ID", "TERM_PROGRAM", "XTERM_VERSION", "VIM_TERMINAL",
                      "NVIM", "INSIDE_EMACS")


def own_environment(work):
    """The environment of the program's shell: none of the outer terminal's variables, and
    the name that VS Code's terminal, which is xterm.js, gives itself."""
    env = {k: v for k, v in os.environ.items() if k not in TERMINAL_VARIABLES}
    return dict(env, TMPDIR=work, TERM_PROGRAM="vscode")


class XtermJs:
    def __init__(self, work, width=80, height=25):
        self.work, self.width, self.height = work, width, height
        self.process = None

    def start(self, script):
        path = os.path.join(self.work, "pane.sh")
        with open(path, "w") as f:
            f.write(script)
        self.errors = open(os.path.join(self.work, "node.log"), "wb")
        self.process = subprocess.Popen(
            ["node", os.path.join(HERE, "host.js"), str(self.width), str(self.height),
             "sh", path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.errors,
            cwd=self.work, env=own_environment(self.work))

    def ask(self, **request):
        self.process.stdin.write((json.dumps(request) + "\n").encode())
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError("host.js ended: %s" % open(self.errors.name).read()[-300:])
        answer = json.loads(line)
        if "error" in answer:
            raise RuntimeError("host.js: %s" % answer["error"])
        return answer

    def keys(self, *names):
        if names[0] == "-l":
            self.ask(op="type", text=names[1])
            return
        for name in names:
            self.ask(op="key", name=name)

    def rows(self):
        return self.ask(op="screen")["rows"]

    def cursor(self):
        screen = self.ask(op="screen")
        row, column = screen["cursor"]
        return row, column, screen["shown"]

    def resize(self, width, height):
        self.width, self.height = width, height
        self.ask(op="resize", columns=width, rows=height)

    def stop(self):
        if self.process is None:
            return
        self.process.stdin.close()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
        self.errors.close()
