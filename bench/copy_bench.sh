#!/usr/bin/env bash
# COPY of a 1 GiB file (MEGABYTES, 1024) to a new name against cp, on one pinned core, the sides taking turns
# so that a change in the machine's load falls on both. Several dircmd builds may be given
# (before and after a change, say); each is measured in the same rounds.
# Usage: bench/copy_bench.sh [dircmd ...]   (RUNS rounds, 7 by default; CORE the core, the last)
# Prints each side's median and best, and the ratio of the medians to cp's (goal: <= 1.0).
set -euo pipefail
[ $# -gt 0 ] || set -- build/release/interpreter/dircmd
tools=()
for d in "$@"; do
  d=$(realpath "$d")
  [ -x "$d" ] || { echo "no dircmd at $d" >&2; exit 1; }
  tools+=("$d")
done
runs=${RUNS:-7}
core=${CORE:-$(($(nproc) - 1))}
megabytes=${MEGABYTES:-1024}
work=$(mktemp -d "${TMPDIR:-/tmp}/copy-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
head -c "${megabytes}M" /dev/urandom >"$work/big"
sync

# Seconds one copy takes, the target new and the dirty pages of the last one written out.
timed() {
  rm -f "$work/big.copy"
  sync
  local s e
  s=$(date +%s.%N)
  taskset -c "$core" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  e=$(date +%s.%N)
  [ "$(stat -c %s "$work/big.copy")" = $((megabytes << 20)) ] || { echo "copy incomplete: $*" >&2; exit 1; }
  echo "$e - $s" | bc -l
}

declare -A times
for round in $(seq "$runs"); do
  # cp first in odd rounds, last in even ones
  order=(cp "${tools[@]}")
  ((round % 2 == 0)) && order=("${tools[@]}" cp)
  for side in "${order[@]}"; do
    if [ "$side" = cp ]; then
      t=$(timed cp "$work/big" "$work/big.copy")
    else
      t=$(timed "$side" /C "COPY $work/big $work/big.copy")
    fi
    times[$side]+="$t "
  done
done

stats() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)], a[1]}'; }
read -r cpMedian cpBest <<<"$(stats "${times[cp]}")"
printf '%-60s median %6.3f s  best %6.3f s\n' "cp" "$cpMedian" "$cpBest"
for d in "${tools[@]}"; do
  read -r median bestTime <<<"$(stats "${times[$d]}")"
  printf '%-60s median %6.3f s  best %6.3f s  ratio %5.2f\n' "$d" "$median" "$bestTime" \
    "$(echo "$median / $cpMedian" | bc -l)"
done
