#!/usr/bin/env bash
# The generated bash completion: bash sources it without a word, it completes every option of
# the usage text, a folder after the options that take one, any file after those that take a
# file, nothing after those that take a number or a text, and for file arguments the folders
# and the files of the kinds tazel reads, in any case.
#   completion_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
script=$build/tazel.bash
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

out=$(bash --norc --noprofile -c 'set -u; source "$1"; complete -p tazel' _ "$script" 2>&1) ||
  fail "sourcing the completion failed: $out"
[ "$out" = "complete -o filenames -F _tazel tazel" ] || fail "sourcing said: $out"

# complete WORD...: the offers for the last word of "tazel WORD...", sorted, one a line,
# run in $work/files.
complete_words() {
  (cd "$work/files" && bash --norc --noprofile -c '
    set -eu
    source "$1"; shift
    COMP_WORDS=(tazel "$@"); COMP_CWORD=$#
    _tazel
    printf "%s\n" "${COMPREPLY[@]}"' _ "$script" "$@") | sed '/^$/d' | LC_ALL=C sort
}
expect() { # description, expected offers (one a line), words
  local what=$1 wanted=$2
  shift 2
  local got
  got=$(complete_words "$@")
  [ "$got" = "$wanted" ] || fail "$what: tazel $* offered"$'\n'"$got"$'\n'"instead of"$'\n'"$wanted"
}

mkdir -p "$work/files/sub folder" "$work/files/mods"
(cd "$work/files" && touch a.d B.DLG c.tra d.TP2 e.tp f.tlk g.itm h.SPL i.eff 'my mod.d' j.baf K.BCS \
  notes.txt image.bmp dlg d)

"$build/tazel" --help 2>/dev/null | sed 1d >"$work/usage.txt"
options=$(sed -n 's/^  \(-[^ \t]*\).*/\1/p' "$work/usage.txt" | LC_ALL=C sort)
[ "$(wc -l <<<"$options")" -gt 40 ] || fail "only $(wc -l <<<"$options") options read from the usage text"

expect "options after -" "$options" -
expect "options starting with --tlk" "$(grep '^--tlk' <<<"$options")" --tlk
grep -qx -- --tlkout <<<"$(complete_words --tlk)" || fail "--tlk does not offer --tlkout"
expect "options after a file" "$(grep '^--no' <<<"$options")" a.d --no

files=$(cd "$work/files" && find . -mindepth 1 -maxdepth 1 -printf "%f\n" | LC_ALL=C sort)
folders=$'mods\nsub folder'
expect "file arguments" \
  "$(grep -Ev '^(notes\.txt|image\.bmp|dlg|d)$' <<<"$files")" ""
expect "file arguments starting with m" $'mods\nmy mod.d' m
expect "any file after --tlkout" "$files" --tlkout ""
expect "any file after --textout, after other words" "$files" --string 5 f.tlk --textout ""
for option in --game --search --out --backup --dot; do
  expect "folders after $option" "$folders" "$option" ""
done
for option in --string --traify# --biff-name --strfind --strapp --biff-type --biff-str --biff-get; do
  expect "nothing after $option" "" "$option" ""
done
echo "completion: passed"
