#!/usr/bin/env bash
# The Windows installer as a user meets it, under wine in a fresh prefix of
# its own: an older version is installed first, beside another plug-in in the
# CLAP folder; the installer upgrades it silently; the host tests load the
# installed Kest.clap and process audio through it; the silent uninstaller
# removes exactly what was installed and the Add/Remove Programs entry.
# Usage: installer_test.sh INSTALLER KEST_CLAP HOST_TESTS_EXE WORK_DIR VERSION
#                          MAKENSIS NSI [MAKENSIS_ARGUMENT...]
set -uo pipefail
installer=$1
module=$2
host_tests=$3
work=$4
version=$5
makensis=$6
nsi=$7
shift 7
makensis_args=("$@")

[ -n "$makensis" ] && [ -x "$makensis" ] || { echo "FAIL: makensis not found (Debian package nsis)"; exit 1; }
[ -f "$installer" ] || { echo "FAIL: no installer $installer"; exit 1; }

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export WINEARCH=win64
# Only this prefix's server, which this script started.
trap 'wineserver -k >/dev/null 2>&1' EXIT
wine cmd /c exit >/dev/null 2>&1
wineserver -p >/dev/null 2>&1

clap_dir="$WINEPREFIX/drive_c/Program Files/Common Files/CLAP"
doc_dir="$WINEPREFIX/drive_c/Program Files/Kest"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kest'

# The value of NAME under the uninstall key, or nothing.
reg_value() {
  wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' |
    awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^  */, ""); print }'
}
# Runs a Windows program and waits for every process it started: NSIS
# uninstallers run on from a copy in the temporary folder.
run() {
  wine "$@" >"$work/wine.log" 2>&1
  local status=$?
  wineserver -w
  return $status
}

# Another vendor's plug-in, already in the CLAP folder.
mkdir -p "$clap_dir"
printf 'another plug-in\n' >"$clap_dir/Other.clap"

# An older Kest: the same script at version 0.9.0 with a stand-in module.
mkdir -p "$work/older"
printf 'Kest 0.9.0\n' >"$work/older/Kest.clap"
if ! "$makensis" "${makensis_args[@]}" -DKEST_VERSION=0.9.0 "-DKEST_MODULE=$work/older/Kest.clap" \
    "-DKEST_OUTFILE=$work/older/Kest-0.9.0-setup.exe" "$nsi" >"$work/makensis.log" 2>&1; then
  cat "$work/makensis.log"; echo "FAIL: the older installer could not be built"; exit 1
fi
run "$work/older/Kest-0.9.0-setup.exe" /S || fail "the older installer failed"
cmp -s "$work/older/Kest.clap" "$clap_dir/Kest.clap" || fail "the older version was not installed"
[ "$(reg_value DisplayVersion)" = 0.9.0 ] || fail "older DisplayVersion is '$(reg_value DisplayVersion)'"

# The upgrade, silently.
run "$installer" /S || fail "the installer failed: $(cat "$work/wine.log")"
cmp -s "$module" "$clap_dir/Kest.clap" || fail "the installed Kest.clap is not the built one"
for file in manual.md LICENSE.txt pictures/levels.png pictures/reduction.png pictures/spectrum.png \
    Uninstall.exe; do
  [ -f "$doc_dir/$file" ] || fail "no $file in Program Files\\Kest"
done
[ "$(reg_value DisplayName)" = Kest ] || fail "DisplayName is '$(reg_value DisplayName)'"
[ "$(reg_value DisplayVersion)" = "$version" ] || fail "DisplayVersion is '$(reg_value DisplayVersion)', not $version"
[ "$(reg_value Publisher)" = Quillfen ] || fail "Publisher is '$(reg_value Publisher)'"
[[ "$(reg_value UninstallString)" == *'Kest\Uninstall.exe'* ]] \
  || fail "UninstallString is '$(reg_value UninstallString)'"
# EstimatedSize is in KiB and counts the module and the manual.
size_kib=$(( $(reg_value EstimatedSize) ))
least_kib=$(( ($(stat -c %s "$module") + $(stat -c %s "$doc_dir/manual.md")) / 1024 ))
[ "$size_kib" -ge "$least_kib" ] && [ "$size_kib" -lt $((least_kib * 4)) ] \
  || fail "EstimatedSize is $size_kib KiB, the files take at least $least_kib KiB"

# A host loads the installed copy and processes audio through it.
if ! KEST_TEST_MODULE='C:\Program Files\Common Files\CLAP\Kest.clap' \
    wine "$host_tests" --gtest_brief=1 --gtest_filter='EntryTest.*:ProcessTest.*:Formats/*' \
    >"$work/host_tests.log" 2>&1; then
  tr -d '\r' <"$work/host_tests.log" | tail -40
  fail "the host tests fail against the installed Kest.clap"
fi

# The silent uninstall: what was installed and its key go, the other
# plug-in and the CLAP folder stay.
run "$doc_dir/Uninstall.exe" /S || fail "the uninstaller failed"
[ ! -e "$clap_dir/Kest.clap" ] || fail "Kest.clap is still installed"
[ "$(cat "$clap_dir/Other.clap" 2>/dev/null)" = "another plug-in" ] || fail "the other plug-in was touched"
[ ! -e "$doc_dir" ] || fail "Program Files\\Kest is left: $(ls -R "$doc_dir")"
wine reg query "$key" >/dev/null 2>&1 && fail "the uninstall key is left"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "installer $installer: upgrade, installed module, host tests and uninstall pass"
