#!/usr/bin/env bash
# keyframe_search_bench (Release) and its Lua 5.4 peer, one after the other on the same CPUs.
# Builds nothing; installs lua5.4 when it is missing (a benchmark peer, not a dependency).
# usage: tools/bench/run-keyframe-search.sh [CPUS]   (a taskset list, default 2-3)
# env:   BENCH_BIN (default build-release/keyframe_search_bench)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${BENCH_BIN:-$root/build-release/keyframe_search_bench}
[ -x "$bin" ] || { echo "no $bin: cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release" \
  "&& ninja -C build-release keyframe_search_bench" >&2; exit 1; }
command -v lua5.4 >/dev/null || apt-get install -y lua5.4
cpus=${1:-2-3}
echo "== ours: $bin, CPUs $cpus"
taskset -c "$cpus" "$bin"
echo "== Lua $(lua5.4 -v 2>&1 | cut -d' ' -f2): CPUs $cpus"
taskset -c "$cpus" lua5.4 "$here/peers/lua-keyframes/search.lua"
