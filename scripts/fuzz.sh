#!/usr/bin/env bash
# Builds the fuzz targets (Clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for a while, starting from its seed corpus in fuzz/corpus/<target>.
#
#   scripts/fuzz.sh [seconds per target, default 20] [target ...]
#
# DIRMGR_FUZZ_PARALLEL=N runs N targets at once (default 1), each on one core. Each target's
# line gives its executions, the code it covered (edges, and features: edges with how often
# they ran) and the size of its corpus. What a run finds stays in build/fuzz/work/: the grown
# corpus (used again by the next run), each target's log, and the input of a failure. Exits
# non-zero when any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-20}
[ $# -gt 0 ] && shift
jobs=${DIRMGR_JOBS:-$(nproc)}

work=$root/build/fuzz/work
mkdir -p "$work/artifacts"
if ! { cmake --preset fuzz && cmake --build --preset fuzz -j "$jobs"; } >"$work/build.log" 2>&1; then
  tail -40 "$work/build.log"
  echo "fuzzing failed: the fuzz preset does not build (log: $work/build.log)"
  exit 1
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

parallel=${DIRMGR_FUZZ_PARALLEL:-1}
mkdir -p "$work/tmp"

# One target; its verdict goes to $work/<target>.result, printed once all have run.
fuzz_one() {
  local target=$1
  local binary=$root/build/fuzz/fuzz/${target}_fuzz
  local corpus=$work/corpus/$target
  local log=$work/$target.log
  local result=$work/$target.result
  local tmp=$work/tmp/$target
  mkdir -p "$corpus" "$tmp"
  # The grown corpus comes first: new inputs are written there, never into the tree.
  # Absolute paths, as some targets work in a directory of their own.
  # Targets that need files make them under TMPDIR; a crash leaves them there, not in /tmp.
  if TMPDIR=$tmp "$binary" -max_total_time="$seconds" -timeout=10 -close_fd_mask=3 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/$target-" \
    "$corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1; then
    local runs cov
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    cov=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1 |
      sed -E 's/.*cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+).*/\1 edges, \2 features, corpus \3/')
    printf '%-16s %12s executions in %s s; %s\n' "$target" "${runs:-?}" "$seconds" "${cov:-?}" \
      >"$result"
  else
    {
      echo "FAILED $target (log: $log)"
      # The finding, the frames in our sources, and where the input was kept.
      grep -E "property broken|ERROR:|runtime error|Test unit written|#[0-9]+ .* in .*$root/" "$log" |
        head -30 | sed 's/^/  /'
    } >"$result"
  fi
  rm -rf "$tmp"
}

for target in "${targets[@]}"; do
  rm -f "$work/$target.result"
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  fuzz_one "$target" &
done
wait

failed=()
for target in "${targets[@]}"; do
  cat "$work/$target.result"
  grep -q '^FAILED' "$work/$target.result" && failed+=("$target")
done
rm -rf "$work/tmp"

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing failed: ${failed[*]}"
  exit 1
fi
