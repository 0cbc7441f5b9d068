#!/usr/bin/env bash
# Installs what is missing, builds Clipvane with its tests and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# The test build's maker site is a closed port on loopback: a program started by a test never
# looks up or reaches another host.
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
  -DCLIPVANE_MAKER_SITE=127.0.0.1:9 >/dev/null
cmake --build build-tests
export QT_QPA_PLATFORM=offscreen
cd build-tests
ctest --output-on-failure --timeout 600 -j 2
