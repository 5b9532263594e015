#!/usr/bin/env bash
# Checks that no file under src/ includes a header of a higher layer. The layers, lowest
# first: base, game, lang, dialog and script (peers: neither includes the other), eval,
# install, app. A folder of src/ that is no layer is an error too.
set -euo pipefail
cd "$(dirname "$0")/.."

# The folders each layer's files may include: its own and those below it.
allowed_for() {
  case "$1" in
    base) echo "base" ;;
    game) echo "base game" ;;
    lang) echo "base game lang" ;;
    dialog) echo "base game lang dialog" ;;
    script) echo "base game lang script" ;;
    eval) echo "base game lang dialog script eval" ;;
    install) echo "base game lang dialog script eval install" ;;
    app) echo "base game lang dialog script eval install app" ;;
    *) return 1 ;;
  esac
}

layers=" base game lang dialog script eval install app "
status=0
for dir in src/*/; do
  layer=$(basename "$dir")
  if ! allowed=$(allowed_for "$layer"); then
    echo "src/$layer/ is no layer: add it to the layer order in scripts/check_layers.sh"
    status=1
    continue
  fi
  while IFS=: read -r file line text; do
    included=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$text")
    # Only the folders that are layers; "support/" and generated headers are not.
    [[ "$layers" == *" $included "* ]] || continue
    if [[ " $allowed " != *" $included "* ]]; then
      echo "$file:$line: the $layer layer includes a header of the $included layer"
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' "$dir" \
             --include='*.h' --include='*.cpp' --include='*.yy' || true)
done
if [ "$status" -eq 0 ]; then echo "layers: no file includes a header of a higher layer"; fi
exit "$status"
