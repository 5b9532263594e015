#!/usr/bin/env bash
# Sets up, builds, writes the small sample game into build/sample-game and runs Tazel on it:
# compiles the sample mod's .D file (with its .TRA texts) into the game's override folder,
# turns the changed dialogues back into .D text, and lists a few resources and strings.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
rm -rf build/sample-game
./build/make_sample_game build/sample-game
cp samples/sample-mod/shopkeeper.d samples/sample-mod/english/shopkeeper.tra build/sample-game/
cd build/sample-game
echo "== compiling shopkeeper.d into override/, new strings appended to dialog.tlk"
../tazel shopkeeper.tra shopkeeper.d --out override --tlkout dialog.tlk
echo "== the changed dialogues as .D text"
../tazel SHOPKP.DLG SHOPAPP.DLG --noheader
cat SHOPKP.D SHOPAPP.D
echo "== archives, strings and effects"
../tazel --list-biffs --string 1 --strfind sword --list-eff SW1H01.ITM sw1h02.itm
