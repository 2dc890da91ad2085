"""The test host for VTE: a Vte.Terminal of 80x25 in a Gtk window of our own on the test's
X display, running the session on its own pseudo terminal. Keys go in with feed_child, as
the bytes VTE sends for them (xterm's, with the program's modes); the screen and the cursor
come out through VTE's own API (get_text_range row by row, get_cursor_position). Gtk's main
loop runs only while the test waits (pump).

Imported by emulators_test.py, in a Python that has gi with the Vte 2.91 and Gtk 3.0
typelibs, once DISPLAY names the test's X server.
"""
import os
import time

from xdisplay import HEIGHT, TERMINAL_VARIABLES, WIDTH, Skip

# The bytes VTE sends for these keys with the program's modes (xterm's defaults).
VTE_KEYS = {
    "Home": b"\x1b[H", "End": b"\x1b[F", "Right": b"\x1b[C", "Ins": b"\x1b[2~", "Del": b"\x1b[3~",
    "BSpace": b"\x7f", "C-Left": b"\x1b[1;5D", "C-Right": b"\x1b[1;5C",
    "C-End": b"\x1b[1;5F", "Esc": b"\x1b", "Tab": b"\t", "C-t": b"\x14", "C-c": b"\x03",
    "Enter": b"\r",
}


class VteTerminal:
    name = "vte"

    def __init__(self, display, work):
        os.environ["DISPLAY"] = display
        os.environ["GDK_BACKEND"] = "x11"
        os.environ["NO_AT_BRIDGE"] = "1"          # no accessibility bus to look for
        os.environ["GSETTINGS_BACKEND"] = "memory"  # nothing written to dconf
        os.environ["XDG_RUNTIME_DIR"] = work
        # the session gets VTE's own variables, not those of a terminal the tests run in
        for variable in TERMINAL_VARIABLES:
            os.environ.pop(variable, None)
        import gi
        gi.require_version("Vte", "2.91")
        gi.require_version("Gtk", "3.0")
        from gi.repository import GLib, Gtk, Vte
        self.GLib, self.Gtk, self.Vte = GLib, Gtk, Vte
        # get_text_range's deprecation warning about its attribute array, on every call
        GLib.log_set_handler("VTE", GLib.LogLevelFlags.LEVEL_WARNING, lambda *a: None, None)
        if not Gtk.init_check(None)[0]:
            raise Skip("Gtk cannot open the display %s" % display)
        self.work = work
        self.child = None
        self.window = None
        self.spawn_error = None

    def start(self, command):
        Gtk, Vte, GLib = self.Gtk, self.Vte, self.GLib
        self.terminal = Vte.Terminal()
        self.terminal.set_size(WIDTH, HEIGHT)
        self.terminal.set_scrollback_lines(100)
        self.window = Gtk.Window()
        self.window.add(self.terminal)
        self.window.show_all()

        def spawned(terminal, pid, error, *data):
            self.child = pid if pid > 0 else None
            self.spawn_error = error

        env = ["LANG=C.UTF-8"]
        self.terminal.spawn_async(Vte.PtyFlags.DEFAULT, self.work, command, env,
                                  GLib.SpawnFlags.SEARCH_PATH, None, None, -1, None,
                                  spawned, None)
        deadline = time.monotonic() + 10
        while self.child is None and self.spawn_error is None and time.monotonic() < deadline:
            self.pump(0.02)
        if self.child is None:
            raise Skip("VTE did not start the session: %s" % self.spawn_error)

    def pump(self, seconds):
        """Runs Gtk's main loop for that long: VTE reads its pty and updates its screen."""
        deadline = time.monotonic() + seconds
        while True:
            while self.Gtk.events_pending():
                self.Gtk.main_iteration_do(False)
            if time.monotonic() >= deadline:
                return
            time.sleep(0.005)

    def feed(self, data):
        self.terminal.feed_child(data)
        self.pump(0.02)

    def type(self, text):
        for c in text:  # one key at a time, as typed
            self.feed(c.encode())

    def keys(self, *names):
        for name in names:
            self.feed(VTE_KEYS[name])

    def rows(self):
        """The 25 rows of the screen (not the scrollback above it), each read on its own
        (get_text would join the rows of a wrapped line), trailing blanks cut."""
        self.pump(0)
        top = self.top()
        width = self.terminal.get_column_count()
        return [(self.terminal.get_text_range(row, 0, row, width, None, None)[0] or "")
                .rstrip("\n").rstrip()
                for row in range(top, top + self.terminal.get_row_count())]

    def top(self):
        """The screen's first row, counted as VTE counts rows (from the scrollback's)."""
        return int(self.terminal.get_vadjustment().get_upper()) - self.terminal.get_row_count()

    def resize(self, width, height=HEIGHT):
        """The terminal's size changed, as by its window: the pty too, so a SIGWINCH."""
        # the window made that many character cells narrower or wider, as by a user
        window_width, window_height = self.window.get_size()
        cells = width - self.terminal.get_column_count()
        lines = height - self.terminal.get_row_count()
        self.window.resize(window_width + cells * self.terminal.get_char_width(),
                           window_height + lines * self.terminal.get_char_height())
        deadline = time.monotonic() + 5
        while ((self.terminal.get_column_count(), self.terminal.get_row_count())
               != (width, height) and time.monotonic() < deadline):
            self.pump(0.02)
        self.pump(0.05)

    def cursor(self):
        """(row, column) on the screen, counted from 1. In its pending-wrap state VTE
        reports the column past the last one, where no cursor is drawn."""
        self.pump(0)
        column, row = self.terminal.get_cursor_position()
        return row - self.top() + 1, column + 1

    def stop(self):
        if self.child is not None:
            try:
                os.kill(self.child, 9)
            except OSError:
                pass
            deadline = time.monotonic() + 2
            while time.monotonic() < deadline:
                try:
                    if os.waitpid(self.child, os.WNOHANG)[0]:
                        break
                except ChildProcessError:
                    break
                self.pump(0.02)
        if self.window is not None:
            self.window.destroy()
            self.pump(0.05)
