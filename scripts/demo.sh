#!/usr/bin/env bash
# Sets up, builds and runs Tazel once.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
TERM=xterm ./build/tazel --help || true
