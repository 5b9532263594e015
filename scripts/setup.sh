#!/usr/bin/env bash
# Installs what building Tazel needs on a Debian machine (run as root).
set -euo pipefail
# groff-base and mandoc lint the manual page; dpkg-dev and file let cpack compute the Debian
# package's dependencies, and lintian checks the package; graphviz renders the dialogue
# graphs of --dot (the demo and a test draw them); libvorbis-dev decodes the Ogg Vorbis sounds
# of HANDLE_AUDIO, and its encoder makes the tests' sounds. The Windows build (scripts/windows.sh) takes
# the mingw-w64 cross compiler, the sources of gnulib (its regex) and of GoogleTest, and
# wine64 to run its tests.
packages=(cmake g++ make libgtest-dev libfmt-dev bison libbenchmark-dev groff-base mandoc dpkg-dev
  file lintian graphviz libvorbis-dev g++-mingw-w64-x86-64-posix gnulib googletest wine64)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
