#!/usr/bin/env bash
# Runs the built program on one scripted session and compares standard output byte for
# byte, the exit code, and an empty standard error: the session's input as a file, then the
# same through a pipe, which must give the same bytes.
#   run_case.sh PROGRAM CASE_DIR
# CASE_DIR holds `input` (standard input), `expected` (standard output), `status` (the exit
# code), and optionally `env` (VAR=value lines) and `command` (a shell line run instead of
# the two, with EASTER and CASE set).
set -u
EASTER=$1
CASE=$2
export EASTER CASE
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

env_args=()
if [ -f "$CASE/env" ]; then
  while IFS= read -r line; do env_args+=("$line"); done < "$CASE/env"
fi
commands=('"$EASTER" < "$CASE/input"' 'cat "$CASE/input" | "$EASTER"')
[ -f "$CASE/command" ] && commands=("$(cat "$CASE/command")")

failed=0
for command in "${commands[@]}"; do
  env -i PATH="$PATH" LANG=C.UTF-8 EASTER="$EASTER" CASE="$CASE" "${env_args[@]}" \
    bash -c "$command" > "$work/out" 2> "$work/err" < /dev/null
  status=$?
  if ! cmp -s "$CASE/expected" "$work/out"; then
    echo "$command: standard output differs from $CASE/expected:"
    diff <(od -An -c "$CASE/expected") <(od -An -c "$work/out") | head -40
    failed=1
  fi
  want=$(cat "$CASE/status")
  if [ "$status" != "$want" ]; then
    echo "$command: exit code $status, expected $want"
    failed=1
  fi
  if [ -s "$work/err" ]; then
    echo "$command: standard error is not empty:"
    head -c 2000 "$work/err"
    failed=1
  fi
done
exit $failed
