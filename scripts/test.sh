#!/usr/bin/env bash
# Sets everything up and runs every test: a release build, then the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and in a Clang build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
for preset in release sanitize clang; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
