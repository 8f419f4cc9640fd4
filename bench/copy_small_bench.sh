#!/usr/bin/env bash
# COPY of many small files by a wildcard against cp of the same files:
#   dircmd /C "COPY src\*.* dst"   against   cp src/* dst/
# Both run on one pinned core, sides alternating, into an empty directory each time (made
# and removed outside the timing). Prints the median and best wall time of each side, their
# ratio (dircmd over cp; the goal is at or below 1.0), and the system calls per file of each
# (strace -c -f, the command's own calls counted, start-up included).
# Usage: bench/copy_small_bench.sh [path of dircmd]
#   FILES (10000), SIZE (4096 bytes), ROUNDS (7), CORE (the last), WORK (a directory below /tmp)
set -euo pipefail
dircmd=$(realpath "${1:-build/release/interpreter/dircmd}")
[ -x "$dircmd" ] || { echo "no dircmd at $dircmd" >&2; exit 1; }
for tool in cp taskset python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
files=${FILES:-10000}
size=${SIZE:-4096}
rounds=${ROUNDS:-7}
core=${CORE:-$(($(nproc) - 1))}
work=$(mktemp -d "${WORK:-/tmp}/copy-small-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - "$files" "$size" <<'PY'
import os, sys
count, size = int(sys.argv[1]), int(sys.argv[2])
os.mkdir("src")
block = os.urandom(size)
for i in range(count):
    with open(f"src/f{i:06d}.dat", "wb") as f:
        f.write(block)
PY
sources=(src/*)

run_dircmd() { taskset -c "$core" "$dircmd" /C 'COPY src\*.* dst' >/dev/null; }
run_cp() { taskset -c "$core" cp "${sources[@]}" dst/; }

# Seconds of one run of "$@" into a fresh, empty dst.
timed() {
  rm -rf dst
  mkdir dst
  sync
  local start=$EPOCHREALTIME
  "$@" || { echo "$1 failed" >&2; exit 1; }
  local end=$EPOCHREALTIME
  [ "$(find dst -type f | wc -l)" -eq "$files" ] || { echo "$1 did not copy every file" >&2; exit 1; }
  python3 -c "print(f'{$end - $start:.4f}')"
}

dircmd_times=()
cp_times=()
for ((round = 0; round < rounds; ++round)); do
  if ((round % 2 == 0)); then
    t=$(timed run_dircmd)
    dircmd_times+=("$t")
    t=$(timed run_cp)
    cp_times+=("$t")
  else
    t=$(timed run_cp)
    cp_times+=("$t")
    t=$(timed run_dircmd)
    dircmd_times+=("$t")
  fi
done

# System calls per file: the total of strace -c over the number of files.
calls_per_file() {
  command -v strace >/dev/null || { echo "-"; return; }
  rm -rf dst
  mkdir dst
  local total
  total=$(strace -f -c -o /dev/stdout "$@" 2>/dev/null | awk '$NF == "total" { print $(NF-2) }')
  python3 -c "print(f'{$total / $files:.1f}')"
}
dircmd_calls=$(calls_per_file "$dircmd" /C 'COPY src\*.* dst')
cp_calls=$(calls_per_file cp "${sources[@]}" dst/)

python3 - "$files" "$size" "$dircmd_calls" "$cp_calls" "${dircmd_times[*]}" "${cp_times[*]}" <<'PY'
import statistics, sys
files, size, dcalls, ccalls = sys.argv[1:5]
d = [float(t) for t in sys.argv[5].split()]
c = [float(t) for t in sys.argv[6].split()]
print(f"COPY of {files} files of {size} bytes by wildcard, {len(d)} rounds")
print(f"  dircmd  median {statistics.median(d):.4f} s  best {min(d):.4f} s  calls/file {dcalls}")
print(f"  cp      median {statistics.median(c):.4f} s  best {min(c):.4f} s  calls/file {ccalls}")
print(f"  ratio   median {statistics.median(d) / statistics.median(c):.2f}"
      f"  best {min(d) / min(c):.2f}")
PY
