#!/usr/bin/env bash
# Sets up, builds, writes the small sample game into build/sample-game and runs Tazel on it:
# the archives and resources of its index, a few strings and the effects of two items.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
rm -rf build/sample-game
./build/make_sample_game build/sample-game
cd build/sample-game
../tazel --list-biffs --list-files --string 1 --strfind sword --list-eff SW1H01.ITM sw1h02.itm
