#!/usr/bin/env bash
# Runs a Windows program of the tests under wine64 (the emulator that the Windows build's
# ctest starts each unit-test program with). Under heavy parallel load Wine now and then ends
# a start at once, before the program has printed anything; such a start is tried again, up
# to three times, while a program that ran and failed is reported as it is.
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for attempt in 1 2 3; do
  "$wine" "$@" >"$out" 2>&1
  status=$?
  if [ "$status" -eq 0 ] || [ -s "$out" ] || [ "$attempt" -eq 3 ]; then
    cat "$out"
    [ "$status" -eq 0 ] || [ -s "$out" ] || echo "wine_run.sh: $1 did not start (status $status)"
    exit "$status"
  fi
  echo "wine_run.sh: $1 did not start (status $status), trying again" >&2
done
