#!/usr/bin/env bash
# net_bench (Release) beside the same framed echo in python asyncio and in LuaSocket
# under LOVE 11.4 (Debian package `love`, no window), one after the other on the same
# CPUs. Each runs its client and its echo server in one thread on 127.0.0.1.
# Builds nothing; LOVE is skipped (with a note) when it is not installed.
# usage: tools/bench/run-net.sh [SMALL] [LARGE] [CPUS]
#        (round trips of 64 B and of 64 KB, default 20000 and 2000; CPUS a taskset list, default 2)
# env:   BENCH_BIN (default build-release/net_bench)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${BENCH_BIN:-$root/build-release/net_bench}
[ -x "$bin" ] || { echo "no $bin: cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release" \
  "&& ninja -C build-release net_bench" >&2; exit 1; }
small=${1:-20000}; large=${2:-2000}; cpus=${3:-2}
taskset -c "$cpus" "$bin" "$small" "$large"
taskset -c "$cpus" python3 "$here/peers/net_echo.py" "$small" "$large"
if command -v love >/dev/null; then
  NET_SMALL_ROUNDS=$small NET_LARGE_ROUNDS=$large taskset -c "$cpus" love "$here/peers/love-net" 2>/dev/null
else
  echo "love not found (apt-get install -y love): LuaSocket peer skipped"
fi
