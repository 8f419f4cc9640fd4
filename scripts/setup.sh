#!/usr/bin/env bash
# Installs what the build, the tests and the demo need on a Debian machine (Clang and its
# libFuzzer runtime for the fuzz targets, clang-tidy for the naming check).
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
  console-setup-linux tmux tree xterm xvfb clang-format python3 bc nnn time
  clang clang-tidy dpkg-dev file lintian kitty xdotool x11-apps
  libtinfo-dev libsdl2-dev libx11-dev libxfixes-dev x11-utils mlterm xclip desktop-file-utils
  matchbox-window-manager mandoc chromium weston strace)
install_missing() {
  local missing=() p sudo=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}
install_missing "${packages[@]}"
# The libFuzzer runtime is packaged per Clang version: the one of the distribution's clang.
clang_major=$(clang --version | sed -n '1s/.*clang version \([0-9][0-9]*\)\..*/\1/p')
if [ -z "$clang_major" ]; then
  echo "cannot tell the version of clang from: $(clang --version | head -1)" >&2
  exit 1
fi
install_missing "libclang-rt-$clang_major-dev"
# xterm.js, its image add-on and the browser driver for the terminal table's browser row, as
# the lock pins them; the browser is Debian's chromium above, none is downloaded.
command -v npm >/dev/null || install_missing nodejs npm
xtermjs="$(dirname "$0")/../tests/xtermjs"
if [ ! -f "$xtermjs/node_modules/.package-lock.json" ] ||
   [ "$xtermjs/package-lock.json" -nt "$xtermjs/node_modules/.package-lock.json" ]; then
  (cd "$xtermjs" && npm ci --no-audit --no-fund --loglevel=error)
fi
