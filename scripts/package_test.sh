#!/usr/bin/env bash
# Builds the Debian package from build/ (after scripts/build.sh) and checks it: its files,
# fields and computed dependencies, lintian at --pedantic (the checks that cannot apply are
# listed with their reasons in packaging/lintian-overrides), then, as root, a round trip
# through dpkg: install it, run tazel from PATH on the sample game, remove it again. Without
# root the round trip is skipped, and without lintian its check, except in CI, where both
# must run.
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
expected=$(printf './usr/%s\n' bin/tazel share/bash-completion/completions/tazel \
  share/doc/tazel/changelog.Debian.gz share/doc/tazel/changelog.gz share/doc/tazel/copyright \
  share/lintian/overrides/tazel share/man/man1/tazel.1.gz | sort)
[ "$files" = "$expected" ] || fail "the package holds"$'\n'"$files"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libfmt libvorbisfile; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
# The program prints its one number; the package has MAJOR.0.0 and a package revision.
program_version=$(sed -n 's/.* version = "\(.*\)";/\1/p' src/base/version.h)
[ "$(dpkg-deb -f "$deb" Version)" = "$program_version.0.0-1" ] ||
  fail "the package's version $(dpkg-deb -f "$deb" Version) is not $program_version.0.0-1"
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "the package's section is not utils"
zcat "$build/tazel.1.gz" | grep -q '^\.SH "SEE ALSO"\|^\.SH SEE ALSO' || fail "the manual has no SEE ALSO"

if command -v lintian >/dev/null; then
  # Root is the normal case here (CI, and dpkg below); lintian only says it would rather not.
  lintian --pedantic --info --fail-on error,warning,pedantic "$deb" >"$work/lintian.txt" 2>&1 || {
    cat "$work/lintian.txt"
    fail "lintian finds fault with the package"
  }
  ! grep -E '^(E|W|P): ' "$work/lintian.txt" || fail "lintian complains"
  ! grep -E 'hardening-' "$work/lintian.txt" || fail "the program lacks hardening flags"
  echo "package: lintian --pedantic is clean"
else
  [ "${CI:-}" != true ] || fail "CI must run lintian (scripts/setup.sh installs it)"
  echo "package: lintian is not installed, its check skipped"
fi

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
for file in /usr/share/man/man1/tazel.1.gz /usr/share/bash-completion/completions/tazel \
  /usr/share/doc/tazel/copyright /usr/share/doc/tazel/changelog.gz; do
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
if dpkg -s tazel >/dev/null 2>&1 || [ -e /usr/bin/tazel ] || [ -e /usr/share/man/man1/tazel.1.gz ]; then
  fail "dpkg -r left tazel behind"
fi
echo "package: installed, ran on the sample game from PATH and removed"
