#!/usr/bin/env bash
# skeleton_bench (Release) on the given CPUs under its own Xvfb (not pinned),
# with LP_NUM_THREADS set to the number of CPUs in the list. There is no peer:
# LOVE has no skeleton runtime, so these numbers are the baseline.
# usage: tools/bench/run-skeletons.sh [CPUS]   (a taskset list, default 2-3)
# env:   BENCH_BIN (default build-release/skeleton_bench), SKELETON_FRAMES (default 300)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${BENCH_BIN:-$root/build-release/skeleton_bench}
[ -x "$bin" ] || { echo "no $bin: cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release" \
  "&& cmake --build build-release --target skeleton_bench" >&2; exit 1; }
cpus=${1:-2-3}; threads=$(taskset -c "$cpus" nproc)
echo "== ours: $bin, CPUs $cpus, LP_NUM_THREADS=$threads"
n=97; while xdpyinfo -display :$n >/dev/null 2>&1; do n=$((n + 1)); done
Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & X=$!; sleep 1
DISPLAY=:$n LP_NUM_THREADS=$threads taskset -c "$cpus" "$bin" "${SKELETON_FRAMES:-300}" || status=$?
kill $X; wait $X 2>/dev/null || true
exit "${status:-0}"
