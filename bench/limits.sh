#!/usr/bin/env bash
# dirmgr and dircmd against the floor, every pair in one run: each pair is measured with the
# two sides alternating on one pinned core, and its figure is the median of the runs.
#   DIR /W of N files        against ls -C, and a getdents64 + sort + print program in C
#   DIR /W peak memory       in bytes per entry (maximum resident size / N)
#   dircmd /C VER on a pty   against /bin/true, each started by posix_spawn on a new pty
#   TYPE of M MB in dirmgr   against cat of the same file, both inside one tmux server
#   COPY of many small files (bench/copy_small_bench.sh, when the tree has it)
# Usage: bench/limits.sh [--quick] [build-dir]
#   --quick: tiny sizes and few runs, so that the test command keeps the script working
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
quick=0
if [ "${1:-}" = --quick ]; then
  quick=1
  shift
fi
build="$(cd "${1:-$top/build/release}" && pwd)"
dircmd="$build/interpreter/dircmd"
dirmgr="$build/apps/dirmgr"
[ -x "$dircmd" ] || { echo "limits: no dircmd in $build" >&2; exit 1; }
if [ "$quick" = 1 ]; then
  files=${FILES:-2000} megabytes=${MEGABYTES:-1} runs=${RUNS:-3} spawns=${SPAWNS:-20}
else
  files=${FILES:-1000000} megabytes=${MEGABYTES:-100} runs=${RUNS:-5} spawns=${SPAWNS:-400}
fi
core=${CORE:-$(($(nproc) - 1))}
pin() { taskset -c "$core" "$@"; }
work="$(mktemp -d /tmp/dirmgr-limits-XXXXXX)"
. "$top/bench/tmux_common.sh"
tmux_server limits "$work"

