#!/usr/bin/env bash
# Sets up, builds, and runs Tazel's main jobs on the small sample game:
#  1. installs the sample mod (samples/sample-mod.tp2 with its folder) through a setup
#     program, shows what it changed (an AI script compiled from its .baf source among it),
#     and uninstalls it again, leaving the game as it was;
#  2. installs the sample mod's kit component alone: its script block, table rows and kit,
#     and a renamed string, which its uninstall gives back;
#  3. compiles the sample mod's .D file from the command line, draws its dialogues with
#     Graphviz, turns the changed dialogues back into .D text, decompiles the shopkeeper's AI
#     script, changes it and compiles it back, and lists a few resources and strings;
#  4. shows the same game laid out as an Enhanced Edition: which game it is, and a string of
#     its German table with its female form.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

game=build/sample-game
rm -rf "$game" build/sample-game-before
./build/make_sample_game "$game"
cp -r samples/sample-mod samples/sample-mod.tp2 "$game/"
mkdir -p "$game/sample-mod/backup"
cp -r "$game" build/sample-game-before
cd "$game"
# A program whose name contains "setup" runs the mod's .TP2 and saves dialog.tlk.
ln -sf ../tazel setup-sample-mod

echo "== installing every component of the sample mod (language 0), with --yes"
# One component of the sample mod is meant to fail, so the run's exit status is 1.
status=0
printf '0\n\n' | ./setup-sample-mod --yes > install.out || status=$?
grep -E 'Install|SUCCESS|ERROR|Skipping|Using' install.out
echo "(exit status $status: the fourth component fails on purpose and is rolled back)"
rm install.out
echo "== Tazel.log, the installed-mods log"
cat Tazel.log
echo "== what the components changed"
../tazel --list-eff override/SW1H01.ITM --string 10 --string 11
ls override
echo "== the apprentice's AI script, compiled from the mod's .baf file, decompiled again"
../tazel SHOPAPP.BCS --out sample-mod | grep decompiled
cat sample-mod/SHOPAPP.BAF
echo "== uninstalling every component"
printf '0\n\n' | ./setup-sample-mod --uninstall | grep -E 'Removing|REMOVED|uninstall'
echo "== the game folder compared with its state before the installation"
diff -r --exclude=sample-mod --exclude=dialog.tlk --exclude=Tazel.log \
  --exclude='SETUP-SAMPLE-MOD.DEBUG' --exclude=setup-sample-mod --exclude=tazel.lock ../sample-game-before . &&
  echo "override/ and every game file are as they were (new strings stay in dialog.tlk)"
rm -f setup-sample-mod

# The kit component (number 4) alone: answers are the language, then one per component.
ln -sf ../tazel setup-sample-mod
echo "== installing the kit component alone"
printf '0\nn\nn\nn\nn\ny\nn\n\n' | ./setup-sample-mod |
  grep -E 'Installing|SUCCESS|ERROR|Kit|Changing'
echo "== the kit's rows, the script block that names it, and the renamed long sword"
grep -aH SMPKIT override/KITLIST.2DA override/LUABBR.2DA override/XPCAP.2DA override/BALDUR.BCS |
  tr -d '\r'
echo "override/K_F_H.2DA (the class table): $(tail -n 1 override/K_F_H.2DA | tr -d '\r')"
../tazel --string 1 | grep '^String'
echo "== uninstalling the kit component: its files go, the sword's old name comes back"
printf '0\nn\nn\nn\nn\nu\nn\n\n' | ./setup-sample-mod | grep -E 'Removing|REMOVED|ERROR'
ls override
../tazel --string 1 | grep '^String'
rm -f setup-sample-mod

echo "== a mod in the later form of the .TP2 language: functions, recursion, macros"
# Its script is later-functions/setup-later-functions.tp2, found from the setup program's name.
cp -r ../../samples/later-functions .
mkdir -p later-functions/backup
cp -r . ../sample-game-later-before
ln -sf ../tazel setup-later-functions
printf '\n' | ./setup-later-functions --yes | grep -E 'Installing|SUCCESS|costs|is [0-9]|macro'
printf '\n' | ./setup-later-functions --uninstall | grep -E 'Removing|REMOVED'
rm -f setup-later-functions
diff -r --exclude=backup --exclude=dialog.tlk --exclude=Tazel.log --exclude='*.DEBUG' \
  --exclude=tazel.lock ../sample-game-later-before . &&
  echo "every file is as it was before the later-form mod"
rm -rf ../sample-game-later-before

echo "== compiling shopkeeper.d into override/, new strings appended to dialog.tlk"
cp ../../samples/sample-mod/shopkeeper.d ../../samples/sample-mod/english/shopkeeper.tra .
../tazel shopkeeper.tra shopkeeper.d --out override --tlkout dialog.tlk --dot graphs
echo "== the compiled dialogues as graphs (--dot), rendered by Graphviz"
for graph in graphs/*.dot; do
  dot -Tsvg "$graph" -o "${graph%.dot}.svg"
  nodes=$(grep -c '^  [a-z0-9]* \[' "$graph")
  edges=$(grep -c ' -> ' "$graph")
  echo "$graph: $nodes nodes, $edges edges, drawn in ${graph%.dot}.svg"
done
echo "== the changed dialogues as .D text"
../tazel SHOPKP.DLG SHOPAPP.DLG --noheader
cat SHOPKP.D SHOPAPP.D
echo "== the shopkeeper's AI script as .BAF text, changed, and compiled back into override/"
../tazel SHOPKP.BCS --out .
mkdir -p changed
sed 's/NearestEnemyOf(Myself),90)/NearestEnemyOf(Myself),180)/' SHOPKP.BAF > changed/shopkp.baf
diff SHOPKP.BAF changed/shopkp.baf || true
../tazel changed/shopkp.baf --out override | grep compiled
echo "== archives, strings and effects"
../tazel --list-biffs --string 1 --strfind sword --list-eff SW1H01.ITM sw1h02.itm

echo "== the sample game as an Enhanced Edition lays it out, string tables in lang/<code>/"
cd ..
rm -rf sample-game-ee
./make_sample_game --ee sample-game-ee
cd sample-game-ee
../tazel --game-info --lang de_DE --string 6 --biff data/Interface.bif
