#!/usr/bin/env bash
# TYPE of a 100 MB (MEGABYTES) text file through RunCommand into the video model (bench/type_bench.cpp)
# against the same bytes through a bare pseudo-terminal into a program that only discards
# them (script -qc 'cat FILE' /dev/null > /dev/null). Each figure is the best of $RUNS
# runs; the goal is a ratio at or below 1.2.
# Usage: bench/type_bench.sh [build directory]   (default build/release)
set -euo pipefail
build=$(realpath "${1:-build/release}")
dircmd=$build/interpreter/dircmd
bench=$build/bench/type_bench
for f in "$dircmd" "$bench"; do
  [ -x "$f" ] || { echo "missing $f (build the release tree first)" >&2; exit 1; }
done
for tool in script python3 bc; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
work=$(mktemp -d /tmp/type-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
runs=${RUNS:-5}
megabytes=${MEGABYTES:-100}
file=$work/BIG.TXT

# Text lines of 10 to 78 characters, ending in CR LF as DOS text files do.
python3 - "$file" "$megabytes" <<'PY'
import random, sys
random.seed(7)
words = ["directory", "file", "copy", "the", "of", "and", "tree", "disk", "A:", "C:\\DOS"]
out, size = [], 0
while size < int(sys.argv[2]) * 1000 * 1000:
    line = " ".join(random.choice(words) for _ in range(random.randint(2, 12)))[:78] + "\r\n"
    out.append(line)
    size += len(line)
open(sys.argv[1], "w", newline="").write("".join(out))
PY
cat "$file" >/dev/null  # in the page cache for both

now() { date +%s.%N; }
seconds() {
  local s e
  s=$(now)
  "$@" >/dev/null 2>&1 || { echo "type_bench: failed: $*" >&2; return 1; }
  e=$(now)
  echo "$e - $s" | bc -l
}
min() { if [ -z "$1" ] || (($(echo "$2 < $1" | bc -l))); then echo "$2"; else echo "$1"; fi; }

# The two take turns, so a change in the machine's load falls on both alike.
ours="" bare=""
for _ in $(seq "$runs"); do
  # Into a variable first, so that a failed run stops the script.
  t=$(seconds env TYPE_BENCH_DIRCMD="$dircmd" TYPE_BENCH_FILE="$file" "$bench")
  ours=$(min "$ours" "$t")
  t=$(seconds script -qc "cat '$file'" /dev/null)
  bare=$(min "$bare" "$t")
done
printf 'TYPE, %d bytes: RunCommand %.3f s   bare pseudo-terminal %.3f s   ratio %.2f\n' \
  "$(stat -c %s "$file")" "$ours" "$bare" "$(echo "$ours / $bare" | bc -l)"
