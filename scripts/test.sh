#!/usr/bin/env bash
# Sets up, builds and runs every test twice: a normal build, then one under
# AddressSanitizer and UndefinedBehaviorSanitizer. Between the two, the normal build's Debian
# package is built, installed, run and removed again. Last, tazel.exe is cross-compiled for
# Windows and its unit tests and the end-to-end tests run against it under Wine. Each step
# says how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${TAZEL_JOBS:-$(nproc)}"
step() {
  local start=$SECONDS
  "$@"
  echo "== [$*] took $((SECONDS - start)) s"
}
step bash scripts/setup.sh
step bash scripts/build.sh
step ctest --test-dir build --output-on-failure -j "$jobs"
step bash scripts/package_test.sh
step bash scripts/build.sh sanitize
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  step ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
step bash scripts/windows.sh
step bash scripts/windows.sh test
