#!/usr/bin/env bash
# Builds Kest.clap for Linux and Windows and kest-host, then runs kest-host's
# demo against the Linux Kest.clap.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
kest_require_packages "${KEST_BUILD_PACKAGES[@]}" "${KEST_WINDOWS_PACKAGES[@]}"

cmake --preset linux >/dev/null
cmake --build --preset linux --target Kest kest-host
cmake --preset windows >/dev/null
cmake --build --preset windows --target Kest
echo
echo "Linux:   build/linux/bin/Kest.clap"
echo "Windows: build/windows/bin/Kest.clap"
echo
build/linux/bin/kest-host demo
