# Sourced by the TYPE benchmarks. make_type_workspace fills directory $1 with what dirmgr
# needs to start and, as its first notice, a text file of $2 MB: lines of varied length with
# CR LF, as a DOS text file has them.
make_type_workspace() {
  python3 - "$1/ASPMSG.HLP" "$2" <<'PY'
import sys
path, mb = sys.argv[1], int(sys.argv[2])
words = "the quick brown fox jumps over the lazy dog 0123456789 DIRECTORY MANAGER".split()
lines = []
for i in range(4096):
    n = 3 + (i * 7) % 11
    lines.append(" ".join(words[(i + k) % len(words)] for k in range(n)) + "\r\n")
block = "".join(lines).encode()
with open(path, "wb") as f:
    left = mb * 1024 * 1024
    while left > 0:
        f.write(block[:left])
        left -= len(block)
PY
  printf 'WTY\r\n' >"$1/WTY.HLP"
  printf 'SWR\r\n' >"$1/SWR.HLP"
  printf '0\r\n' >"$1/CONFIG.DTA"
}

# Two 80x25 windows in the tmux server the caller's `tmx` talks to, both in directory $1: a
# shell named "cat" and a placeholder named "dirmgr" that the caller respawns.
open_type_windows() {
  tmx new-session -d -x 80 -y 25 -c "$1" -n cat "sh"
  tmx new-window -d -c "$1" -n dirmgr "sleep 600"
  tmx resize-window -t cat -x 80 -y 25
  tmx resize-window -t dirmgr -x 80 -y 25
}
