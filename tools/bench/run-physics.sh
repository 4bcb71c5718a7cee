#!/usr/bin/env bash
# physics_bench (Release) and the same pyramid in LOVE 11.4's love.physics
# (tools/bench/physics_love, no window), taking turns on the same CPU for
# ROUNDS rounds of RUNS runs each, so that a busy spell of the machine falls
# on both; prints every run, each path's best ms per step and ours as a
# ratio to LOVE's. Builds nothing.
# Both sides run with glibc's default malloc settings: GLIBC_TUNABLES is
# unset. Both rigid-body libraries take the solver's arrays for a large
# island from malloc and free them every step, and with the default
# thresholds the heap may be trimmed and those pages fault in again on the
# next step, a cost that swings with the heap's history; PHYSICS_TUNABLES
# (for example glibc.malloc.trim_threshold=134217728:glibc.malloc.mmap_threshold=134217728)
# sets the same GLIBC_TUNABLES for both sides to take that cost out.
# Then, the same way, physics_bench's water path (2,000 and 10,000 water
# particles in a static container) beside LOVE with as many small circle
# bodies in the same container, for WATER_STEPS steps: LOVE takes seconds
# per step for 10,000 bodies, so the default is short.
# usage: tools/bench/run-physics.sh [STEPS] [RUNS] [ROUNDS] [CPUS]   (default 1000, 3, 2 and 2)
# env:   BENCH_BIN (default build-release/physics_bench), PHYSICS_TUNABLES,
#        WATER_STEPS (default 100; 0 leaves the water scene out)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${BENCH_BIN:-$root/build-release/physics_bench}
[ -x "$bin" ] || { echo "no $bin: cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release" \
  "&& ninja -C build-release physics_bench" >&2; exit 1; }
command -v love >/dev/null || { echo "love not found: apt-get install -y love" >&2; exit 1; }
steps=${1:-1000}; runs=${2:-3}; rounds=${3:-2}; cpus=${4:-2}; water_steps=${WATER_STEPS:-100}
tunables=${PHYSICS_TUNABLES-}
if [ -n "$tunables" ]; then export GLIBC_TUNABLES=$tunables; else unset GLIBC_TUNABLES; fi
echo "== GLIBC_TUNABLES=${GLIBC_TUNABLES:-(glibc defaults)}"
all=""
for round in $(seq 1 "$rounds"); do
  echo "== round $round, ours: $bin, CPUs $cpus"
  out=$(taskset -c "$cpus" "$bin" "$steps" "$runs" pyramid | grep -v '^Collision Event time\|^CreateColPairs')
  echo "$out"; all="$all$out"$'\n'
  echo "== round $round, LOVE 11.4: CPUs $cpus"
  # LOVE needs no display with its window and graphics modules off.
  out=$(PHYSICS_SCENE=pyramid PHYSICS_STEPS=$steps PHYSICS_RUNS=$runs taskset -c "$cpus" love "$here/physics_love" 2>&1)
  echo "$out"; all="$all$out"$'\n'
  [ "$water_steps" -gt 0 ] || continue
  echo "== round $round, ours, water: $water_steps steps"
  out=$(taskset -c "$cpus" "$bin" "$water_steps" "$runs" water)
  echo "$out"; all="$all$out"$'\n'
  echo "== round $round, LOVE 11.4, circles: $water_steps steps"
  out=$(PHYSICS_SCENE=circles PHYSICS_STEPS=$water_steps PHYSICS_RUNS=$runs taskset -c "$cpus" love \
    "$here/physics_love" 2>&1)
  echo "$out"; all="$all$out"$'\n'
done
best() { echo "$all" | sed -n "s/^$1: best \([0-9.]*\) ms per step.*/\1/p" | sort -g | head -n 1; }
library=$(best library); kit=$(best kit); layer=$(best layer)
plain=$(best "love plain"); solve=$(best "love postSolve")
echo "== best ms per step over $rounds rounds"
awk -v library="$library" -v kit="$kit" -v layer="$layer" -v plain="$plain" -v solve="$solve" 'BEGIN {
  printf "library %.3f, kit %.3f, layer %.3f; LOVE %.3f, LOVE with postSolve %.3f\n", library, kit, layer, plain, solve
  printf "kit / LOVE: %.2f\n", kit / plain
  printf "layer / LOVE with postSolve: %.2f\n", layer / solve
  printf "library / LOVE: %.2f\n", library / plain
}'
[ "$water_steps" -gt 0 ] || exit 0
water2=$(best "water 2000"); water10=$(best "water 10000")
circles2=$(best "love circles 2000"); circles10=$(best "love circles 10000")
awk -v w2="$water2" -v w10="$water10" -v c2="$circles2" -v c10="$circles10" -v n="$water_steps" 'BEGIN {
  printf "water over %d steps: 2,000 particles %.3f, 10,000 particles %.3f; LOVE circles 2,000 %.3f, 10,000 %.3f\n", n, w2, w10, c2, c10
  printf "water / LOVE circles: 2,000 %.3f, 10,000 %.3f\n", w2 / c2, w10 / c10
}'
