#!/usr/bin/env bash
# physics_bench (Release) and the same pyramid in LOVE 11.4's love.physics
# (tools/bench/physics_love, no window), one after the other on the same CPU;
# prints each side's ms per step and ours as a ratio to LOVE's.
# Builds nothing.
# usage: tools/bench/run-physics.sh [STEPS] [RUNS] [CPUS]   (default 1000, 3 and 2)
# env:   BENCH_BIN (default build-release/physics_bench)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${BENCH_BIN:-$root/build-release/physics_bench}
[ -x "$bin" ] || { echo "no $bin: cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release" \
  "&& ninja -C build-release physics_bench" >&2; exit 1; }
command -v love >/dev/null || { echo "love not found: apt-get install -y love" >&2; exit 1; }
steps=${1:-1000}; runs=${2:-3}; cpus=${3:-2}
echo "== ours: $bin, CPUs $cpus"
ours=$(taskset -c "$cpus" "$bin" "$steps" "$runs")
echo "$ours"
echo "== LOVE 11.4: CPUs $cpus"
# LOVE needs no display with its window and graphics modules off.
love_out=$(PHYSICS_STEPS=$steps PHYSICS_RUNS=$runs taskset -c "$cpus" love "$here/physics_love" 2>&1)
echo "$love_out"
best() { sed -n "s/^$1: best \([0-9.]*\) ms per step.*/\1/p" | head -n 1; }
library=$(echo "$ours" | best library); kit=$(echo "$ours" | best kit); layer=$(echo "$ours" | best layer)
plain=$(echo "$love_out" | best "love plain"); solve=$(echo "$love_out" | best "love postSolve")
echo "== best ms per step"
awk -v library="$library" -v kit="$kit" -v layer="$layer" -v plain="$plain" -v solve="$solve" 'BEGIN {
  printf "library %.3f, kit %.3f, layer %.3f; LOVE %.3f, LOVE with postSolve %.3f\n", library, kit, layer, plain, solve
  printf "kit / LOVE: %.2f\n", kit / plain
  printf "layer / LOVE with postSolve: %.2f\n", layer / solve
  printf "library / LOVE: %.2f\n", library / plain
}'
