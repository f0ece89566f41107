#!/usr/bin/env bash
# Builds Kest.clap for Linux and Windows and kest-host, then runs kest-host's
# demo against the Linux Kest.clap.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
kest_require_packages "${KEST_BUILD_PACKAGES[@]}" "${KEST_WINDOWS_PACKAGES[@]}" "${KEST_X_PACKAGES[@]}"

cmake --preset linux >/dev/null
cmake --build --preset linux --target Kest kest-host
cmake --preset windows >/dev/null
cmake --build --preset windows --target Kest
echo
echo "Linux:   build/linux/bin/Kest.clap"
echo "Windows: build/windows/bin/Kest.clap"
echo
build/linux/bin/kest-host demo

# What the editor shows of the demo programme, on a virtual X server.
echo
if xvfb-run -a -s "-screen 0 1920x1200x24" build/linux/bin/kest-host snapshot \
    kest-demo-in.wav kest-demo-snapshot.png --view levels; then
  echo "Editor snapshot: kest-demo-snapshot.png"
else
  echo "No editor snapshot: kest-host snapshot failed"
fi
