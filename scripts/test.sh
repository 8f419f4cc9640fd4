#!/usr/bin/env bash
# Sets everything up and runs every test: a release build, then the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and in a Clang build; then each fuzz target
# for a short while where Clang is there.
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
if command -v clang++ >/dev/null; then
  echo "== fuzz"
  scripts/fuzz.sh 10
fi
