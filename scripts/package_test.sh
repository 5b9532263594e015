#!/usr/bin/env bash
# Builds the Debian package from build/ (after scripts/build.sh) and checks it: its files and
# computed dependencies, then, as root, a round trip through dpkg: install it, run tazel from
# PATH on the sample game, remove it again. Without root the round trip is skipped, except in
# CI, where it must run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$PWD/build
work=$(mktemp -d)
# shellcheck disable=SC2317 # run by the trap
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

rm -rf "$build/package"
(cd "$build" && cpack -G DEB >"$work/cpack.txt" 2>&1) || {
  cat "$work/cpack.txt"
  fail "cpack failed"
}
debs=("$build"/package/tazel_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  fail "expected one package in $build/package"
fi
deb=${debs[0]}
echo "package: built $deb"

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort)
expected=$'./usr/bin/tazel\n./usr/share/bash-completion/completions/tazel\n./usr/share/man/man1/tazel.1'
[ "$files" = "$expected" ] || fail "the package holds"$'\n'"$files"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libfmt; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$(sed -n 's/.* version = "\(.*\)";/\1/p' src/base/version.h)" ] ||
  fail "the package's version is not the program's"

if [ "$(id -u)" -ne 0 ]; then
  [ "${CI:-}" != true ] || fail "CI must run the package round trip as root"
  echo "package: not root, dpkg round trip skipped"
  exit 0
fi

# One round trip at a time on this machine: worktrees of the project share its dpkg.
exec 9>/run/lock/tazel-package-test.lock
flock -w 600 9 || fail "another package round trip holds the lock"
if dpkg -s tazel >/dev/null 2>&1 || [ -e /usr/bin/tazel ]; then
  if [ "${CI:-}" != true ]; then
    echo "package: tazel is already installed here, dpkg round trip skipped"
    exit 0
  fi
  # CI's machine is its own: a package left by an interrupted run is replaced and removed.
  dpkg -s tazel >/dev/null 2>&1 || fail "/usr/bin/tazel exists but belongs to no package"
fi
# shellcheck disable=SC2317 # run by the trap
cleanup() {
  if dpkg -s tazel >/dev/null 2>&1; then dpkg -r tazel >/dev/null; fi
  rm -rf "$work"
}

dpkg -i "$deb" >"$work/dpkg.txt" 2>&1 || {
  cat "$work/dpkg.txt"
  fail "dpkg -i failed"
}
hash -r
[ "$(command -v tazel)" = /usr/bin/tazel ] || fail "tazel on PATH is $(command -v tazel)"
for file in /usr/share/man/man1/tazel.1 /usr/share/bash-completion/completions/tazel; do
  dpkg -L tazel | grep -qx "$file" || fail "dpkg does not list $file"
done

# The sample mod into the sample game, as scripts/demo.sh does it, by the installed program.
"$build/make_sample_game" "$work/game" >/dev/null
cp samples/sample-mod/shopkeeper.d samples/sample-mod/english/shopkeeper.tra "$work/game/"
cd "$work/game"
tazel shopkeeper.tra shopkeeper.d --out override --tlkout dialog.tlk >"$work/compile.txt" 2>&1 ||
  fail "compiling the sample mod failed: $(cat "$work/compile.txt")"
grep -q '^\[SHOPKP.DLG\] saved' "$work/compile.txt" || fail "SHOPKP.DLG not saved: $(cat "$work/compile.txt")"
for dialogue in SHOPKP SHOPAPP; do
  [ -s "override/$dialogue.DLG" ] || fail "no $dialogue.DLG in override/"
done
tazel SHOPKP.DLG --noheader >"$work/emit.txt" 2>&1 || fail "SHOPKP.DLG to D failed: $(cat "$work/emit.txt")"
grep -q 'Welcome, traveller' SHOPKP.D || fail "SHOPKP.D lacks the mod's text: $(cat SHOPKP.D)"
tazel --string 1 --list-biffs >"$work/list.txt" 2>&1 || fail "listing failed: $(cat "$work/list.txt")"
grep -qx 'String #1 is ~Long Sword~' "$work/list.txt" || fail "no string 1: $(cat "$work/list.txt")"
grep -q '^\[data\\Items.bif\]' "$work/list.txt" || fail "no BIFF list: $(cat "$work/list.txt")"
cd - >/dev/null

dpkg -r tazel >/dev/null
hash -r
if dpkg -s tazel >/dev/null 2>&1 || [ -e /usr/bin/tazel ] || [ -e /usr/share/man/man1/tazel.1 ]; then
  fail "dpkg -r left tazel behind"
fi
echo "package: installed, ran on the sample game from PATH and removed"
