#!/usr/bin/env bash
# Formats the C++ sources with clang-format and the tree's .clang-format.
# With --check it changes nothing and fails, naming the files, when one is not formatted.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=fix
case "${1:-}" in
  --check) mode=check ;;
  "") ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')
else
  mapfile -d '' files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0)
fi
if [ "$mode" = check ]; then
  if ! report=$(clang-format --dry-run --Werror "${files[@]}" 2>&1); then
    # One complaint per place that differs; the files are what the reader needs.
    sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/not formatted: \1/p' <<<"$report" | sort -u >&2
    grep -q ': error: ' <<<"$report" || echo "$report" >&2
    echo "run scripts/format.sh to format them" >&2
    exit 1
  fi
else
  clang-format -i "${files[@]}"
fi
