#!/usr/bin/env bash
# Checks every C++ source and header of the tree against .clang-format and names each file
# that differs. With --fix, formats them all in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format > /dev/null || { echo "clang-format is not installed (scripts/install-deps.sh)"; exit 1; }
mapfile -d '' files < <(find core app platform bench fuzz -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
# One run over all files; each difference is reported as "file:line:col: error: ...".
status=0
out=$(clang-format --dry-run -Werror "${files[@]}" 2>&1) || status=$?
mapfile -t differ < <(printf '%s\n' "$out" | sed -n 's/^\([^ :]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if [ "$status" -ne 0 ] && [ ${#differ[@]} -eq 0 ]; then
  printf '%s\n' "$out"
  exit 1
fi
if [ ${#differ[@]} -gt 0 ]; then
  printf 'not formatted: %s\n' "${differ[@]}"
  echo "${#differ[@]} of ${#files[@]} files differ from .clang-format (scripts/check-format.sh --fix formats them)"
  exit 1
fi
echo "all ${#files[@]} files formatted"