cc -O2 -o "$work/dir_floor" "$top/bench/dir_floor.c"
cc -O2 -o "$work/pty_spawn" "$top/bench/pty_spawn.c" -lutil
cc -O2 -o "$work/make_files" -x c - <<'C'
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
int main(int argc, char** argv) {  /* make_files DIR COUNT: empty files file0000000.txt ... */
  mkdir(argv[1], 0755);
  int d = open(argv[1], O_RDONLY | O_DIRECTORY);
  char name[32];
  for (long i = 0, n = atol(argv[2]); i < n; ++i) {
    snprintf(name, sizeof name, "file%07ld.txt", i);
    int f = openat(d, name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (f < 0) return 1;
    close(f);
  }
  return 0;
}
C

seconds() {  # wall seconds of running "$@" with its output thrown away
  local s e
  s=$(date +%s%N)
  "$@" >/dev/null 2>&1 || { echo "limits: failed: $*" >&2; return 1; }
  e=$(date +%s%N)
  echo "$(((e - s) / 1000))" | awk '{ printf "%.4f\n", $1 / 1e6 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# pair LABEL GOAL "OURS..." "THEIRS..." [THEIRS-LABEL]: alternating runs, medians, the ratio
pair() {
  local label=$1 goal=$2 ours=$3 theirs=$4 name=${5:-floor} a=() b=() i
  for ((i = 0; i < runs; i++)); do
    a+=("$(seconds pin bash -c "$ours")")
    b+=("$(seconds pin bash -c "$theirs")")
  done
  report "$label" "$(printf '%s\n' "${a[@]}" | median)" "$name" \
    "$(printf '%s\n' "${b[@]}" | median)" "$goal"
}
report() {  # label ours name theirs goal
  awk -v l="$1" -v o="$2" -v n="$3" -v t="$4" -v g="$5" 'BEGIN {
    r = t > 0 ? o / t : 0
    printf "%-30s %10.4f  %-16s %10.4f  ratio %5.2f  goal <= %s%s\n", l, o, n, t, r, g,
      (r <= g ? "" : "  (missed)") }'
}

echo "limits: $build, $files files, $megabytes MB, $runs runs, core $core, load $(cut -d' ' -f1-3 /proc/loadavg)"

"$work/make_files" "$work/files" "$files"
cd "$work/files"
pair "DIR /W, $files files" 0.35 "'$dircmd' /C DIR/W" "ls -C" "ls -C"
pair "DIR /W, $files files" 2.0 "'$dircmd' /C DIR/W" "'$work/dir_floor'" "getdents+sort"
peak=$(/usr/bin/time -f %M "$dircmd" /C DIR/W 2>&1 >/dev/null | tail -1)
awk -v k="$peak" -v n="$files" \
  'BEGIN { printf "%-30s %10.1f  bytes an entry (peak %d KiB)  goal <= 50\n", "DIR /W peak memory", k * 1024 / n, k }'
cd "$work"
rm -rf "$work/files"

true_us=() ver_us=()
for ((i = 0; i < runs; i++)); do
  true_us+=("$(pin "$work/pty_spawn" "$spawns" /bin/true)")
  ver_us+=("$(pin "$work/pty_spawn" "$spawns" "$dircmd" /C VER)")
done
report "dircmd /C VER on a pty (ms)" \
  "$(printf '%s\n' "${ver_us[@]}" | median | awk '{ print $1 / 1000 }')" "/bin/true" \
  "$(printf '%s\n' "${true_us[@]}" | median | awk '{ print $1 / 1000 }')" 1.3

if ! command -v tmux >/dev/null || [ ! -x "$dirmgr" ]; then
  echo "TYPE in tmux: skipped (needs tmux and $dirmgr)"
else
  . "$top/bench/type_workspace.sh"
  make_type_workspace "$work" "$megabytes"
  open_type_windows "$work"
  cat "$work/ASPMSG.HLP" >/dev/null
  c=() d=()
  for ((i = 0; i < runs; i++)); do
    tmx send-keys -t cat "clear" Enter
    sleep 0.2
    start=$(date +%s.%N)
    tmx send-keys -t cat "cat ASPMSG.HLP; echo DONE''MARK$i" Enter
    c+=("$(tmux_until_shown cat "DONEMARK$i")")
    tmx respawn-window -k -t dirmgr \
      "COMSPEC='$dircmd' '$dirmgr'; sleep 600"
    start=$(date +%s.%N)
    d+=("$(tmux_until_shown dirmgr "Press any key when ready")")
  done
  report "TYPE $megabytes MB in tmux" "$(printf '%s\n' "${d[@]}" | median)" "cat in tmux" \
    "$(printf '%s\n' "${c[@]}" | median)" 0.25
fi

if command -v tmux >/dev/null && [ -x "$dirmgr" ]; then
  python3 "$top/bench/tmux_latency.py" "$build" "$runs"
else
  echo "start-up and item 2 in tmux: skipped (needs tmux and $dirmgr)"
fi

runcommand="$build/bench/runcommand_bench"
if [ -x "$runcommand" ]; then
  rc_us=() spawn_us=()
  for ((i = 0; i < runs; i++)); do
    rc_us+=("$(pin "$runcommand" "$spawns" /bin/true)")
    spawn_us+=("$(pin "$work/pty_spawn" "$spawns" /bin/true)")
  done
  report "one RunCommand (ms)" "$(printf '%s\n' "${rc_us[@]}" | median | awk '{ print $1 / 1000 }')" \
    "spawn on a pty" "$(printf '%s\n' "${spawn_us[@]}" | median | awk '{ print $1 / 1000 }')" 1.5
else
  echo "one RunCommand: skipped (no $runcommand)"
fi

if [ -x "$top/bench/copy_small_bench.sh" ]; then
  if [ "$quick" = 1 ]; then
    FILES=200 ROUNDS=1 CORE="$core" "$top/bench/copy_small_bench.sh" "$dircmd"
  else
    # Its own count of files: FILES above is the listing's.
    FILES=${SMALL_FILES:-10000} CORE="$core" "$top/bench/copy_small_bench.sh" "$dircmd"
  fi
else
  echo "COPY of small files: skipped (bench/copy_small_bench.sh is not in this tree)"
fi
