#!/usr/bin/env bash
# Builds and runs every test: a check that every source file is formatted, the
# Linux build, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the cross-thread tests under ThreadSanitizer, the
# fuzz targets for a bounded time each, and the Windows cross build with its
# host tests under wine. The Linux build's tests include the Debian package,
# the Windows build's the installer under wine.
set -uo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
kest_require_packages "${KEST_BUILD_PACKAGES[@]}" "${KEST_WINDOWS_PACKAGES[@]}" \
  "${KEST_WINE_PACKAGES[@]}" "${KEST_X_PACKAGES[@]}" "${KEST_FUZZ_PACKAGES[@]}" \
  "${KEST_FORMAT_PACKAGES[@]}" "${KEST_PACKAGING_PACKAGES[@]}" || exit 1

# Everything runs against one virtual X server of its own: the editor-window
# tests, natively and under wine, open real windows and move its pointer.
if [ -z "${KEST_TEST_XVFB:-}" ]; then
  export KEST_TEST_XVFB=1
  exec xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" bash "$0" "$@"
fi
# With that server, a window test that finds no window system fails instead
# of skipping.
export KEST_REQUIRE_WINDOWS=1

passed=0
failed=0
failed_names=()

run_preset() {
  local preset=$1
  echo "=== $preset: configure and build"
  if ! cmake --preset "$preset" >"build/configure-$preset.log" 2>&1; then
    cat "build/configure-$preset.log"; failed=$((failed + 1)); failed_names+=("$preset (configure)"); return
  fi
  if ! cmake --build --preset "$preset"; then
    failed=$((failed + 1)); failed_names+=("$preset (build)"); return
  fi
  rm -f "build/configure-$preset.log"
  echo "=== $preset: tests"
  local log
  log=$(mktemp)
  ctest --preset "$preset" 2>&1 | tee "$log"
  local line
  line=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$log" | tail -1)
  rm -f "$log"
  if [ -z "$line" ]; then
    failed=$((failed + 1)); failed_names+=("$preset (no result)"); return
  fi
  local total fails
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  fails=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + total - fails))
  failed=$((failed + fails))
  [ "$fails" -eq 0 ] || failed_names+=("$preset")
}

# The libFuzzer programs of the fuzz preset, each for a bounded time over a
# copy of its corpus (a run never changes the committed inputs). Each program
# counts as one test: passed when it ends without a finding.
run_fuzz() {
  local seconds=30
  echo "=== fuzz: configure and build"
  if ! cmake --preset fuzz >build/configure-fuzz.log 2>&1; then
    cat build/configure-fuzz.log; failed=$((failed + 1)); failed_names+=("fuzz (configure)"); return
  fi
  if ! cmake --build --preset fuzz; then
    failed=$((failed + 1)); failed_names+=("fuzz (build)"); return
  fi
  rm -f build/configure-fuzz.log
  local program name work
  for program in build/fuzz/bin/fuzz_*; do
    name=${program##*/fuzz_}
    work=build/fuzz/run/$name
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/findings"
    cp tests/fuzz/corpus/"$name"/* "$work/corpus/" 2>/dev/null
    echo "=== fuzz: $name for ${seconds} s"
    if "$program" -max_total_time=$seconds -timeout=10 -max_len=1024 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$work/findings/" "$work/corpus" >"$work/log" 2>&1; then
      grep -E "stat::(number_of_executed_units|average_exec_per_sec)" "$work/log"
      passed=$((passed + 1))
    else
      tail -60 "$work/log"
      echo "fuzz $name: finding kept in $work/findings"
      failed=$((failed + 1)); failed_names+=("fuzz $name")
    fi
  done
}

mkdir -p build
# A German locale of our own, so the tests can show that texts and numbers do
# not follow the process locale.
if [ ! -e build/locale/de_DE.UTF-8 ]; then
  mkdir -p build/locale
  localedef -i de_DE -f UTF-8 build/locale/de_DE.UTF-8 >/dev/null 2>&1 || true
fi
export LOCPATH="$PWD/build/locale"

echo "=== format"
if tools/check_format.sh; then
  passed=$((passed + 1))
else
  failed=$((failed + 1)); failed_names+=("format")
fi

run_preset linux
run_preset asan
run_preset tsan
run_fuzz

# wine: a prefix of our own, no dialogs on a crash, one server for the batch.
export WINEPREFIX="$PWD/build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export WINEARCH=win64
mkdir -p "$WINEPREFIX"
wine cmd /c exit >/dev/null 2>&1 || true
wineserver -p >/dev/null 2>&1 || true
run_preset windows
wineserver -k >/dev/null 2>&1 || true

echo
[ ${#failed_names[@]} -eq 0 ] || echo "Failing: ${failed_names[*]}"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
