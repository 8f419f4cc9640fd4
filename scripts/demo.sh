#!/usr/bin/env bash
# Sets everything up and runs dirmgr in the demo directory.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
build="$top/build/release"
work="${DIRMGR_DEMO_DIR:-$top/build/demo}"
# The demo directory is made once, so CONFIG.DTA and whatever the user did there stay
# from one run to the next; remove build/demo to start afresh.
[ -d "$work" ] || cp -r "$top/demo" "$work"
cd "$work"
export COMSPEC="$build/interpreter/dircmd"
exec "$build/apps/dirmgr"
