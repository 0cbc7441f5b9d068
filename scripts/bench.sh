#!/usr/bin/env bash
# Builds a Release build and runs the benchmarks; they print side-by-side ratios.
# ffmpegthumbnailer is installed here only: one thumbnail figure compares against it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
if ! dpkg-query -W -f='${Status}' ffmpegthumbnailer 2>/dev/null | grep -q "install ok installed"; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ffmpegthumbnailer
fi
# The index benchmark starts the built program: its update check goes to this machine.
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCLIPVANE_MAKER_SITE=127.0.0.1:9 >/dev/null
cmake --build build-bench --target bench_listing thumbs_bench thumbs_engine_bench thumbs_index_bench \
  scrub_bench
export QT_QPA_PLATFORM=offscreen
build-bench/bench/bench_listing
build-bench/bench/thumbs_bench
build-bench/bench/thumbs_engine_bench
build-bench/bench/thumbs_index_bench
build-bench/bench/scrub_bench
