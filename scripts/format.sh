#!/usr/bin/env bash
# Formats the C++ sources with clang-format and the tree's .clang-format.
# With --check it changes nothing and fails, naming the files, when one is not formatted or a
# name breaks the naming conventions (clang-tidy with the tree's .clang-tidy files).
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
  failed=0
  if ! report=$(clang-format --dry-run --Werror "${files[@]}" 2>&1); then
    # One complaint per place that differs; the files are what the reader needs.
    sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/not formatted: \1/p' <<<"$report" | sort -u >&2
    grep -q ': error: ' <<<"$report" || echo "$report" >&2
    echo "run scripts/format.sh to format them" >&2
    failed=1
  fi
  # The names, by clang-tidy and the .clang-tidy files, over what the release build compiles
  # (its compile database; configuring again is quick and picks up a new file). A header is
  # checked through the sources that include it; a unit the release build leaves out (the
  # fuzz targets) is not checked.
  if ! command -v run-clang-tidy >/dev/null; then
    echo "clang-tidy is missing: run scripts/setup.sh" >&2
    exit 1
  fi
  cmake --preset release >/dev/null
  tree=$(pwd -P)
  if ! report=$(run-clang-tidy -quiet -p build/release -j "$(nproc)" "^$tree/(?!build/)" 2>&1); then
    report=$(sed 's/\x1b\[[0-9;]*m//g' <<<"$report")  # its colours, even into a pipe
    grep ': error: ' <<<"$report" | sed "s|^$tree/||" | sort -u >&2 || echo "$report" >&2
    echo "these names break the naming conventions (docs/architecture.md; the .clang-tidy files)" >&2
    failed=1
  fi
  exit "$failed"
else
  clang-format -i "${files[@]}"
fi
