#!/usr/bin/env bash
# Bad input and faults, end to end: each case must end clearly, with nothing on standard
# error, and must not hang.
#   faults_test.sh PROGRAM CASE
set -u
EASTER=$1
CASE=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }
# For the cases that take away what a dynamic loader needs itself.
static_only() {
  if [ "${EASTER_LINKED_STATIC:-1}" != 1 ]; then
    echo "skipped: the program is linked dynamically, and its loader needs what the case takes away"
    exit 77
  fi
}

banner=$'\r\nEASTER IS ... !\r\nby Quorvendal\r\n\r\nThis program will compute the date of\r\nEaster for any year 1582 to 2099. It\r\nis based on a procedure formulated\r\nby the mathematician Carl Friedrich\r\nGauss in 1800 at the age of 23.\r\n'
prompt=$'\r\n\r\nWhat year do you want? '

# The program on standard input $1 (a file), output to $work/out; sets `status`.
run_on() {
  timeout 10 "$EASTER" < "$1" > "$work/out" 2> "$work/err"
  status=$?
  [ "$status" != 124 ] || fail "no end within 10 s"
  [ ! -s "$work/err" ] || fail "standard error: $(head -c 300 "$work/err")"
}

case "$CASE" in
  binary_junk)
    # Every byte value in a scrambled order, many times over: whatever it means to the
    # editor, the run ends by one of the program's own ends.
    python3 -c '
import random, sys
r = random.Random(1995)
data = bytearray()
for _ in range(64):
    block = list(range(256)); r.shuffle(block); data += bytes(block)
sys.stdout.buffer.write(bytes(data))' > "$work/in"
    run_on "$work/in"
    case "$status" in 0|6|13|62|130) ;; *) fail "exit code $status" ;; esac
    head -c ${#banner} "$work/out" | cmp -s - <(printf '%s' "$banner") || fail "no banner first"
    ;;
  nul_bytes)
    # NUL bytes are characters of the reply like any other; the reply then holds no number.
    printf '\0\0002000\rn' > "$work/in"
    run_on "$work/in"
    [ "$status" = 62 ] || fail "exit code $status, expected 62"
    printf '%s\0\0002000\r\n\r\nYear is out of range!\r\nPlease enter a year from 1582 to 2099.\r\n%s\r\nInput past end of file in module EASTER   at address ' \
      "$banner$prompt" "$prompt" > "$work/want"
    head -c "$(stat -c %s "$work/want")" "$work/out" | cmp -s - "$work/want" || fail "output: $(od -c "$work/out" | tail -5)"
    ;;
  long_line)
    # 100,000 bytes and no CR: 240 characters fit in groups of 16, the next 6,234 groups are
    # refused with a bell each, the last group is still pending at the end and is lost.
    head -c 100000 /dev/zero | tr '\0' '1' > "$work/in"
    run_on "$work/in"
    [ "$status" = 62 ] || fail "exit code $status, expected 62"
    bells=$(tr -cd '\a' < "$work/out" | wc -c)
    [ "$bells" = 6234 ] || fail "$bells bells, expected 6234"
    grep -q $'\a\r\nInput past end of file in module EASTER   at address ....:....\r\n$' "$work/out" ||
      fail "no end-of-input report behind the bells"
    ;;
  yes_until_interrupt)
    # An endless reply of y and LF: the line fills, every further character rings the bell,
    # and the interrupt signal is the break.
    "$EASTER" < <(yes) > "$work/out" 2> "$work/err" &
    pid=$!
    sleep 0.5
    kill -INT "$pid" || fail "the program is not running"
    wait "$pid"; status=$?
    [ ! -s "$work/err" ] || fail "standard error: $(head -c 300 "$work/err")"
    [ "$status" = 130 ] || fail "exit code $status, expected 130"
    tail -c 8 "$work/out" | cmp -s - <(printf '\a*Break*') || fail "no *Break* behind the bells"
    ;;
  output_full)
    # Every write fails (ENOSPC): the dialogue goes on to its end, and the status tells
    # that its output was lost, 25 (a write fault), not success; with the input a file or a
    # pipe, the output gathered or not.
    printf '1995\rn' > "$work/in"
    for command in '"$EASTER" < "$work/in"' 'cat "$work/in" | "$EASTER"' \
                   '{ printf 1995; sleep 0.2; printf "\rn"; } | "$EASTER"'; do
      EASTER=$EASTER work=$work timeout 10 bash -c "$command" > /dev/full 2> "$work/err"
      status=$?
      [ "$status" = 25 ] || fail "$command: exit code $status, expected 25"
      [ ! -s "$work/err" ] || fail "$command: standard error: $(head -c 300 "$work/err")"
    done
    ;;
  output_closed_pipe)
    # Nobody will ever read: the first write fails with EPIPE, and the program ends as a
    # filter does, by SIGPIPE; with the input a file or a pipe.
    printf '1995\ry2024\rn' > "$work/in"
    python3 - "$EASTER" "$work/in" <<'PY' || fail "see above"
