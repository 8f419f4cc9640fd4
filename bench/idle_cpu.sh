#!/usr/bin/env bash
# CPU used by dirmgr while it waits: at a press-any-key line and at the menu prompt, each
# for 10 seconds, measured from /proc/<pid>/stat (all threads) while it runs in tmux.
# Usage: bench/idle_cpu.sh [build-dir]   (default build/release)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build/release}" && pwd)"
seconds=10
work="$(mktemp -d /tmp/dirmgr-idle-XXXXXX)"
sock="dirmgr-idle-$$"
tmx() { tmux -L "$sock" -f /dev/null "$@"; }
cleanup() {
  tmx kill-server 2>/dev/null || true
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$sock"
  rm -rf "$work"
}
trap cleanup EXIT

printf '0\r\n' > "$work/CONFIG.DTA"
for f in ASPMSG WTY SWR; do printf '%s notice\r\n' "$f" > "$work/$f.HLP"; done

tmx new-session -d -x 80 -y 25 -c "$work" \
  "COMSPEC='$build/interpreter/dircmd' sh -c 'echo \$\$ > dirmgr.pid; exec \"\$0\"' '$build/apps/dirmgr'; sleep 60"

wait_for() {  # text on the screen, within 20 seconds
  for _ in $(seq 400); do
    tmx capture-pane -p | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  echo "idle_cpu: '$1' did not appear" >&2
  tmx capture-pane -p >&2
  exit 1
}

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

wait_for "Press any key when ready"
measure "press-any-key line:"
for _ in 1 2 3; do tmx send-keys x; sleep 0.3; done
wait_for "SELECT 1 THROUGH 10"
measure "menu prompt:"
tmx send-keys 1 0 Enter
