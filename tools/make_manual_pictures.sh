#!/usr/bin/env bash
# Draws the manual's pictures of the editor: kest-host synthesises the demo
# programme, plays it through Kest with the editor open in each view and
# writes what the editor shows. Run through the build:
#   cmake --build --preset linux --target manual_pictures
# Usage: make_manual_pictures.sh KEST_HOST OUT_DIR
set -euo pipefail
host=$(realpath "$1")
out=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Its own virtual X server unless one is given.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" "$0" "$@"
fi

cd "$work"
"$host" demo >/dev/null
shot() {
  local name=$1
  shift
  "$host" snapshot kest-demo-in.wav "$out/$name.png" "$@" >/dev/null
  echo "$out/$name.png"
}
# The programme driven 6 dB into the clipper, so that both stages work.
shot levels --view levels --set "In Gain=6"
shot reduction --view reduction --set "In Gain=6"
# A moment just after a kick: "At peak" finds it within its 120 ms.
shot spectrum --view spectrum --pair clipper --at-peak --at 4.06 --set "In Gain=6"
