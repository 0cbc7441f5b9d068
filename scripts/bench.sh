#!/usr/bin/env bash
# Builds a Release build and runs the benchmarks; they print side-by-side ratios.
# The peers and the in-process decoder's libraries are installed here only: the thumbnail
# figures compare against ffmpegthumbnailer, tumbler and a bare libav* decoder. A peer that
# cannot be installed leaves its figures out; every benchmark still runs to its end.
# THUMBS_BENCH_CORPUS=folder keeps the corpus of real-sized videos between runs.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh || exit 1

bench_packages=(ffmpegthumbnailer tumbler tumbler-plugins-extra dbus-daemon
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev)
missing=()
for p in "${bench_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  echo "Installing for the benchmarks: ${missing[*]}"
  # A fresh machine's package lists may be stale or empty: the install would not find them.
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq ||
    echo "apt-get update failed: installing from the lists there are"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    --no-install-recommends "${missing[@]}" ||
    echo "could not install ${missing[*]}: the figures that need them are left out"
fi

# The index benchmark starts the built program: its update check goes to this machine.
# CLIPVANE_BENCH_FLOOR builds the in-process decoder when the libav* headers are there.
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCLIPVANE_BENCH_FLOOR=ON -DCLIPVANE_MAKER_SITE=127.0.0.1:9 >/dev/null || exit 1
targets=(bench_listing bench_livefolder thumbs_bench thumbs_engine_bench thumbs_index_bench
  wall_memory_bench scrub_bench)
grep -q '^CLIPVANE_BENCH_FLOOR_BUILT:INTERNAL=ON' build-bench/CMakeCache.txt &&
  targets+=(floor_decoder)
cmake --build build-bench --target "${targets[@]}" || exit 1

export QT_QPA_PLATFORM=offscreen
failed=()
run() {
  echo
  echo "== $*"
  "$@" || {
    echo "== $1 ended with status $?: its remaining figures are missing"
    failed+=("$(basename "$1")")
  }
}
run build-bench/bench/bench_listing
run build-bench/bench/bench_livefolder
run build-bench/bench/thumbs_bench
run build-bench/bench/thumbs_engine_bench
run build-bench/bench/thumbs_index_bench
run build-bench/bench/wall_memory_bench
run build-bench/bench/scrub_bench
echo
if [ ${#failed[@]} -gt 0 ]; then
  echo "Benchmarks that did not run to their end: ${failed[*]}"
else
  echo "Every benchmark ran to its end."
fi
exit 0
