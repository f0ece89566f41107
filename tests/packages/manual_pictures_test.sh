#!/usr/bin/env bash
# The manual's pictures are current: drawn again from this build, each equals
# the checked-in one. After a change to the editor, draw them again with
#   cmake --build --preset linux --target manual_pictures
# and look at them before committing.
# Usage: manual_pictures_test.sh MAKE_PICTURES KEST_HOST CHECKED_IN_DIR WORK_DIR
set -uo pipefail
make_pictures=$1
host=$2
checked_in=$3
work=$4

rm -rf "$work"
mkdir -p "$work"
"$make_pictures" "$host" "$work" >/dev/null || { echo "FAIL: the pictures could not be drawn"; exit 1; }
stale=()
for picture in "$work"/*.png; do
  name=${picture##*/}
  cmp -s "$picture" "$checked_in/$name" || stale+=("$name")
done
for picture in "$checked_in"/*.png; do
  [ -e "$work/${picture##*/}" ] || stale+=("${picture##*/} (no longer drawn)")
done
if [ ${#stale[@]} -ne 0 ]; then
  echo "FAIL: the manual's pictures differ from what this build draws: ${stale[*]}"
  echo "(new ones in $work; cmake --build --preset linux --target manual_pictures replaces them)"
  exit 1
fi
echo "the manual's pictures are current"
