#!/usr/bin/env bash
# Every benchmark once at tiny sizes, so that none stops working unseen; the test command runs
# this after the release tests. The figures mean nothing. Any benchmark that fails fails it.
# Usage: bench/smoke.sh [build-dir]   (default build/release)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build/release}" && pwd)"
dircmd="$build/interpreter/dircmd"
export QUICK=1
step() { echo "-- $*"; }

step "limits.sh (with tmux_latency.py and copy_small_bench.sh)"
"$top/bench/limits.sh" --quick "$build"

# The Google Benchmark programs: each case for about a millisecond, KEYWAIT_SECONDS its wait.
for name in console_bench graphics_bench keywait_bench picture_bench; do
  if [ ! -x "$build/bench/$name" ]; then
    echo "$name: skipped (not built: Google Benchmark not found)"
    continue
  fi
  step "$name"
  KEYWAIT_SECONDS=0.05 "$build/bench/$name" --benchmark_min_time=0.001
done
if [ -x "$build/bench/type_bench" ]; then
  step "type_bench.sh"
  MEGABYTES=1 RUNS=1 "$top/bench/type_bench.sh" "$build"
fi

step "dircmd_bench.sh"
FILES=300 DIRS=2 MEGABYTES=4 RUNS=1 "$top/bench/dircmd_bench.sh" "$dircmd"
step "copy_bench.sh"
MEGABYTES=4 RUNS=1 "$top/bench/copy_bench.sh" "$dircmd"

if ! command -v tmux >/dev/null; then
  echo "tmux_type.sh, idle_cpu.sh: skipped (no tmux)"
else
  step "tmux_type.sh"
  "$top/bench/tmux_type.sh" "$build" 1
  step "idle_cpu.sh"
  IDLE_SECONDS=1 "$top/bench/idle_cpu.sh" "$build"
fi

if [ ! -x "$build/apps/dirmgr-window" ]; then
  echo "window_bench.py: skipped (no dirmgr-window in $build)"
elif ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null || ! command -v tmux >/dev/null; then
  echo "window_bench.py: skipped (needs Xvfb, xdotool and tmux)"
else
  step "window_bench.py"
  IDLE_SECONDS=1 python3 "$top/bench/window_bench.py" "$build" 1 1
fi
echo "-- every benchmark ran"
