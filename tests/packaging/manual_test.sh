#!/usr/bin/env bash
# The generated manual page: groff reads it without a warning, and as rendered it lists every
# option of the usage text with its help text, under the usage text's headings in their
# order, besides the sections a manual page of this tool must have.
#   manual_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
page=$build/tazel.1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[ -s "$page" ] || fail "$page is missing"
groff -man -ww -z "$page" 2>"$work/lint.txt"
[ ! -s "$work/lint.txt" ] || fail "groff warns:"$'\n'"$(cat "$work/lint.txt")"
if command -v man >/dev/null; then
  MANWIDTH=80 man --warnings -l "$page" >/dev/null 2>"$work/man.txt"
  [ ! -s "$work/man.txt" ] || fail "man -l warns:"$'\n'"$(cat "$work/man.txt")"
fi

# Rendered on very long lines, so that no text is broken or hyphenated; runs of blanks are
# squeezed to one space.
groff -man -Tutf8 -P-cbou -rLL=400n "$page" 2>/dev/null | sed 's/^ *//; s/  */ /g' >"$work/page.txt"
"$build/tazel" --help 2>/dev/null | sed 1d >"$work/usage.txt"

while IFS= read -r section; do
  grep -qx "$section" "$work/page.txt" || fail "no section $section"
done <<'SECTIONS'
NAME
SYNOPSIS
DESCRIPTION
OPTIONS
INSTALLER MODE
FILES
DIAGNOSTICS
EXIT STATUS
EXAMPLES
SEE ALSO
SECTIONS
for file in chitin.key dialog.tlk override/ Tazel.log tazel.lock UNINSTALL.n SETUP-MOD.DEBUG; do
  grep -qF "$file" "$work/page.txt" || fail "FILES does not name $file"
done
sed -n '/^EXIT STATUS$/,/^ENVIRONMENT$/p' "$work/page.txt" >"$work/status.txt"
for status in 0 1 2; do
  grep -q "^$status " "$work/status.txt" || fail "exit status $status is not described"
done

# Every option of the usage text: the option and its argument as a tag, then its help text.
options=0
while IFS=$'\t' read -r tag help; do
  options=$((options + 1))
  grep -qxF -- "$tag $help" "$work/page.txt" ||
    [ "$(grep -xF -A1 -- "$tag" "$work/page.txt" | sed -n 2p)" = "$help" ] ||
    fail "no entry for $tag with its help text: $help"
done < <(sed -n 's/^  \(--[^ ]*\) \(X\|\)\t\(.*\)$/\1 \2\t\3/p' "$work/usage.txt" | sed 's/ \t/\t/')
[ "$options" -gt 40 ] || fail "only $options options read from the usage text"
grep -qxF -- '-h, -help, --help' "$work/page.txt" || fail "no entry for -h, -help and --help"
grep -qx -- '--version' "$work/page.txt" || fail "no entry for --version"
! grep -qi verison "$work/page.txt" || fail "the manual misspells version"
if command -v mandoc >/dev/null; then
  mandoc -Tlint -W all "$page" >"$work/mandoc.txt" 2>&1 || true
  [ ! -s "$work/mandoc.txt" ] || fail "mandoc -Tlint warns:"$'\n'"$(cat "$work/mandoc.txt")"
elif [ "${CI:-}" = true ]; then
  fail "mandoc is not installed (scripts/setup.sh installs it)"
fi

# The headings, in the usage text's order, stand alone as subsections of OPTIONS.
grep -x ' *[A-Za-z/ ]* Options:' "$work/usage.txt" | sed 's/^ *//; s/:$//' >"$work/usage-headings.txt"
sed -n '/^OPTIONS$/,/^INSTALLER MODE$/p' "$work/page.txt" | grep -x '[A-Za-z/ ]* Options' \
  >"$work/page-headings.txt" || true
cmp -s "$work/usage-headings.txt" "$work/page-headings.txt" ||
  fail "headings differ:"$'\n'"$(diff "$work/usage-headings.txt" "$work/page-headings.txt")"
echo "manual: passed"
