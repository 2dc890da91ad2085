"""The hosts of hosts_test.py: how each is started in the tmux pane, the keys it passes on,
and the script it runs the program in.

The hosts:
  screen   GNU screen (its socket folder in the run's folder);
  tmux     tmux inside tmux (the inner server on a socket in the run's folder, no status);
  vim      Vim's :terminal (`vim -u DEFAULTS -c 'terminal ++curwin ...'`);
  nvim     Neovim's :terminal, in terminal mode;
  emacs    Emacs' ansi-term (`emacs -nw -Q`), in char mode;
  ssh      ssh to an sshd of the test's own on 127.0.0.1, with a host key and a user key
           made for the run;
  mosh     mosh over that ssh;
  dvtm     dvtm, which inherits the pane's TMUX though it is not tmux;
  xtermjs  xterm.js: a headless xterm.js terminal on a node-pty pseudo terminal, no tmux
           (tests/xtermjs/host.js; the versions pinned there);
  pane     the tmux pane itself, no host between.

Where a host takes a key itself, the session types the key's Ctrl-letter twin from the
reply editor's table instead: Emacs takes Ins (Ctrl-R is typed), Esc (Ctrl-U) and Ctrl-End
(Ctrl-E), and its char mode reads Ctrl-C as its own prefix (Ctrl-C Ctrl-C sends one);
Neovim 0.7 garbles Ctrl-End (Ctrl-E is typed).
"""
import os
import shlex
import shutil
import signal
import subprocess
import sys
import time

from harness import Failure, Skip

HERE = os.path.dirname(os.path.abspath(__file__))
ENDED = "[the program ended]"


# --- The hosts ---------------------------------------------------------------------------------

# The keys each host passes on as typed, as tmux send-keys names; a host's own keys are
# replaced by their Ctrl-letter twins.
PLAIN_KEYS = {"Home": ["Home"], "Ins": ["IC"], "Del": ["DC"], "End": ["End"],
              "BSpace": ["BSpace"], "C-Left": ["C-Left"], "C-End": ["C-End"],
              "C-Right": ["C-Right"], "Tab": ["Tab"], "Esc": ["Escape"], "C-t": ["C-t"],
              "C-c": ["C-c"], "Enter": ["Enter"], "Right": ["Right"]}
TWINS = {
    "emacs": {"Ins": ["C-r"], "Esc": ["C-u"], "C-End": ["C-e"], "C-c": ["C-c", "C-c"]},
    "nvim": {"C-End": ["C-e"]},
    # dvtm drops the editing keys with Ctrl.
    "dvtm": {"C-Left": ["C-b"], "C-Right": ["C-f"], "C-End": ["C-e"]},
}


def host_command(host, work, script):
    """The pane's command that runs the script in the host."""
    run = "sh " + shlex.quote(script)
    if host == "screen":
        return "SCREENDIR=%s/screens screen -q -c /dev/null -S easter %s" % (work, run)
    if host == "tmux":
        return ("unset TMUX; tmux -S %s/inner.socket -f /dev/null new-session -s i %s \\; "
                "set-option status off" % (work, shlex.quote(run)))
    if host == "vim":
        return "vim -u DEFAULTS -i NONE -c %s" % shlex.quote("terminal ++curwin " + run)
    if host == "nvim":
        return "nvim -u NONE -i NONE -c %s -c startinsert" % shlex.quote("terminal " + run)
    if host == "emacs":
        lisp = '(progn (menu-bar-mode -1) (ansi-term "%s") (delete-other-windows))' % script
        # A home of its own: Emacs compiles its terminal's Lisp into ~/.emacs.d at start,
        # and two Emacs doing that in one folder at once can fail to start.
        return "HOME=%s emacs -nw -Q --eval %s" % (shlex.quote(work), shlex.quote(lisp))
    if host == "dvtm":
        # dvtm inherits TMUX from the pane, and is not tmux.
        return "dvtm %s" % shlex.quote(run)
    if host in ("ssh", "mosh"):
        return Ssh.client_command(host, work, script)
    if host in ("xtermjs", "pane"):
        return run
    raise Failure("no host %s" % host)


HOST_BINARY = {"screen": "screen", "tmux": "tmux", "vim": "vim", "nvim": "nvim",
               "emacs": "emacs", "ssh": "ssh", "mosh": "mosh", "xtermjs": "node",
               "dvtm": "dvtm", "pane": "tmux"}


