#!/usr/bin/env bash
# Lists the C and C++ files of the tree that clang-format (with the project's
# .clang-format) would change, and fails when there are any. With --fix it
# formats them in place instead.
set -uo pipefail
cd "$(dirname "$0")/.."
fix=0
[ "${1:-}" = "--fix" ] && fix=1
unformatted=()
while IFS= read -r -d '' file; do
  if [ $fix -eq 1 ]; then
    clang-format -i "$file"
  elif ! clang-format --dry-run -Werror "$file" >/dev/null 2>&1; then
    unformatted+=("$file")
  fi
done < <(git ls-files -z -- '*.h' '*.c' '*.cpp')
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "Not formatted (run tools/check_format.sh --fix):"
  printf '  %s\n' "${unformatted[@]}"
  exit 1
fi
exit 0
