#!/bin/sh
# The floors, tried: a source file of FOLDER's library, compiled with that library's own
# include path, finds the headers it may include and none of those it may not.
#   probe.sh CXX SCRATCH INCLUDE_DIRS CASE...
# INCLUDE_DIRS is the library's include path as CMake gives it (;-separated); each CASE is
# +folder/header.h (must compile) or -folder/header.h (must not be found).
set -u
cxx=$1 scratch=$2 dirs=$3
shift 3
mkdir -p "$scratch"
flags=$(printf '%s' "$dirs" | tr ';' '\n' | sed 's/^/-I/' | tr '\n' ' ')
failed=0
for case in "$@"; do
  header=${case#?}
  printf '#include "%s"\n' "$header" > "$scratch/probe.cpp"
  # shellcheck disable=SC2086  # the flags are one word each, the paths have no blanks
  if output=$("$cxx" -std=c++20 -fsyntax-only $flags "$scratch/probe.cpp" 2>&1); then
    found=yes
  else
    found=no
  fi
  case $case in
    +*)
      if [ $found = no ]; then
        echo "FAIL: $header should be reachable, but:"
        echo "$output" | head -5
        failed=1
      fi ;;
    -*)
      if [ $found = yes ]; then
        echo "FAIL: $header is reachable, and it must not be"
        failed=1
      elif ! printf '%s' "$output" | grep -q -e 'No such file' -e 'file not found'; then
        echo "FAIL: $header did not compile, but not for want of the file:"
        echo "$output" | head -5
        failed=1
      fi ;;
  esac
done
rm -rf "$scratch"
[ $failed = 0 ] && echo "every include runs downwards"
exit $failed
