#!/bin/bash
# Two builds of bench_editor_window measured in turns: what an open editor
# costs a host (BM_WindowRealTime), old against new, in the same run on the
# same X server, so that a change is judged against the machine's noise of
# the moment and not against figures of another day.
#
#   DISPLAY=:n bench/editor_window_ab.sh OLD NEW [FILTER] [ROUNDS]
#
# OLD and NEW are bench_editor_window programs (build the old one from the
# commit to compare with). FILTER picks the configurations, as "scale/view"
# alternatives (default "100/[0-3]|150/[0-3]|200/[0-3]": scales 100, 150 and
# 200, views Levels, Reduction, Spectrum and Spectrum at peak). Each round
# runs OLD over them all, then NEW. KEST_BENCH_SECONDS sets each stretch
# (default 4). The X server needs a screen of at least 2240 x 1420 (for
# example Xvfb :n -screen 0 2560x1600x24).
#
# Prints, per configuration, the least, median and most of each build's
# share of one core for the editor, and the same for the X server's own time
# over the same stretches. Not part of the tests.
set -euo pipefail
if [ $# -lt 2 ]; then
  sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
old=$1
new=$2
filter=${3:-"100/[0-3]|150/[0-3]|200/[0-3]"}
rounds=${4:-3}
: "${DISPLAY:?an X server is needed (DISPLAY)}"
results=$(mktemp)
trap 'rm -f "$results"' EXIT
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((r = 1; r <= rounds; ++r)); do
  for build in old new; do
    program=$old
    [ "$build" = new ] && program=$new
    "$program" --benchmark_filter="BM_WindowRealTime/($filter)/" 2>/dev/null |
      awk -v build="$build" '/^BM_WindowRealTime\// {
        split($1, name, "/"); editor = ""; server = "";
        for (i = 2; i <= NF; ++i) {
          if ($i ~ /^editor_core_%=/) { sub(/.*=/, "", $i); editor = $i }
          if ($i ~ /^xserver_core_%=/) { sub(/.*=/, "", $i); server = $i }
        }
        print name[2] "/" name[3], build, editor, server }' >>"$results"
  done
  echo "round $r of $rounds done"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
# least, median and most of a list of numbers
summary() { sort -g | awk '{ v[NR] = $1 } END {
  if (NR == 0) { print "-"; exit }
  m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "%.2f %.2f %.2f", v[1], m, v[NR] }'; }
printf "%-10s %-24s %-22s %-22s %-22s\n" "scale/view" "editor old (min med max)" \
  "editor new" "X server old" "X server new"
for config in $(cut -d' ' -f1 "$results" | sort -u -t/ -k2,2n -k1,1n); do
  row=()
  for column in 3 4; do
    for build in old new; do
      row+=("$(awk -v c="$config" -v b="$build" -v k="$column" '$1 == c && $2 == b { print $k }' \
        "$results" | summary)")
    done
  done
  printf "%-10s %-24s %-22s %-22s %-22s\n" "$config" "${row[0]}" "${row[1]}" "${row[2]}" "${row[3]}"
done
