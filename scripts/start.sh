#!/usr/bin/env bash
# Installs what is missing, builds Clipvane (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build --target clipvane
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Clipvane is built (build/clipvane) but needs a desktop session to show its window."
  echo "To try it without one: xvfb-run -a build/clipvane"
  exit 1
fi
exec build/clipvane
