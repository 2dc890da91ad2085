#!/usr/bin/env python3
"""Standard input a pipe: the program takes a byte at a time, so what it does not use stays
in the pipe for the next reader; a pipe fed slowly is waited on; the interrupt signal is the
break at once, whether the pipe is empty or holds bytes the program has not reached.

    pipe_test.py PROGRAM TEST_NAME

Exit 0: passed; 1: failed.
"""
import fcntl
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

from harness import (SKIP, Failure, check, process_state, read_to_end, redirected_transcript,
                     run_tests)

BREAK = b"*Break*"
ENV = {"PATH": os.environ.get("PATH", ""), "LANG": "C.UTF-8"}


def start_on_pipe(program, stdout, command=None):
    """The program (or a shell command running it as "$1") with standard input the read end
    of a new pipe; the process and the write end."""
    read_end, write_end = os.pipe()
    argv = [program] if command is None else ["sh", "-c", command, "sh", program]
    process = subprocess.Popen(argv, stdin=read_end, stdout=stdout, stderr=subprocess.DEVNULL,
                               env=ENV)
    os.close(read_end)
    return process, write_end


def asleep(pid, seconds=5.0):
    """Waits until the process sleeps (blocked in a read, a poll or a write)."""
    deadline = time.monotonic() + seconds
    while process_state(pid) != "S":
        check(time.monotonic() < deadline, "the program did not come to a wait")
        time.sleep(0.01)


def read_until(fd, wanted, seconds=5.0):
    """Output until `wanted` appears: the program has its handlers by then."""
    data = b""
    deadline = time.monotonic() + seconds
    while wanted not in data:
        left = deadline - time.monotonic()
        check(left > 0, "no %r within %s s; output %r" % (wanted, seconds, data[-100:]))
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            chunk = os.read(fd, 65536)
            check(chunk != b"", "the output ended before %r" % wanted)
            data += chunk
    return data


