#!/usr/bin/env bash
# Builds the Debian packages in build/package and prints their paths as the last lines:
# dirmgr (the terminal's programs) and dirmgr-window (the window, which needs dirmgr).
# Debian's build flags (hardening, reproducible paths) come from dpkg-buildflags.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake --preset package \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build --preset package -j "$(nproc)" >&2
out=$(cd build/package && cpack -G DEB)
echo "$out" >&2
sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' <<<"$out"