import os, signal, subprocess, sys
program, session = sys.argv[1], sys.argv[2]
for source in ("file", "pipe"):
    reader, writer = os.pipe()
    os.close(reader)
    with open(session, "rb") as data:
        if source == "file":
            stdin = os.dup(data.fileno())
        else:
            stdin, feed = os.pipe()
            os.write(feed, data.read())
            os.close(feed)
    done = subprocess.run([program], stdin=stdin, stdout=writer, stderr=subprocess.PIPE,
                          timeout=10)
    os.close(stdin)
    os.close(writer)
    if done.returncode != -signal.SIGPIPE or done.stderr:
        print("%s: exit code %d, standard error %r" % (source, done.returncode, done.stderr[:300]))
        sys.exit(1)
PY
    ;;
  reader_gone_endless_input)
    # Endless replies into a reader that stops after 40 bytes: the program ends by SIGPIPE
    # at once, rather than writing on into the void until its input ends.
    python3 -c '
import sys
try:
    while True: sys.stdout.buffer.write(b"1995\ry" * 4096)
except BrokenPipeError:
    pass' 2> /dev/null | timeout 10 "$EASTER" 2> "$work/err" | head -c 40 > "$work/out"
    status=${PIPESTATUS[1]}
    [ "$status" = 141 ] || fail "exit code $status, expected 141"
    [ ! -s "$work/err" ] || fail "standard error: $(head -c 300 "$work/err")"
    [ "$(wc -c < "$work/out")" = 40 ] || fail "head did not get its 40 bytes"
    ;;
  out_of_memory)
    # Little address space and a long NO87 value: at every limit the program either runs,
    # or reports "Out of memory" in the start-up form with status 1, or dies before it has
    # written anything (the C library's own start fails); never a crash with a message on
    # standard error. A dynamic loader (and the sanitizers' run-time) needs far more
    # address space than the limits tried here.
    static_only
    python3 - "$EASTER" <<'PY' || fail "see above"
import resource, subprocess, sys
program = sys.argv[1]
reported = []
for kb in range(1100, 4100, 100):
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (kb * 1024, kb * 1024))
    done = subprocess.run([program], stdin=subprocess.DEVNULL, capture_output=True,
                          env={"NO87": "x" * 120000}, preexec_fn=limit, timeout=10)
    out, err, status = done.stdout, done.stderr, done.returncode
    # The C library's start dying before main: a signal and nothing said, or its own words.
    before_main = not out and ((status < 0 and not err) or b"glibc" in err
                               or b"shared libraries" in err)
    if status == 1 and out == b"\r\nOut of memory\r\n" and not err:
        reported.append(kb)
    elif status == 62 and out.startswith(b"x" * 120000 + b"\r\n") and not err:
        pass  # room enough: NO87's message, the dialogue, the end of the empty input
    elif not before_main:
        print("%d KB: status %d, output %r, standard error %r" % (kb, status, out[-80:], err[:200]))
        sys.exit(1)
if not reported:
    print("no limit gave the report: the test tried no limit where memory ran out")
    sys.exit(1)
PY
    ;;
  few_descriptors_pipe)
    # Standard input a pipe that stays empty, and ulimit -n 3: no descriptor is left to
    # spare, and the interrupt signal still breaks the reply at once.
    static_only
    python3 - "$EASTER" <<'PY' || fail "see above"
import resource, signal, subprocess, sys, time
program = sys.argv[1]
def limit():
    resource.setrlimit(resource.RLIMIT_NOFILE, (3, 3))
p = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                     stderr=subprocess.PIPE, preexec_fn=limit)
p.stdin.write(b"19")
p.stdin.flush()
time.sleep(0.3)
p.send_signal(signal.SIGINT)
try:
    p.wait(timeout=5)  # standard input still open: only the break can end the reply
except subprocess.TimeoutExpired:
    p.kill()
    p.wait()
    print("the break was lost: no end within 5 s")
    sys.exit(1)
p.stdin.close()
out, err = p.stdout.read(), p.stderr.read()
if p.returncode != 130 or not out.endswith(b"What year do you want? *Break*") or err:
    print("exit code %d, output %r, standard error %r" % (p.returncode, out[-40:], err[:200]))
    sys.exit(1)
PY
    ;;
  sigterm_redirected)
    mkfifo "$work/fifo"
    ("$EASTER" < "$work/fifo" > "$work/out" 2> "$work/err") &
    exec 3> "$work/fifo"
    printf '19' >&3
    sleep 0.3
    kill -TERM $!
    wait $! ; status=$?
    exec 3>&-
    [ "$status" = 143 ] || fail "exit code $status, expected 143"
    ;;
  *)
    fail "no case $CASE"
    ;;
esac
echo "passed: $CASE"
