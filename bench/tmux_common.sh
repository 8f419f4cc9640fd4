# shellcheck shell=bash
# Sourced by the benchmarks that run dirmgr inside tmux.
#
# tmux_server NAME [PATH...]: a tmux server of this script's own (socket dirmgr-NAME-PID, no
# configuration file read), which `tmx ARGS...` talks to. When the script exits, the server
# stops and its socket and the PATHs go.
tmux_server() {
  tmux_socket="dirmgr-$1-$$"
  shift
  tmux_leftovers=("$@")
  trap tmux_cleanup EXIT
}

tmx() { tmux -L "$tmux_socket" -f /dev/null "$@"; }

tmux_cleanup() {
  if command -v tmux >/dev/null; then tmx kill-server 2>/dev/null || true; fi
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$tmux_socket"
  rm -rf "${tmux_leftovers[@]}"
}

# tmux_until_shown TARGET TEXT: waits until TEXT shows in TARGET's pane, then prints the
# seconds since $start. Gives up after TMUX_PATIENCE seconds (600) with the screen shown.
tmux_until_shown() {
  local deadline=$((SECONDS + ${TMUX_PATIENCE:-600}))
  while ! tmx capture-pane -p -t "$1" | grep -qF -- "$2"; do
    if ((SECONDS >= deadline)); then
      echo "'$2' did not appear in tmux window $1; it shows:" >&2
      tmx capture-pane -p -t "$1" >&2
      return 1
    fi
    sleep 0.01
  done
  awk -v s="${start:-0}" -v e="$(date +%s.%N)" 'BEGIN { printf "%.3f\n", e - s }'
}
