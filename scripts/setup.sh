#!/usr/bin/env bash
# Installs what building Tazel needs on a Debian machine (run as root).
set -euo pipefail
packages=(cmake g++ make libgtest-dev libfmt-dev bison libbenchmark-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
