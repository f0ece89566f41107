# Sourced by demo.sh and test.sh: make sure the Debian packages named are
# installed. As root it installs what is missing; otherwise it prints the
# apt-get line and fails.
kest_require_packages() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    return 1
  fi
}

KEST_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config locales googletest libgtest-dev libgmock-dev
  libbenchmark-dev libstb-dev fonts-roboto-unhinted libx11-dev libxext-dev libsndfile1-dev
  libebur128-dev libfftw3-dev libcairo2-dev)
KEST_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
KEST_WINE_PACKAGES=(wine wine64)
# Editor windows in tests: a virtual X server, and XTest for real input.
KEST_X_PACKAGES=(xvfb xauth libxtst-dev)
# The check that every source file is formatted.
KEST_FORMAT_PACKAGES=(clang-format)
# The packages the tests build and check: the Debian package (CPack with
# dpkg-shlibdeps, the manual page by help2man, lintian, man for its warnings)
# and the Windows installer (makensis).
KEST_PACKAGING_PACKAGES=(dpkg-dev file help2man lintian man-db nsis)
# The fuzz preset: clang with libFuzzer and the sanitizer runtimes.
KEST_FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)
