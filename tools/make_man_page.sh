#!/usr/bin/env bash
# Writes kest-host's manual page from its own help texts, so the page cannot
# say anything the program does not: help2man turns "kest-host --help" and
# "--version" into the page, and every command that the main help lists gets
# a section with its own "--help" text, verbatim.
# Usage: make_man_page.sh KEST_HOST OUT.1
set -euo pipefail
host=$1
out=$2
include=$(mktemp)
trap 'rm -f "$include"' EXIT

# The commands are the first words of the lines under "Commands:".
mapfile -t commands < <("$host" --help | awk '
  /^Commands:/ { inside = 1; next }
  inside && /^[^ ]/ { inside = 0 }
  inside && /^  [a-z]/ { if ($1 != "help") print $1 }')
[ ${#commands[@]} -gt 0 ] || { echo "make_man_page.sh: no commands in $host --help" >&2; exit 1; }

# Help text as roff: backslashes escaped, no line starting with a control
# character, and the lines kept as written.
as_roff() {
  sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
}

{
  echo "[COMMANDS]"
  for command in "${commands[@]}"; do
    echo ".SS \"kest-host $command\""
    echo ".nf"
    "$host" "$command" --help | as_roff
    echo ".fi"
  done
  echo "[SEE ALSO]"
  echo "The Kest manual, /usr/share/doc/kest/manual.md."
} >"$include"

help2man --no-info --no-discard-stderr --section 1 \
  --name "a command-line CLAP host for rendering, metering and viewing audio through Kest" \
  --include "$include" --output "$out" "$host"
