#!/usr/bin/env bash
# TYPE of a 100 MB text file inside dirmgr inside tmux, against cat of the same file in the
# same tmux server, side by side (two 80x25 windows). dirmgr shows the file as its first
# notice; it is done when its press-any-key line appears. cat is done when the shell
# prints a mark after it. Both are timed from outside the same way.
# Usage: bench/tmux_type.sh [build-dir] [megabytes]   (default build/release, 100)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build/release}" && pwd)"
megabytes="${2:-100}"
work="$(mktemp -d /tmp/dirmgr-type-XXXXXX)"
sock="dirmgr-type-$$"
tmx() { tmux -L "$sock" -f /dev/null "$@"; }
cleanup() {
  tmx kill-server 2>/dev/null || true
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$sock"
  rm -rf "$work"
}
trap cleanup EXIT

. "$top/bench/type_workspace.sh"
make_type_workspace "$work" "$megabytes"

open_type_windows "$work"

wait_for() {  # window, text; returns the seconds since $start
  while ! tmx capture-pane -p -t "$1" | grep -qF -- "$2"; do sleep 0.02; done
  awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.2f", e - s }'
}

cat ASPMSG.HLP >/dev/null 2>&1 || cat "$work/ASPMSG.HLP" >/dev/null  # into the page cache

start=$(date +%s.%N)
tmx send-keys -t cat "cat ASPMSG.HLP; echo DONE''MARK" Enter
cat_time=$(wait_for cat DONEMARK)

tmx respawn-window -k -t dirmgr \
  "COMSPEC='$build/interpreter/dircmd' '$build/apps/dirmgr'; sleep 600"
start=$(date +%s.%N)
dirmgr_time=$(wait_for dirmgr "Press any key when ready")
tmx send-keys -t dirmgr x x x 1 0 Enter

echo "file: ${megabytes} MB of text lines"
echo "cat in tmux:              ${cat_time} s"
echo "TYPE in dirmgr in tmux:   ${dirmgr_time} s"
awk -v c="$cat_time" -v d="$dirmgr_time" \
  'BEGIN { printf "dirmgr / cat:             %.2f\n", d / c; exit !(d < c) }' ||
  { echo "dirmgr was not faster than cat"; exit 1; }
