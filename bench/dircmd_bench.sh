#!/usr/bin/env bash
# Measures dircmd against the host's own tools on the same data, side by side:
#   DIR /W on 100,000 files      against  ls -C
#   TREE on 200,000 directories  against  tree -d
#   COPY of a 1 GiB file         against  cp
#   DEL of 100,000 files by mask against  find -delete
# Each figure is the best of a few runs; the ratio is dircmd's time over the other's
# (the goal is at or below 1.0). Usage: bench/dircmd_bench.sh [path of dircmd]
#   FILES (100000), DIRS (200, of 999 subdirectories each), MEGABYTES (1024), RUNS (3)
set -euo pipefail
dircmd=$(realpath "${1:-build/release/interpreter/dircmd}")
[ -x "$dircmd" ] || { echo "no dircmd at $dircmd" >&2; exit 1; }
for tool in ls tree cp find python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
work=$(mktemp -d /tmp/dircmd-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
runs=${RUNS:-3}
files=${FILES:-100000}
dirs=${DIRS:-200}
megabytes=${MEGABYTES:-1024}

now() { date +%s.%N; }
# best TIME of running "$@" $runs times; a setup function named by $setup runs before each
best() {
  local setup=$1 b="" s e t
  shift
  for _ in $(seq "$runs"); do
    [ -n "$setup" ] && "$setup"
    s=$(now)
    "$@" >/dev/null 2>&1 || { echo "dircmd_bench: failed: $*" >&2; return 1; }
    e=$(now)
    t=$(echo "$e - $s" | bc -l)
    if [ -z "$b" ] || (($(echo "$t < $b" | bc -l))); then b=$t; fi
  done
  echo "$b"
}
report() {
  printf '%-34s dircmd %8.3f s   %-12s %8.3f s   ratio %5.2f\n' "$1" "$2" "$3" "$4" \
    "$(echo "$2 / $4" | bc -l)"
}

make_files() {
  python3 - "$1" "$2" "$files" <<'PY'
import os, sys
d, ext, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
os.makedirs(d, exist_ok=True)
for i in range(count):
    open(os.path.join(d, "file%06d.%s" % (i, ext)), "w").close()
PY
}

echo "dircmd: $dircmd"
echo "making the data in $work ..."
make_files "$work/files" txt
python3 - "$work/tree" "$dirs" <<'PY'
import os, sys
root = sys.argv[1]
for i in range(int(sys.argv[2])):
    for j in range(999):
        os.makedirs(os.path.join(root, "d%03d" % i, "sub%04d" % j))
PY
dd if=/dev/zero of="$work/big" bs=1M count="$megabytes" status=none
sync

# Each figure is taken into a variable first: a failure inside $(...) given as an argument
# would not stop the script.
ours=$(best "" bash -c "cd '$work/files' && '$dircmd' /C 'DIR/W'")
theirs=$(best "" bash -c "cd '$work/files' && ls -C")
report "DIR /W, $files files" "$ours" "ls -C" "$theirs"

ours=$(best "" bash -c "cd '$work/tree' && '$dircmd' /C 'TREE .'")
theirs=$(best "" tree -d "$work/tree")
report "TREE, $((dirs * 1000)) directories" "$ours" "tree -d" "$theirs"

rm_copy() { rm -f "$work/big.copy"; }
ours=$(best rm_copy "$dircmd" /C "COPY $work/big $work/big.copy")
theirs=$(best rm_copy cp "$work/big" "$work/big.copy")
report "COPY, $megabytes MiB file" "$ours" "cp" "$theirs"
rm_copy

fresh_del() { rm -rf "$work/del"; make_files "$work/del" tmp; }
ours=$(best fresh_del bash -c "cd '$work/del' && '$dircmd' /C 'DEL *.TMP'")
theirs=$(best fresh_del find "$work/del" -name '*.tmp' -delete)
report "DEL *.TMP, $files files" "$ours" "find -delete" "$theirs"
