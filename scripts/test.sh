#!/usr/bin/env bash
# Sets everything up, checks the formatting and runs every test: a release build, then the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer, under ThreadSanitizer, and
# in a Clang build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
echo "== format"
scripts/format.sh --check
jobs=$(nproc)
for preset in release sanitize tsan clang; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
