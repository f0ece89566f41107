#!/usr/bin/env bash
# Runs a Windows program under wine for ctest: our own prefix, no crash
# dialog, and output without carriage returns.
set -o pipefail
export WINEPREFIX="${WINEPREFIX:-$(cd "$(dirname "$0")/.." && pwd)/build/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export WINEARCH=win64
wine "$@" 2>&1 | tr -d '\r'