def held(fd):
    """The bytes waiting in the pipe whose read end is fd."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


def test_rest_stays_in_the_pipe(program):
    """{ easter; cat; } on a pipe: cat shows exactly what the session left unused, after an
    orderly end and after an end of the input inside a reply."""
    cases = [
        # (the session, what follows it)
        (b"1995\rn", b"the rest\r\n"),
        (b"1995\ry2024\rN", b"y1999\rn"),
        (b"1995\r2", b"000\rn\x00\xff"),
    ]
    for session, rest in cases:
        print("session %r, rest %r" % (session, rest))
        out_read, out_write = os.pipe()
        process, write_end = start_on_pipe(program, out_write, '"$1"; cat')
        os.close(out_write)
        os.write(write_end, session + rest)
        os.close(write_end)
        got = read_to_end(out_read)
        os.close(out_read)
        process.wait(timeout=5)
        want = redirected_transcript(program, session) + rest
        check(got == want, "output ends %r, expected it to end %r" % (got[-60:], want[-60:]))


def test_slowly_fed_pipe(program):
    """A pipe written a byte at a time with pauses, so that the program waits on it empty
    before every byte: the session is the same, byte for byte, as with all of it there,
    and whenever the program waits, what it wrote so far is there, up to the prompt or
    the question it waits at."""
    session = b"1995\ry2024\rn"
    full = redirected_transcript(program, session)
    out_read, out_write = os.pipe()
    process, write_end = start_on_pipe(program, out_write)
    os.close(out_write)
    fcntl.fcntl(out_read, fcntl.F_SETFL, os.O_NONBLOCK)
    got = b""
    for byte in session:
        asleep(process.pid)
        try:
            got += os.read(out_read, 65536)
        except BlockingIOError:
            pass
        check(full.startswith(got) and got.endswith(b"? "),
              "waiting for %r, the output ends %r" % (bytes([byte]), got[-40:]))
        os.write(write_end, bytes([byte]))
    os.close(write_end)
    fcntl.fcntl(out_read, fcntl.F_SETFL, 0)
    got += read_to_end(out_read)
    os.close(out_read)
    check(process.wait(timeout=5) == 0, "exit status %s" % process.returncode)
    check(got == full, "output %r" % got[-120:])


def test_break_on_an_empty_pipe(program):
    """The interrupt signal while the program waits on an empty pipe that stays open: the
    break at once at the prompt and inside a reply; at the question it is dropped, as the
    console drops Ctrl-Break there, and the next byte answers the question."""
    prompt, question = b"What year do you want? ", b"another year? "
    farewell = b"\r\nThank you, please use me again.\r\nPeace ...\r\n"
    cases = [
        # (where, typed before the signal, shown then, typed after it, status, output's end)
        ("at the prompt", b"", prompt, b"", 130, prompt + BREAK),
        ("inside a reply", b"19", prompt, b"", 130, prompt + BREAK),
        ("at the question", b"1995\r", question, b"n", 0, question + farewell),
    ]
    for where, typed, shown, after, want_status, want_end in cases:
        out_read, out_write = os.pipe()
        process, write_end = start_on_pipe(program, out_write)
        os.close(out_write)
        try:
            os.write(write_end, typed)
            got = read_until(out_read, shown)
            asleep(process.pid)
            time.sleep(0.05)  # asleep: in the poll, or on its way there
            sent = time.monotonic()
            process.send_signal(signal.SIGINT)
            if after:
                time.sleep(0.1)
                asleep(process.pid)
                os.write(write_end, after)
            try:
                status = process.wait(timeout=2)
            except subprocess.TimeoutExpired:
                raise Failure("%s: no end within 2 s of the signal" % where)
            took = time.monotonic() - sent
            got += read_to_end(out_read)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            os.close(write_end)
            os.close(out_read)
        print("%s: exit %d after %.3f s" % (where, status, took))
        check(status == want_status, "%s: exit status %d, expected %d"
              % (where, status, want_status))
        check(got.endswith(want_end), "%s: output ends %r" % (where, got[-60:]))


def break_with_bytes_waiting(program, source):
    """The interrupt signal while the program is held in a write to a full output pipe, with
    many turns still in its input (a pipe, or a file read ahead in blocks): the break comes
    before the next byte is taken, and the input keeps every byte the program did not use
    (a pipe holds them; a file is sought back to the first of them). The years are out of
    range, so that every byte is a reply's wherever the write is held: at the question a
    break is dropped, as the console drops it."""
    turns = b"".join(b"%d\r" % (1000 + i % 500) for i in range(3000))
    data = turns + b"1995\rn"
    full = redirected_transcript(program, data)
    out_read, out_write = os.pipe()
    if source == "pipe":
        in_read, in_write = os.pipe()
        fcntl.fcntl(in_write, fcntl.F_SETPIPE_SZ, 1 << 20)
        check(fcntl.fcntl(in_write, fcntl.F_GETPIPE_SZ) >= len(data), "the input pipe is too small")
        os.write(in_write, data)
        os.close(in_write)
    else:
        in_read = os.memfd_create("session")
        os.write(in_read, data)
        os.lseek(in_read, 0, os.SEEK_SET)
    process = subprocess.Popen([program], stdin=in_read, stdout=out_write,
                               stderr=subprocess.DEVNULL, env=ENV)
    os.close(out_write)
    try:
        # The output pipe fills (a turn writes some 150 bytes, the pipe holds 64 KiB): the
        # program then sleeps in a write, far from the session's end.
        deadline = time.monotonic() + 5
        while held(out_read) < 32768 or process_state(process.pid) != "S":
            check(time.monotonic() < deadline, "the output pipe did not fill")
            time.sleep(0.01)
        process.send_signal(signal.SIGINT)
        got = read_to_end(out_read)
        status = process.wait(timeout=5)
        rest = b""
        while True:
            chunk = os.read(in_read, 65536)
            if not chunk:
                break
            rest += chunk
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        os.close(out_read)
        os.close(in_read)
    check(status == 130, "exit status %d, expected 130" % status)
    check(got.endswith(BREAK), "output ends %r" % got[-60:])
    used = len(data) - len(rest)
    check(data.endswith(rest) and 0 < used < len(turns), "%d of %d bytes used" % (used, len(data)))
    mine = got[:-len(BREAK)]
    # What was written before the break is the session on the bytes used, up to the wait
    # for the next one: the bytes used are exactly the ones that output needed.
    check(full.startswith(mine), "the output before the break is not the session's")
    check(redirected_transcript(program, data[:used]).startswith(mine) and
          not redirected_transcript(program, data[:used - 1]).startswith(mine),
          "the program took %d bytes, more or fewer than the output before the break needed"
          % used)
    print("the program used %d bytes of %d, wrote %d bytes, then the break"
          % (used, len(data), len(mine)))


def test_break_with_bytes_waiting(program):
    break_with_bytes_waiting(program, "pipe")


def test_break_with_a_file_read_ahead(program):
    break_with_bytes_waiting(program, "file")


# --- Output gathered while the next read cannot wait --------------------------------------
#
# A signal sent by strace as the program enters its Nth read comes while output is gathered
# (the input holds every byte at once). Whatever the program does with it, a reader of the
# output must find, by the stop or the end, at least every byte written before that read
# (the program writes them before any read that may wait, as when it waits on the pipe
# after byte N - 1), in order, and nothing else of the session.

GATHER_SESSION = b"1995\ry" * 999 + b"1995\rn"  # 6,000 bytes: two blocks of a file
# A sanitizer build's leak check cannot run under ptrace, and fails the end if it tries.
TRACED_ENV = dict(ENV, ASAN_OPTIONS="detect_leaks=0")


def strace_or_skip():
    if shutil.which("strace") is None:
        print("skipped: strace is not installed")
        return False
    return True


def signal_at_read(program, source, signame, call, nth):
    """strace's command line: `signame` sent as the program enters its `nth` `call` of
    standard input. The calls on other descriptors before it (a dynamic loader's reads)
    are counted in a run of its own."""
    with tempfile.NamedTemporaryFile() as trace:
        stdin = session_input(source, GATHER_SESSION)
        subprocess.run(["strace", "-o", trace.name, "-e", "trace=" + call, program],
                       stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=TRACED_ENV)
        os.close(stdin)
        calls = [line for line in open(trace.name) if line.startswith(call + "(")]
    on_stdin = [i for i, line in enumerate(calls) if line.startswith(call + "(0,")]
    check(len(on_stdin) >= nth, "the program made %d %s calls of standard input, not %d"
          % (len(on_stdin), call, nth))
    return ["strace", "-o", "/dev/null", "-e", "trace=" + call,
            "-e", "inject=%s:signal=%s:when=%d" % (call, signame, on_stdin[nth - 1] + 1)]


def output_before_wait(program, data):
    """What the program has written when it waits on a pipe holding `data`, still open."""
    read_end, write_end = os.pipe()
    out_read, out_write = os.pipe()
    process = subprocess.Popen([program], stdin=read_end, stdout=out_write,
                               stderr=subprocess.DEVNULL, env=ENV)
    os.close(read_end)
    os.close(out_write)
    os.write(write_end, data)
    got = b""
    try:
        quiet = 0
        while quiet < 3:  # asleep, and nothing more for 0.3 s
            ready, _, _ = select.select([out_read], [], [], 0.1)
            if ready:
                chunk = os.read(out_read, 65536)
                check(chunk != b"", "the program ended on a pipe still open")
                got += chunk
                quiet = 0
            elif process_state(process.pid) == "S":
                quiet += 1
    finally:
        process.kill()
        process.wait()
        os.close(write_end)
        os.close(out_read)
    return got


def session_input(source, data):
    """Standard input holding `data`: a filled pipe whose write end is closed, or a file."""
    if source == "pipe":
        read_end, write_end = os.pipe()
        fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, 1 << 20)
        os.write(write_end, data)
        os.close(write_end)
        return read_end
    fd = os.memfd_create("session")
    os.write(fd, data)
    os.lseek(fd, 0, os.SEEK_SET)
    return fd


def test_signal_end_while_gathering(program):
    """SIGTERM while output is gathered, the input a pipe (read a byte a call) or a file
    (read 4 KB a call), the output a pipe or a terminal that takes no escape sequences: the
    end comes with exit status 143 once the gathered bytes are out, in order; on the
    terminal the end's own line end follows them, as the row they leave is open (a file's
    gathered bytes go out as its next block is read, the prompt last)."""
    if not strace_or_skip():
        return SKIP
    full = redirected_transcript(program, GATHER_SESSION)
    cases = [
        # (input, output, the read the signal comes at, the bytes of input before it, the
        # end's own bytes)
        ("pipe", "pipe", ("preadv2", 700), 699, b""),
        ("file", "pipe", ("read", 2), 4096, b""),
        ("file", "dumb terminal", ("read", 2), 4096, b"\r\n"),
    ]
    for source, output, (call, number), before, end in cases:
        what = "%s to %s" % (source, output)
        floor = output_before_wait(program, GATHER_SESSION[:before])
        stdin = session_input(source, GATHER_SESSION)
        if output == "pipe":
            out_read, out_write = os.pipe()
            fcntl.fcntl(out_write, fcntl.F_SETPIPE_SZ, 1 << 20)
            env = TRACED_ENV
        else:
            out_read, out_write = os.openpty()
            attributes = termios.tcgetattr(out_write)
            attributes[1] &= ~termios.OPOST  # the bytes as written
            termios.tcsetattr(out_write, termios.TCSANOW, attributes)
            env = dict(TRACED_ENV, TERM="dumb")
        process = subprocess.Popen(signal_at_read(program, source, "SIGTERM", call, number)
                                   + [program],
                                   stdin=stdin, stdout=out_write, stderr=subprocess.DEVNULL,
                                   env=env)
        os.close(stdin)
        os.close(out_write)
        try:
            got = read_to_end(out_read)
            status = process.wait(timeout=10)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            os.close(out_read)
        check(status == -signal.SIGTERM, "%s: exit status %d" % (what, status))
        check(got.endswith(end), "%s: the output does not end with %r: %r" % (what, end, got[-40:]))
        gathered = got[:len(got) - len(end)]
        check(full.startswith(gathered), "%s: the output is not the session's: %r"
              % (what, gathered[-60:]))
        check(len(gathered) >= len(floor), "%s: %d bytes out, fewer than the %d written"
              " before the read the signal came at" % (what, len(gathered), len(floor)))
        print("%s: %d bytes, then the end's %r (%d before the signal's read)"
              % (what, len(gathered), end, len(floor)))


def test_stop_while_gathering(program):
    """SIGTSTP while output is gathered: the program stops once the gathered bytes are out,
    every byte written before the read the signal came at among them; continued, it ends
    the session, and the whole output is the session's, byte for byte."""
    if not strace_or_skip():
        return SKIP
    full = redirected_transcript(program, GATHER_SESSION)
    floor = output_before_wait(program, GATHER_SESSION[:699])
    stdin = session_input("pipe", GATHER_SESSION)
    out_read, out_write = os.pipe()
    fcntl.fcntl(out_write, fcntl.F_SETPIPE_SZ, 1 << 20)
    # strace's own log tells the stop: a traced program is in the tracing stop ("t") at
    # every traced call too, which a busy machine makes long enough to be seen.
    log = tempfile.NamedTemporaryFile()
    command = signal_at_read(program, "pipe", "SIGTSTP", "preadv2", 700)
    command[command.index("/dev/null")] = log.name
    # A process group of its own, whose parent (this test) is in another group of the same
    # session: the kernel discards a stop sent into an orphaned group, as the group the
    # test runs in may be (started by a runner that has since left, or in a new session).
    tracer = subprocess.Popen(command + [program],
                              stdin=stdin, stdout=out_write, stderr=subprocess.DEVNULL,
                              env=TRACED_ENV, process_group=0)
    os.close(stdin)
    os.close(out_write)
    try:
        deadline = time.monotonic() + 30  # strace and a sanitized build are slow under load
        while b"--- stopped by SIGTSTP ---" not in open(log.name, "rb").read():
            check(time.monotonic() < deadline and tracer.poll() is None,
                  "the program did not stop")
            time.sleep(0.01)
        pid = int(open("/proc/%d/task/%d/children" % (tracer.pid, tracer.pid)).read().split()[0])
        time.sleep(0.1)
        fcntl.fcntl(out_read, fcntl.F_SETFL, os.O_NONBLOCK)
        try:
            shown = os.read(out_read, 1 << 20)
        except BlockingIOError:
            shown = b""
        fcntl.fcntl(out_read, fcntl.F_SETFL, 0)
        check(full.startswith(shown), "stopped: the output is not the session's: %r"
              % shown[-60:])
        check(len(shown) >= len(floor), "stopped with %d bytes out, fewer than the %d written"
              " before the read the signal came at" % (len(shown), len(floor)))
        os.kill(pid, signal.SIGCONT)
        got = shown + read_to_end(out_read)
        status = tracer.wait(timeout=10)
    finally:
        if tracer.poll() is None:
            tracer.kill()
            tracer.wait()
        os.close(out_read)
        log.close()
    check(status == 0, "exit status %d" % status)
    check(got == full, "continued: the whole output is not the session's")
    print("stopped with %d bytes out (%d before the signal's read); %d in all"
          % (len(shown), len(floor), len(got)))


TESTS = {name[5:]: f for name, f in list(globals().items()) if name.startswith("test_")}

if __name__ == "__main__":
    sys.exit(run_tests(TESTS, tmux=False))
