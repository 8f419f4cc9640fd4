#!/usr/bin/env bash
# TYPE of a 100 MB text file inside dirmgr inside tmux, against cat of the same file in the
# same tmux server, side by side (two 80x25 windows). dirmgr shows the file as its first
# notice; it is done when its press-any-key line appears. cat is done when the shell
# prints a mark after it. Both are timed from outside the same way.
# Usage: bench/tmux_type.sh [build-dir] [megabytes]   (default build/release, 100)
# Ends with status 1 when dirmgr is not the faster, unless QUICK=1 (a smoke run's figures
# mean nothing).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build/release}" && pwd)"
megabytes="${2:-100}"
work="$(mktemp -d /tmp/dirmgr-type-XXXXXX)"
. "$top/bench/tmux_common.sh"
tmux_server type "$work"

. "$top/bench/type_workspace.sh"
make_type_workspace "$work" "$megabytes"

open_type_windows "$work"

cat ASPMSG.HLP >/dev/null 2>&1 || cat "$work/ASPMSG.HLP" >/dev/null  # into the page cache

start=$(date +%s.%N)
tmx send-keys -t cat "cat ASPMSG.HLP; echo DONE''MARK" Enter
cat_time=$(tmux_until_shown cat DONEMARK)

tmx respawn-window -k -t dirmgr \
  "COMSPEC='$build/interpreter/dircmd' '$build/apps/dirmgr'; sleep 600"
start=$(date +%s.%N)
dirmgr_time=$(tmux_until_shown dirmgr "Press any key when ready")
tmx send-keys -t dirmgr x x x 1 0 Enter

echo "file: ${megabytes} MB of text lines"
echo "cat in tmux:              ${cat_time} s"
echo "TYPE in dirmgr in tmux:   ${dirmgr_time} s"
awk -v c="$cat_time" -v d="$dirmgr_time" \
  'BEGIN { printf "dirmgr / cat:             %.2f\n", d / c; exit !(d < c) }' ||
  { echo "dirmgr was not faster than cat"; [ "${QUICK:-0}" = 1 ] || exit 1; }
