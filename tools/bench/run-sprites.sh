#!/usr/bin/env bash
# The sprite mark side by side: graphics_batch_bench (Release) and its LOVE 11.4
# peer (peers/run-love-bunnymark.sh), one after the other, three times, on the
# same CPUs 0..CORES-1 with LP_NUM_THREADS=CORES. Ours runs under its own Xvfb
# (not pinned), as the peer script runs LOVE. Prints every run, then the median
# ms/frame of each case and the ratio ours / LOVE.
# usage: tools/bench/run-sprites.sh [CORES]   (default 2)
# env:   BUILD_DIR (default build-release), SPRITE_RUNS (default 3),
#        PEER_SCRIPT (default ../shared/peers/run-love-bunnymark.sh beside the repository)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build-release}
runs=${SPRITE_RUNS:-3}
cores=${1:-2}; cpus=$(seq -s, 0 $((cores - 1)))
peer=${PEER_SCRIPT:-$(dirname "$root")/shared/peers/run-love-bunnymark.sh}
[ -x "$peer" ] || { echo "no peer script $peer (set PEER_SCRIPT)" >&2; exit 1; }
command -v love >/dev/null || { echo "love not found: apt-get install -y love" >&2; exit 1; }

ninja -C "$build" -j"${NINJA_JOBS:-4}" graphics_batch_bench >/dev/null
bin=$build/graphics_batch_bench
log=$(mktemp); trap 'rm -f "$log"' EXIT

run_ours() {
  local fifo display x status=0
  fifo=$(mktemp -u); mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 & x=$!
  read -r display <"$fifo"; rm -f "$fifo"
  DISPLAY=:$display LP_NUM_THREADS=$cores taskset -c "$cpus" "$bin" || status=$?
  kill "$x"; wait "$x" 2>/dev/null || true
  return "$status"
}

for run in $(seq 1 "$runs"); do
  echo "== run $run: ours (CPUs $cpus, LP_NUM_THREADS=$cores)"
  run_ours 2>&1 | grep -E "^(ours|love) " | tee -a "$log"
  echo "== run $run: LOVE 11.4"
  "$peer" "$cores" 2>&1 | grep -E "^(ours|love) " | tee -a "$log"
done

echo "== medians over $runs runs (ms/frame; draw calls of the last run)"
awk '
  function median(list,   n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  $1 == "ours" || $1 == "love" {
    who = $1; n = $2; off = $3; ms = $4; calls = $5
    sub("N=", "", n); sub("off=", "", off); sub("ms/frame=", "", ms); sub("drawcalls=", "", calls)
    key = n " " off
    if (!(key in seen)) { seen[key] = 1; keys[++count] = key }
    times[who, key] = times[who, key] " " ms
    drawcalls[who, key] = calls
  }
  END {
    printf "%-8s %-7s %12s %12s %8s %10s %10s\n", "N", "off", "ours ms", "LOVE ms", "ratio", "ours dc", "LOVE dc"
    for (k = 1; k <= count; k++) {
      key = keys[k]; split(key, p, " ")
      o = median(times["ours", key]); l = median(times["love", key])
      printf "%-8s %-7s %12.2f %12.2f %8.2f %10s %10s\n", p[1], p[2], o, l, (l > 0 ? o / l : 0),
             drawcalls["ours", key], drawcalls["love", key]
    }
  }' "$log"
