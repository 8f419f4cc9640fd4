#!/usr/bin/env bash
# Sets everything up, checks the formatting and runs every test: a release build, then the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer, under ThreadSanitizer, and
# in a Clang build; then each fuzz target for a short while where Clang is there.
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
  if [ "$preset" = tsan ]; then
    # The programs the tests start report a race into files (TSAN_OPTIONS in the preset),
    # since their standard error often goes nowhere a test looks.
    rm -f build/tsan/race-report.*
  fi
  ctest --preset "$preset" -j "$jobs"
  if [ "$preset" = release ]; then
    echo "== bench (every benchmark once at tiny sizes: it still runs; the figures mean nothing)"
    bench/smoke.sh build/release
  fi
  if [ "$preset" = tsan ] && compgen -G "build/tsan/race-report.*" >/dev/null; then
    cat build/tsan/race-report.*
    echo "ThreadSanitizer found a race (build/tsan/race-report.*)" >&2
    exit 1
  fi
done
if command -v clang++ >/dev/null; then
  echo "== fuzz"
  scripts/fuzz.sh 10
fi
