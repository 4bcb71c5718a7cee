#!/usr/bin/env bash
# fib_bench (Release) beside the same function under Lua 5.4 and LuaJIT with
# its compiler off, one after the other on the same CPUs; prints the three
# best times and ours as a ratio to Lua 5.4's.
# Builds nothing; installs lua5.4 and luajit when missing (benchmark peers).
# usage: tools/bench/run-fib.sh [N] [CPUS]   (default 32 and 0,1)
# env:   BENCH_BIN (default build-release/fib_bench)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${BENCH_BIN:-$root/build-release/fib_bench}
[ -x "$bin" ] || { echo "no $bin: cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release" \
  "&& ninja -C build-release fib_bench" >&2; exit 1; }
command -v lua5.4 >/dev/null || apt-get install -y lua5.4
command -v luajit >/dev/null || apt-get install -y luajit
n=${1:-32}
cpus=${2:-0,1}
seconds() { sed -n 's/.*best of [0-9]* \([0-9.]*\) s.*/\1/p' | head -n 1; }
ours=$(taskset -c "$cpus" "$bin" "$n")
lua=$(taskset -c "$cpus" lua5.4 "$here/fib.lua" "$n")
jit=$(taskset -c "$cpus" luajit -joff "$here/fib.lua" "$n")
echo "ours:          $ours"
echo "lua5.4:        $lua"
echo "luajit -joff:  $jit"
awk -v a="$(echo "$ours" | seconds)" -v b="$(echo "$lua" | seconds)" \
  'BEGIN { printf "ours / lua5.4: %.2f\n", a / b }'
