#!/bin/bash
# kest-host's loudness work beside ffmpeg's, in one run on one machine.
#
# 1. Measurement: kest-host analyse against ffmpeg's ebur128 filter
#    (peak=true) on the demo programme (kest-host demo, 10 s) and on a 60 s
#    file (the demo programme six times over, 48 kHz stereo, 24-bit):
#    integrated loudness, loudness range and true peak from both, and the
#    wall time each tool takes (the least of REPEATS runs).
# 2. Mastering to a target: kest-host render --target-lufs L --max-true-peak T
#    (the whole search, IN read once, OUT written once) against ffmpeg's
#    loudnorm in its two passes (a measuring pass, then the pass that applies
#    the measured values, linear where it can, OUT at 48 kHz), on the 60 s
#    file; the wall time of each (REPEATS runs, the tools taking turns, least
#    and most), kest-host's passes and the In Gain and Ceiling it chose, and
#    how far each OUT lands from the target, measured by both meters. A
#    target without a true-peak limit ("none") gives loudnorm its loosest,
#    0 dBTP, as it always limits. The load average is printed before and
#    after, as the machine may be shared.
#
# Not part of the tests; ffmpeg is needed only here. Skips (exit 0) when
# ffmpeg or python3 is missing. Usage:
#   bench/loudness_vs_ffmpeg.sh [BUILD_DIR]   (default build/linux; REPEATS=3)
set -euo pipefail

build_dir=${1:-build/linux}
repeats=${REPEATS:-3}
targets=("-23 -1" "-16 -1" "-14 -1" "-14 none" "-9 -1")

