#!/usr/bin/env bash
# loop_bench (Release) beside the same loop under Lua 5.4 and LuaJIT with its
# compiler off, one after the other on the same CPUs; fails when the printed
# results differ, else prints the three best times and ours as a ratio to
# Lua 5.4's.
# Builds nothing; installs lua5.4 and luajit when missing (benchmark peers).
# usage: tools/bench/run-loop.sh [N] [CPUS]   (default 2000000 and 0,1)
# env:   BENCH_BIN (default build-release/loop_bench)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${BENCH_BIN:-$root/build-release/loop_bench}
[ -x "$bin" ] || { echo "no $bin: cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release" \
  "&& ninja -C build-release loop_bench" >&2; exit 1; }
command -v lua5.4 >/dev/null || apt-get install -y lua5.4
command -v luajit >/dev/null || apt-get install -y luajit
n=${1:-2000000}
cpus=${2:-0,1}
seconds() { sed -n 's/.*best of [0-9]* \([0-9.]*\) s.*/\1/p' | head -n 1; }
results() { sed -n 's/^\(loop([0-9]*) = [-0-9 ]*\):.*/\1/p'; }
ours=$(taskset -c "$cpus" "$bin" "$n")
lua=$(taskset -c "$cpus" lua5.4 "$here/loop.lua" "$n")
jit=$(taskset -c "$cpus" luajit -joff "$here/loop.lua" "$n")
echo "ours:          $ours"
echo "lua5.4:        $lua"
echo "luajit -joff:  $jit"
for peer in "$lua" "$jit"; do
  [ "$(echo "$ours" | results)" = "$(echo "$peer" | results)" ] || { echo "results differ" >&2; exit 1; }
done
awk -v a="$(echo "$ours" | seconds)" -v b="$(echo "$lua" | seconds)" \
  'BEGIN { printf "ours / lua5.4: %.2f\n", a / b }'
