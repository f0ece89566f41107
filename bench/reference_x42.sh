#!/bin/bash
# A reference from the field for the cost of Kest's process call: x42's
# stereo digital peak limiter (Debian package x42-plugins) hosted by ffmpeg's
# lv2 filter, on the same 60 s programmes as Kest (independent Gaussian noise
# per channel at -6 and -20 dBFS RMS, 48 kHz stereo, 32-bit float, blocks of
# 256 frames), each at its default settings.
#
# The limiter's CPU per frame is ffmpeg's user time with the filter minus its
# user time without it (the same decoding and re-blocking, a null output),
# the least of REPEATS runs of each, run in turns. Kest cannot be hosted by
# ffmpeg, and kest-host render also measures loudness and true peak of what it
# writes, so Kest's figure beside it is bench_process's CPU time per frame of
# the loaded module (32-bit buffers, meter running), the median of REPEATS
# repetitions, run in between.
#
# Not part of the tests. Skips (exit 0) when ffmpeg, its lv2 filter, the x42
# limiter or python3 is missing. Usage:
#   bench/reference_x42.sh [BUILD_DIR]     (default build/linux; REPEATS=9)
set -euo pipefail

readonly kPlugin='http://gareus.org/oss/lv2/dpl#stereo'
readonly kSeconds=60
readonly kRate=48000
build_dir=${1:-build/linux}
repeats=${REPEATS:-9}

skip() {
  echo "reference_x42: skipped: $1"
  exit 0
}
command -v ffmpeg >/dev/null || skip "no ffmpeg"
command -v python3 >/dev/null || skip "no python3"
filters=$(ffmpeg -hide_banner -filters 2>/dev/null || true)
grep -qE '^ [.A-Z|]+ lv2 ' <<<"$filters" || skip "ffmpeg has no lv2 filter"
if command -v lv2ls >/dev/null; then
  grep -qxF "$kPlugin" <<<"$(lv2ls)" || skip "x42-dpl is not installed"
else
  [ -e /usr/lib/lv2/dpl.lv2/manifest.ttl ] || skip "x42-dpl is not installed"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A float WAV of Gaussian noise, the same every time (seeded).
make_programme() { # path rms_dbfs
  python3 - "$1" "$kSeconds" "$2" "$kRate" <<'EOF'
import array, random, struct, sys
path, seconds, rms_db, rate = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
channels = 2
sigma = 10 ** (rms_db / 20)
gauss = random.Random(99).gauss
data = array.array('f', (gauss(0.0, sigma) for _ in range(int(seconds * rate) * channels)))
if sys.byteorder != 'little':
    data.byteswap()
payload = data.tobytes()
fmt = struct.pack('<HHIIHH', 3, channels, rate, rate * channels * 4, channels * 4, 32)
with open(path, 'wb') as f:
    f.write(b'RIFF' + struct.pack('<I', 4 + 8 + len(fmt) + 8 + len(payload)) + b'WAVE')
    f.write(b'fmt ' + struct.pack('<I', len(fmt)) + fmt)
    f.write(b'data' + struct.pack('<I', len(payload)) + payload)
EOF
}

# ffmpeg's own user time, in seconds, for one pass through a filter chain.
user_seconds() { # input filters
  ffmpeg -hide_banner -nostats -nostdin -benchmark -i "$1" -af "$2" -f null - 2>&1 |
    sed -n 's/^bench: utime=\([0-9.]*\)s.*/\1/p'
}

least() { sort -g | head -n 1; }

kest_bench="$build_dir/bin/bench_process"
frames=$((kSeconds * kRate))
escaped=${kPlugin//:/\\\\:}
printf '%-8s %-28s %s\n' "rms" "x42-dpl in ffmpeg ns/frame" "Kest bench_process float ns/frame (median)"
for level in -6 -20; do
  input="$work/noise$level.wav"
  make_programme "$input" "$level"
  without="" with=""
  for ((i = 0; i < repeats; ++i)); do
    without+="$(user_seconds "$input" "asetnsamples=n=256:p=0,anull")"$'\n'
    with+="$(user_seconds "$input" "asetnsamples=n=256:p=0,lv2=p=$escaped")"$'\n'
  done
  base=$(printf '%s' "$without" | least)
  limited=$(printf '%s' "$with" | least)
  x42=$(python3 -c "print(f'{($limited - $base) * 1e9 / $frames:.1f}')")
  kest="(no $kest_bench)"
  if [ -x "$kest_bench" ]; then
    kest=$("$kest_bench" --benchmark_filter="BM_Process<float>/module/rms_dbfs:$level\$" \
      --benchmark_repetitions="$repeats" --benchmark_report_aggregates_only=true 2>/dev/null |
      grep -E "rms_dbfs:$level(_median)? " | sed -n 's/.*ns_per_frame=\([0-9.]*\)ns.*/\1/p')
  fi
  printf '%-8s %-28s %s\n' "$level" "$x42 (user $limited s - $base s)" "$kest"
done