skip() {
  echo "loudness_vs_ffmpeg: skipped: $1"
  exit 0
}
command -v ffmpeg >/dev/null || skip "no ffmpeg"
command -v python3 >/dev/null || skip "no python3"
kest_host=$(realpath "$build_dir/bin/kest-host")
[[ -x $kest_host ]] || { echo "no kest-host in $build_dir (build it first)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$kest_host" demo >/dev/null
ffmpeg -hide_banner -loglevel error -stream_loop 5 -i kest-demo-in.wav -c copy sixty.wav

# The least wall time of REPEATS runs of a command, in seconds.
least_time() {
  local best=""
  for ((i = 0; i < repeats; ++i)); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    best=$(python3 -c "a='$best'; t=$end-$start; print(t if a=='' else min(float(a), t))")
  done
  printf '%.3f' "$best"
}

# ffmpeg's ebur128 summary of a file: "I LRA TP".
ffmpeg_figures() {
  ffmpeg -hide_banner -nostats -i "$1" -af ebur128=peak=true -f null - 2>&1 |
    python3 -c '
import re, sys
text = sys.stdin.read().split("Summary:")[-1]
def get(label):
    return re.search(label + r":\s+(-?[0-9.]+|-inf)", text).group(1)
print(get("I"), get("LRA"), get("Peak"))'
}

# kest-host analyse's figures of a file: "I LRA TP".
kest_figures() {
  "$kest_host" analyse --json "$1" | python3 -c '
import json, sys
f = json.load(sys.stdin)["files"][0]
n = lambda v: "-inf" if v is None else "%.2f" % v
print(n(f["integrated_lufs"]), n(f["loudness_range_lu"]), n(f["true_peak_dbtp"]))'
}

echo "Measurement: kest-host analyse (libebur128 loudness, own true peak 8x) and ffmpeg ebur128=peak=true"
printf '  %-18s %-8s %8s %8s %8s %9s\n' file tool "I LUFS" "LRA LU" "TP dBTP" "time s"
for file in kest-demo-in.wav kest-demo-out.wav sixty.wav; do
  read -r ki kl kt < <(kest_figures "$file")
  read -r fi fl ft < <(ffmpeg_figures "$file")
  kest_time=$(least_time "$kest_host" analyse "$file")
  ffmpeg_time=$(least_time ffmpeg -hide_banner -nostats -i "$file" -af ebur128=peak=true -f null -)
  printf '  %-18s %-8s %8s %8s %8s %9s\n' "$file" kest-host "$ki" "$kl" "$kt" "$kest_time"
  printf '  %-18s %-8s %8s %8s %8s %9s\n' "" ffmpeg "$fi" "$fl" "$ft" "$ffmpeg_time"
done

loudnorm_two_passes() { # IN OUT I TP
  local measured
  measured=$(ffmpeg -hide_banner -nostats -i "$1" \
    -af "loudnorm=I=$3:TP=$4:LRA=11:print_format=json" -f null - 2>&1 | python3 -c '
import json, sys
text = sys.stdin.read()
m = json.loads(text[text.rindex("{"):text.rindex("}") + 1])
print("measured_I=%s:measured_TP=%s:measured_LRA=%s:measured_thresh=%s:offset=%s" % (
    m["input_i"], m["input_tp"], m["input_lra"], m["input_thresh"], m["target_offset"]))')
  ffmpeg -hide_banner -loglevel error -y -i "$1" \
    -af "loudnorm=I=$3:TP=$4:LRA=11:$measured:linear=true" -ar 48000 -c:a pcm_s24le "$2"
}
export -f loudnorm_two_passes

# Runs a command, its output into a file; prints the wall time in seconds.
timed() { # OUTPUT_FILE COMMAND...
  local file=$1 start end
  shift
  start=$(date +%s.%N)
  "$@" >"$file" 2>&1 || true
  end=$(date +%s.%N)
  python3 -c "print($end - $start)"
}

# "least-most" of some times.
time_range() {
  python3 -c 'import sys; v = [float(x) for x in sys.argv[1:]]; print("%.2f-%.2f" % (min(v), max(v)))' "$@"
}

echo
echo "Load average: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"
echo "Mastering sixty.wav (60 s, 48 kHz stereo) to a target; wall time of $repeats runs of each,"
echo "the two tools taking turns (least-most); In Gain and Ceiling as kest-host chose them"
printf '  %-13s %-19s %11s %6s %8s %8s %8s %8s %9s %9s\n' target tool "time s" passes "In Gain" \
  Ceiling "I kest" "TP kest" "I ffmpeg" "TP ffmpeg"
for t in "${targets[@]}"; do
  read -r lufs peak <<<"$t"
  limit=(--max-true-peak "$peak") ffmpeg_peak=$peak
  if [[ $peak == none ]]; then
    limit=() ffmpeg_peak=0
  fi
  kest_times=() ffmpeg_times=()
  for ((i = 0; i < repeats; ++i)); do
    kest_times+=("$(timed kest.txt "$kest_host" render sixty.wav kest.wav --target-lufs "$lufs" \
      "${limit[@]}" --no-progress)")
    ffmpeg_times+=("$(timed ffmpeg.txt bash -c "loudnorm_two_passes sixty.wav ffmpeg.wav $lufs $ffmpeg_peak")")
  done
  # "  pass 11 ..." lines, then "  chosen       In Gain = +0.88 dB, Ceiling = -3.78 dB ..."
  # or, out of reach, none chosen.
  read -r gain ceiling passes < <(python3 -c '
import re, sys
text = open(sys.argv[1]).read()
m = re.search(r"In Gain = ([-+0-9.]+) dB, Ceiling = ([-+0-9.]+) dB", text)
print(*(m.groups() if m else ("unreached", "-")), len(re.findall(r"^  pass ", text, re.M)))' kest.txt)
  for tool in kest ffmpeg; do
    file=$tool.wav
    if [[ -f $file ]]; then
      read -r ki _ kt < <(kest_figures "$file")
      read -r fi _ ft < <(ffmpeg_figures "$file")
    else
      ki="-" kt="-" fi="-" ft="-"
    fi
    if [[ $tool == kest ]]; then
      printf '  %-13s %-19s %11s %6s %8s %8s %8s %8s %9s %9s\n' "$lufs / $peak" "kest-host render" \
        "$(time_range "${kest_times[@]}")" "$passes" "$gain" "$ceiling" "$ki" "$kt" "$fi" "$ft"
    else
      printf '  %-13s %-19s %11s %6s %8s %8s %8s %8s %9s %9s\n' "" "ffmpeg loudnorm x2" \
        "$(time_range "${ffmpeg_times[@]}")" 2 - - "$ki" "$kt" "$fi" "$ft"
    fi
    rm -f "$file"
  done
done
echo "Load average: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"
