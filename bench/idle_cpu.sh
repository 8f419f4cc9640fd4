#!/usr/bin/env bash
# CPU used by dirmgr while it waits: at a press-any-key line and at the menu prompt, each
# for 10 seconds, measured from /proc/<pid>/stat (all threads) while it runs in tmux.
# Usage: bench/idle_cpu.sh [build-dir]   (default build/release; IDLE_SECONDS, 10)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build/release}" && pwd)"
seconds=${IDLE_SECONDS:-10}
work="$(mktemp -d /tmp/dirmgr-idle-XXXXXX)"
. "$top/bench/tmux_common.sh"
tmux_server idle "$work"

printf '0\r\n' > "$work/CONFIG.DTA"
for f in ASPMSG WTY SWR; do printf '%s notice\r\n' "$f" > "$work/$f.HLP"; done

tmx new-session -d -x 80 -y 25 -c "$work" -n dirmgr \
  "COMSPEC='$build/interpreter/dircmd' sh -c 'echo \$\$ > dirmgr.pid; exec \"\$0\"' '$build/apps/dirmgr'; sleep 60"

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

measure() {  # label
  local pid before after hz
  pid=$(cat "$work/dirmgr.pid")
  hz=$(getconf CLK_TCK)
  sleep 0.5  # let the screen settle
  before=$(cpu_ticks "$pid")
  sleep "$seconds"
  after=$(cpu_ticks "$pid")
  awk -v l="$1" -v d="$((after - before))" -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "%-22s %5.2f%% CPU over %d s (%d ticks of 1/%d s)\n", l, 100 * d / (hz * s), s, d, hz }'
}

TMUX_PATIENCE=20 tmux_until_shown dirmgr "Press any key when ready" >/dev/null
measure "press-any-key line:"
for _ in 1 2 3; do tmx send-keys -t dirmgr x; sleep 0.3; done
TMUX_PATIENCE=20 tmux_until_shown dirmgr "SELECT 1 THROUGH 10" >/dev/null
measure "menu prompt:"
tmx send-keys -t dirmgr 1 0 Enter
