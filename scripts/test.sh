#!/usr/bin/env bash
# Installs what is missing, builds Clipvane with its tests and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build build-tests
export QT_QPA_PLATFORM=offscreen
cd build-tests
ctest --output-on-failure --timeout 600 -j 2
