#!/usr/bin/env bash
# The Debian package as a user gets it: CPack builds it from this build; its
# control fields and file list are checked; it is unpacked into a throwaway
# root (the machine's own folders are never touched), where the installed
# kest-host finds the installed Kest.clap and renders through it, and the host
# tests load that copy; the manual page covers every command; lintian finds
# no error.
# Usage: deb_test.sh BUILD_DIR CPACK VERSION KEST_HOST_TESTS WORK_DIR
set -uo pipefail
build=$1
cpack=$2
version=$3
host_tests=$4
work=$5

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work"
deb=$build/packages/kest_${version}_amd64.deb
rm -f "$deb"
if ! (cd "$build" && "$cpack" -G DEB --config CPackConfig.cmake) >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack could not build the package"
  exit 1
fi
[ -f "$deb" ] || { ls "$build/packages"; echo "FAIL: no $deb"; exit 1; }

# Control fields. Depends comes from dpkg-shlibdeps: versioned, and naming
# the libraries the two binaries really link.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kest ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = sound ] || fail "Section is '$(field Section)'"
[[ "$(field Maintainer)" =~ ^.+\ \<.+@.+\>$ ]] || fail "Maintainer is '$(field Maintainer)'"
depends=$(field Depends)
for library in "libc6 (>=" "libstdc++6 (>=" "libsndfile1 (>=" "libebur128-1 (>=" "libx11-6" "libxtst6"; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

# Exactly these files, at these places.
expected="./usr/bin/kest-host
./usr/lib/clap/Kest.clap
./usr/share/doc/kest/changelog.gz
./usr/share/doc/kest/copyright
./usr/share/doc/kest/manual.md
./usr/share/doc/kest/pictures/levels.png
./usr/share/doc/kest/pictures/reduction.png
./usr/share/doc/kest/pictures/spectrum.png
./usr/share/man/man1/kest-host.1.gz"
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$actual" = "$expected" ] || fail "file list differs:
$(diff <(echo "$expected") <(echo "$actual"))"

root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
installed_host=$root/usr/bin/kest-host
installed_module=$root/usr/lib/clap/Kest.clap

# The installed kest-host finds the installed module by itself and renders
# the demo programme through it.
if (cd "$work" && "$installed_host" demo) >"$work/demo.log" 2>&1; then
  grep -q "Kest" "$work/demo.log" || fail "kest-host demo did not name Kest: $(cat "$work/demo.log")"
  [ -s "$work/kest-demo-out.wav" ] || fail "kest-host demo wrote no output"
else
  cat "$work/demo.log"; fail "the installed kest-host could not run the installed Kest.clap"
fi
"$installed_host" info --json >"$work/info.json" 2>&1 \
  && grep -q '"org.Quillfen.Kest"' "$work/info.json" \
  || fail "kest-host info did not describe Kest: $(head -5 "$work/info.json")"

# The host tests (entry, factory, parameters, state, processing, editor)
# against the installed, stripped copy.
if ! KEST_TEST_MODULE="$installed_module" "$host_tests" --gtest_brief=1 >"$work/host_tests.log" 2>&1; then
  tail -40 "$work/host_tests.log"; fail "the host tests fail against the installed Kest.clap"
fi

# The manual page has a section for every command the program lists.
page=$(zcat "$root/usr/share/man/man1/kest-host.1.gz")
for command in $("$installed_host" --help | awk '/^Commands:/ { inside = 1; next } inside && /^[^ ]/ { inside = 0 }
                                             inside && /^  [a-z]/ && $1 != "help" { print $1 }'); do
  grep -qF ".SS \"kest-host $command\"" <<<"$page" || fail "the manual page has no section for $command"
done
man_warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
  "$root/usr/share/man/man1/kest-host.1.gz" 2>&1 >/dev/null)
[ -z "$man_warnings" ] || fail "man reports: $man_warnings"

# lintian: no error, and no warning but these, accepted:
accepted=(
  # CPack's generated postinst and postrm run ldconfig because Kest.clap lies
  # under /usr/lib (in lib/clap, where CLAP hosts look). The call is harmless;
  # writing our own empty scripts instead would earn their own warnings.
  maintscript-calls-ldconfig
)
lintian --fail-on error,warning --suppress-tags "$(IFS=,; echo "${accepted[*]}")" "$deb" \
  >"$work/lintian.log" 2>&1
status=$?
grep -v "running with root privileges" "$work/lintian.log"
[ "$status" -eq 0 ] || fail "lintian reports errors or warnings"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package $deb: control fields, files, installed kest-host, host tests, manual page and lintian pass"
