#!/usr/bin/env bash
# Builds and runs every test: the Linux build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, the cross-thread tests under
# ThreadSanitizer, and the Windows cross build with its host tests under wine.
set -uo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
kest_require_packages "${KEST_BUILD_PACKAGES[@]}" "${KEST_WINDOWS_PACKAGES[@]}" \
  "${KEST_WINE_PACKAGES[@]}" "${KEST_X_PACKAGES[@]}" || exit 1

passed=0
failed=0
failed_names=()

run_preset() {
  local preset=$1
  echo "=== $preset: configure and build"
  if ! cmake --preset "$preset" >"build-$preset.log" 2>&1; then
    cat "build-$preset.log"; failed=$((failed + 1)); failed_names+=("$preset (configure)"); return
  fi
  if ! cmake --build --preset "$preset"; then
    failed=$((failed + 1)); failed_names+=("$preset (build)"); return
  fi
  rm -f "build-$preset.log"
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

mkdir -p build
# A German locale of our own, so the tests can show that texts and numbers do
# not follow the process locale.
if [ ! -e build/locale/de_DE.UTF-8 ]; then
  mkdir -p build/locale
  localedef -i de_DE -f UTF-8 build/locale/de_DE.UTF-8 >/dev/null 2>&1 || true
fi
export LOCPATH="$PWD/build/locale"

run_preset linux
run_preset asan
run_preset tsan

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
