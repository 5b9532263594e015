#!/usr/bin/env bash
# Cross-compiles tazel.exe for 64-bit Windows into build-windows/ with Debian's mingw-w64
# (cmake/mingw-w64-x86_64.cmake), statically linked. With "test" it then runs the Windows
# unit tests and the end-to-end tests against tazel.exe under wine64, in a Wine prefix of its
# own (build-windows/wine-prefix), made without a display or any question. The end-to-end
# tests are those of the Linux build in build/ (scripts/build.sh), which start the program
# through the wrapper that TAZEL_TEST_WRAPPER names.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-windows
jobs="${TAZEL_JOBS:-$(nproc)}"

cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
[ "${1:-}" = test ] || exec cmake --build "$dir" -j "$jobs"

wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64)
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
# No Mono or Gecko to install, no debugging chatter, no display: nothing asks anything.
export WINEPREFIX="$PWD/$dir/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  rm -rf "$WINEPREFIX"
  "$wine" wineboot --init </dev/null >/dev/null 2>&1
  "$wineserver" -w
fi
# One server for all the tests' processes, ended on every way out. The first program run
# starts Wine's own services, which stay as long as the server: started here, they hold no
# output of a test that ctest waits to see closed.
"$wineserver" -p || true
trap '"$wineserver" -k 2>/dev/null || true' EXIT
"$wine" cmd /c exit </dev/null >/dev/null 2>&1

cmake --build "$dir" -j "$jobs"
# Each unit-test program lists its tests under Wine as ctest starts.
ctest --test-dir "$dir" --output-on-failure -j "$jobs"
e2e=(env TAZEL_TEST_PROGRAM="$PWD/$dir/tazel.exe" TAZEL_TEST_LAUNCHER="$PWD/$dir/tazel_launch.exe"
  TAZEL_TEST_WRAPPER="$wine" ctest --test-dir build -L e2e --output-on-failure)
"${e2e[@]}" -E '^RegisteredGames[.]' -j "$jobs"
# The registry tests change what every run of the program reads: alone, after the others.
"${e2e[@]}" -R '^RegisteredGames[.]'