class Ssh:
    """An sshd of the run's own on 127.0.0.1 and a spare port, with a host key and a user
    key made for the run in its folder; ended by its pid."""

    def __init__(self, work):
        self.work = work
        self.process = None
        for tool in ("/usr/sbin/sshd", "ssh-keygen"):
            if shutil.which(tool) is None:
                raise Skip("%s is not installed" % tool)
        for key in ("host_key", "user_key"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f",
                            os.path.join(work, key)], check=True)
        shutil.copy(os.path.join(work, "user_key.pub"), os.path.join(work, "authorized_keys"))
        os.makedirs("/run/sshd", exist_ok=True)  # sshd's privilege separation folder
        import socket
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        config = os.path.join(work, "sshd_config")
        with open(config, "w") as f:
            f.write("ListenAddress 127.0.0.1\nPort %d\nHostKey %s/host_key\n"
                    "AuthorizedKeysFile %s/authorized_keys\nPidFile %s/sshd.pid\n"
                    "UsePAM no\nStrictModes no\nPermitRootLogin prohibit-password\n"
                    "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                    "AcceptEnv LANG LC_*\nPrintMotd no\nPrintLastLog no\n"
                    % (self.port, work, work, work))
        with open(os.path.join(work, "ssh_config"), "w") as f:
            f.write("Host *\n  Port %d\n  IdentityFile %s/user_key\n  IdentitiesOnly yes\n"
                    "  UserKnownHostsFile %s/known_hosts\n  StrictHostKeyChecking no\n"
                    "  LogLevel ERROR\n  SendEnv LANG\n" % (self.port, work, work))
        self.log = open(os.path.join(work, "sshd.log"), "wb")
        self.process = subprocess.Popen(["/usr/sbin/sshd", "-D", "-e", "-f", config],
                                        stdout=self.log, stderr=self.log)
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise Skip("sshd did not start: %s" % open(self.log.name).read()[-300:])
            with socket.socket() as s:
                if s.connect_ex(("127.0.0.1", self.port)) == 0:
                    return
            time.sleep(0.05)
        raise Failure("sshd takes no connection on port %d" % self.port)

    @staticmethod
    def client_command(host, work, script):
        user = os.environ.get("USER") or __import__("pwd").getpwuid(os.getuid()).pw_name
        ssh = "ssh -F %s/ssh_config" % work
        if host == "ssh":
            return "%s -t %s@127.0.0.1 %s" % (ssh, user, shlex.quote("sh " + script))
        return ("LANG=C.UTF-8 mosh --no-init --ssh=%s %s@127.0.0.1 -- sh %s"
                % (shlex.quote(ssh), user, shlex.quote(script)))

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=3)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


def end_leftovers(work):
    """Ends every process that still runs a file of the run's folder (a mosh-server, a
    screen or an inner tmux server that outlived its client), by its pid."""
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == os.getpid():
            continue
        try:
            with open("/proc/%s/cmdline" % name, "rb") as f:
                command = f.read()
        except OSError:
            continue
        if work.encode() in command:
            try:
                os.kill(int(name), signal.SIGKILL)
            except OSError:
                pass


# --- What the host runs ------------------------------------------------------------------------

# The hosts that answer the questions of the probe (DECRQSS for the cursor style, DECRQM for
# the modes 7, 25 and 1036), asked before the program and after it.
PROBED = ("vim", "nvim", "xtermjs")
PROBE = os.path.join(HERE, "..", "emulators", "probe.py")
# The hosts whose cursor, as the pane (or xterm.js) shows it, is the program's terminal's.
# Neovim 0.7 draws its own (the probe's DECRQM tells its terminal's after the end).
CURSOR_SHOWN = ("screen", "tmux", "vim", "emacs", "ssh", "mosh", "xtermjs", "pane")
RELAY = os.path.join(HERE, "relay.py")
# The shell's lines before the program on a 300 ms link, which the start must leave in place.
SHELL_LINES = ["one", "two", "three", "four"]


def run_script(program, work, probe, delay=None, before=""):
    """What the host runs: its size and settings (and the probe's answers), a cleared
    screen, the program (its pid and status in files), the settings after (and the probe's
    answers), a line of the shell's, `seq 40`; then it waits for the test's release (or the
    end of the run's folder)."""
    probe = "%s %s" % (shlex.quote(sys.executable), shlex.quote(PROBE)) if probe else ":"
    return "\n".join([
        "W=%s" % shlex.quote(work),
        "export W LANG=C.UTF-8",
        "echo up > $W/up",
        "while [ -d $W ] && [ ! -e $W/go ]; do sleep 0.02; done",
        "stty size > $W/size.part && mv $W/size.part $W/size",
        "stty -g > $W/before",
        "%s $W/found" % probe,
        "printf '\\033[H\\033[2J%s'" % before,
        "printf '%s\\n'" % "\\n".join(SHELL_LINES) if delay and delay < 1 else ":",
        "export RELAY_LOG=$W/relay.log",
        "sh -c 'echo $$ > $W/pid; exec %s'" % (
            " ".join(shlex.quote(a) for a in (sys.executable, RELAY, str(delay), program))
            if delay else shlex.quote(program)),
        "echo $? > $W/status",
        "stty -g > $W/after",
        "%s $W/left" % probe,
        "echo '%s'" % ENDED,
        "while [ -d $W ] && [ ! -e $W/scroll ]; do sleep 0.02; done",
        "seq 40",
        "stty size > $W/scrolled",
        "while [ -d $W ] && [ ! -e $W/release ]; do sleep 0.05; done",
        "",
    ])
