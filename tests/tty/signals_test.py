#!/usr/bin/env python3
"""The program's ends by a signal, on a bare pseudo terminal and on redirected streams: every
signal whose default action ends a process gives the terminal back as found and ends the
program with that signal; one ignored from the start stays ignored; the end gives the unread
rest of a file on standard input back.

    signals_test.py PROGRAM TEST_NAME

Exit 0: passed; 1: failed.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

from harness import (Pty, check, process_state, read_to_end, redirected_transcript,
                     run_tests)

PROMPT = b"What year do you want? "
AUTOWRAP_ON = b"\x1b[?7h"
REGION_WHOLE = b"\x1b[r"

# Every signal whose default action ends the process (terminate or core), by name.
FATAL = ["HUP", "QUIT", "ILL", "TRAP", "ABRT", "BUS", "FPE", "USR1", "SEGV", "USR2", "ALRM",
         "TERM", "STKFLT", "XCPU", "XFSZ", "VTALRM", "PROF", "IO", "PWR", "SYS",
         "RTMIN", "RTMIN+1", "RTMAX-1", "RTMAX"]


def signal_number(name):
    if name.startswith("RTMIN") or name.startswith("RTMAX"):
        base = signal.SIGRTMIN if name.startswith("RTMIN") else signal.SIGRTMAX
        return int(base) + int(name[5:] or "0")
    return int(getattr(signal, "SIG" + name))


def fatal_problems(program, name):
    """What goes wrong when signal `name` comes while the program waits for the year."""
    sig = signal_number(name)
    session = Pty(program)
    try:
        session.at_prompt()
        raw = termios.tcgetattr(session.slave)
        if raw == session.settings:
            return ["the terminal was not in raw mode at the prompt"]
        at_signal = len(session.output)
        os.kill(session.process.pid, sig)
        try:
            status = session.finish(settings_kept=False)
        except subprocess.TimeoutExpired:
            return ["still running 5 s after the signal"]
        found = []
        if status != -sig:
            found.append("exit status %d, expected death by signal %d" % (status, sig))
        if termios.tcgetattr(session.slave) != session.settings:
            found.append("terminal settings not as found")
        after = session.output[at_signal:]
        for sequence, what in ((AUTOWRAP_ON, "autowrap on"), (REGION_WHOLE, "the region reset")):
            if sequence not in after:
                found.append("no %s (%r) after the signal; output after it %r"
                             % (what, sequence, after[-120:]))
        return found
    finally:
        session.close()


def test_fatal_signals(program):
    """Each signal of the table while the year is awaited: the program dies of that signal
    (so a shell sees 128 + n), the settings as found, autowrap on and the scroll region
    whole again."""
    failures = []
    for name in FATAL:
        found = fatal_problems(program, name)
        print("SIG%s: %s" % (name, "; ".join(found) if found else "restored"))
        failures += ["SIG%s: %s" % (name, f) for f in found]
    check(not failures, "\n".join(failures))


def test_ignored_signal_stays_ignored(program):
    """A signal ignored when the program starts (SIGHUP under nohup, SIGUSR1 by a trap)
    stays ignored: the session goes on to its orderly end."""
    ignored = (signal.SIGHUP, signal.SIGUSR1, signal.SIGRTMIN)
    session = Pty(program, ignored)
    try:
        session.at_prompt()
        for sig in ignored:
            os.kill(session.process.pid, sig)
        time.sleep(0.2)
        check(session.process.poll() is None, "ended by an ignored signal: %s"
              % session.process.poll())
        os.write(session.master, b"1981\r")
        session.read_until(b"Do you wish to try another year? ")
        os.write(session.master, b"n")
        session.read_until(b"Peace ...")
        check(session.finish(settings_kept=False) == 0, "exit status")
        check(termios.tcgetattr(session.slave) == session.settings, "terminal settings")
    finally:
        session.close()


# --- A file on standard input, given back at a signal ---------------------------------------

def full_pipe(room):
    """A pipe filled to the brim, then `room` bytes read out again: a writer blocks once it
    has written about that much. The read and write ends, and the bytes left in it."""
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    held = 0
    chunk = b"f" * 4096
    while True:
        try:
            held += os.write(write_end, chunk)
        except BlockingIOError:
            break
    os.set_blocking(write_end, True)
    drained = 0
    while drained < room:
        drained += len(os.read(read_end, min(4096, room - drained)))
    return read_end, write_end, held - drained


def test_signal_gives_input_back(program):
    """{ easter; cat; } < file, SIGTERM while the program is blocked mid-session on a full
    output pipe: cat shows the file from the first byte the program did not use."""
    turns = [str(1600 + i) + "\ry" for i in range(300)]
    data = "".join(turns).encode() + b"\rn"
    transcript = redirected_transcript(program, data)
    check(len(transcript) > 20000, "the session's output is too short to block")
    work = tempfile.mkdtemp(prefix="easter-signals-")
    path = os.path.join(work, "input.txt")
    with open(path, "wb") as f:
        f.write(data)
    pidfile = path + ".pid"
    read_end, write_end, held = full_pipe(8192)
    shell = None
    try:
        shell = subprocess.Popen(
            ["sh", "-c", '{ sh -c \'echo $$ > "$2"; exec "$1"\' sh "$1" "$2"; cat; } < "$3"',
             "sh", program, pidfile, path],
            stdout=write_end, stderr=subprocess.DEVNULL, start_new_session=True,
            env={"PATH": os.environ.get("PATH", ""), "LANG": "C.UTF-8"})
        os.close(write_end)
        write_end = -1
        deadline = time.monotonic() + 5
        while not (os.path.exists(pidfile) and os.path.getsize(pidfile) > 0):
            check(time.monotonic() < deadline, "the program did not start")
            time.sleep(0.02)
        with open(pidfile) as f:
            pid = int(f.read())
        # Blocked in its write: asleep, with the file read.
        while process_state(pid) != "S" or read_position(pid) == 0:
            check(time.monotonic() < deadline, "the program did not block on the pipe")
            time.sleep(0.02)
        os.kill(pid, signal.SIGTERM)
        combined = read_to_end(read_end)
        shell.wait(timeout=5)
    finally:
        if shell is not None and shell.poll() is None:
            shell.kill()
            shell.wait()
        for fd in (read_end, write_end):
            if fd >= 0:
                os.close(fd)
        shutil.rmtree(work, ignore_errors=True)
    got = combined[held:]
    used = given_back_at(program, got, data, transcript)
    check(used is not None, "the rest of the file does not follow the program's output; "
          "the output ends %r" % got[-200:])
    check(0 < used < len(data), "the program used %d of %d bytes" % (used, len(data)))
    print("the program used %d bytes; cat showed the %d after them" % (used, len(data) - used))


def read_position(pid):
    """The file offset of the program's standard input."""
    try:
        with open("/proc/%d/fdinfo/0" % pid) as f:
            for line in f:
                if line.startswith("pos:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def given_back_at(program, got, data, transcript):
    """The number of input bytes k for which `got` is what the program wrote having used
    data[:k] (a beginning of its session on data[:k] alone), followed by data[k:]; None when
    there is no such k."""
    for used in range(1, len(data)):
        rest = data[used:]
        if not got.endswith(rest):
            continue
        mine = got[:len(got) - len(rest)]
        if transcript.startswith(mine) and redirected_transcript(program, data[:used]).startswith(mine):
            return used
    return None


TESTS = {name[5:]: f for name, f in list(globals().items()) if name.startswith("test_")}

if __name__ == "__main__":
    sys.exit(run_tests(TESTS, tmux=False))
