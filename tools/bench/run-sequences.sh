#!/usr/bin/env bash
# sequence_bench (Release) and its LOVE 11.4 peer, one after the other on the same CPUs.
# Each runs under its own Xvfb (not pinned); the programs are pinned to CPUS with
# LP_NUM_THREADS set to the number of CPUs in the list.
# usage: tools/bench/run-sequences.sh [CPUS]   (a taskset list, default 2-3)
# env:   BENCH_BIN (default build-release/sequence_bench), SEQUENCE_FRAMES (default 300)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${BENCH_BIN:-$root/build-release/sequence_bench}
[ -x "$bin" ] || { echo "no $bin: cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release" \
  "&& cmake --build build-release --target sequence_bench" >&2; exit 1; }
command -v love >/dev/null || { echo "love not found: installing it (apt-get install -y love)" >&2; apt-get install -y love >&2; }
cpus=${1:-2-3}; threads=$(taskset -c "$cpus" nproc)
echo "== ours: $bin, CPUs $cpus, LP_NUM_THREADS=$threads"
n=97; while xdpyinfo -display :$n >/dev/null 2>&1; do n=$((n + 1)); done
Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & X=$!; sleep 1
DISPLAY=:$n LP_NUM_THREADS=$threads taskset -c "$cpus" "$bin" "${SEQUENCE_FRAMES:-300}" || status=$?
kill $X; wait $X 2>/dev/null || true
[ "${status:-0}" = 0 ] || exit "$status"
echo "== LOVE 11.4: CPUs $cpus, LP_NUM_THREADS=$threads"
"$here/peers/run-love-sequences.sh" "$cpus"
