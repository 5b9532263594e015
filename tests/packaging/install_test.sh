#!/usr/bin/env bash
# `cmake --install` of a build folder: the program, its manual page and its completion land
# under the prefix, or under DESTDIR followed by the prefix, and the installed program runs.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

installed_files=(bin/tazel share/man/man1/tazel.1.gz share/bash-completion/completions/tazel
  share/doc/tazel/copyright share/doc/tazel/changelog.gz share/doc/tazel/changelog.Debian.gz
  share/lintian/overrides/tazel)

check_tree() { # root: every installed file is there, and nothing else is
  local root=$1
  [ -x "$root/bin/tazel" ] || fail "$root/bin/tazel is not an executable"
  cmp -s <(zcat "$root/share/man/man1/tazel.1.gz") "$build/tazel.1" || fail "$root: manual page differs"
  cmp -s "$root/share/bash-completion/completions/tazel" "$build/tazel.bash" ||
    fail "$root: completion differs"
  local found expected
  found=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
  expected=$(printf '%s\n' "${installed_files[@]}" | sort)
  [ "$found" = "$expected" ] || fail "$root holds other files than expected:"$'\n'"$found"
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
check_tree "$work/prefix"

# The installed program is the one built: same usage text, and it does real work.
# The usage text after the version line, which names the program's path.
"$work/prefix/bin/tazel" --help 2>/dev/null | sed 1d >"$work/installed.txt" ||
  fail "installed tazel --help failed"
"$build/tazel" --help 2>/dev/null | sed 1d >"$work/built.txt" || true
[ "$("$work/prefix/bin/tazel" --version)" = "$("$build/tazel" --version)" ] ||
  fail "installed tazel --version differs"
cmp -s "$work/installed.txt" "$work/built.txt" || fail "installed usage text differs"
"$build/make_sample_game" "$work/game" >/dev/null
(cd "$work/game" && "$work/prefix/bin/tazel" --string 1 >"$work/string.txt" 2>&1) ||
  fail "installed tazel --string 1 failed"
grep -qx 'String #1 is ~Long Sword~' "$work/string.txt" || fail "no string 1 in: $(cat "$work/string.txt")"

# --strip: the same files, the program without its debugging information and notes.
cmake --install "$build" --prefix "$work/stripped" --strip >/dev/null
[ -x "$work/stripped/bin/tazel" ] || fail "--strip installed no program"
sections=$(readelf -S -W "$work/stripped/bin/tazel")
! grep -qE '\.(debug_info|symtab|comment) ' <<<"$sections" || fail "--strip left debugging sections"
[ "$(stat -c %s "$work/stripped/bin/tazel")" -lt "$(stat -c %s "$work/prefix/bin/tazel")" ] ||
  fail "--strip did not make the program smaller"
"$work/stripped/bin/tazel" --version >/dev/null || fail "the stripped program does not run"

# DESTDIR: everything goes below it, nothing into the prefix itself.
DESTDIR="$work/stage" cmake --install "$build" --prefix "$work/usr" >/dev/null
check_tree "$work/stage$work/usr"
[ ! -e "$work/usr" ] || fail "DESTDIR install wrote into the prefix itself"
echo "install: passed"
