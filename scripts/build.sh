#!/usr/bin/env bash
# Builds Tazel into build/ (or, with "sanitize", a sanitizer build into build-sanitize/).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = sanitize ]; then
  dir=build-sanitize
  flags=(-DTAZEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
else
  dir=build
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "${TAZEL_JOBS:-$(nproc)}"
