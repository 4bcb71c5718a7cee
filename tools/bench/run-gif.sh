#!/usr/bin/env bash
# gif_writer_bench (Release) and ImageMagick's convert on the same 60 frames,
# one after the other on the same CPUs. The benchmark writes the frames as PNG
# files first; convert then makes a GIF of each size twice: with its own
# colour reduction (beside our quantiser) and remapped without dithering to
# the fixed 3-3-2 palette (beside our fixed palette).
# usage: tools/bench/run-gif.sh [CPUS]   (a taskset list, default 2-5)
# env:   BENCH_BIN (default build-release/gif_writer_bench), GIF_FRAMES (default 60)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${BENCH_BIN:-$root/build-release/gif_writer_bench}
[ -x "$bin" ] || { echo "no $bin: cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release" \
  "&& cmake --build build-release --target gif_writer_bench" >&2; exit 1; }
cpus=${1:-2-5}; frames=${GIF_FRAMES:-60}; threads=$(taskset -c "$cpus" nproc)
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
echo "== ours: $bin, CPUs $cpus, $frames frames"
LP_NUM_THREADS=$threads taskset -c "$cpus" "$bin" "$frames" "$work/frames"
echo "== ImageMagick $(convert -version | sed -n 's/^Version: ImageMagick \([^ ]*\).*/\1/p'): CPUs $cpus, MAGICK_THREAD_LIMIT=$threads"
printf '%-10s %-10s %12s %12s\n' size palette 'total ms/f' bytes
for dir in "$work"/frames/*x*; do
  size=$(basename "$dir")
  for mode in quantiser fixed; do
    opts=(); [ "$mode" = fixed ] && opts=(+dither -remap "$work/frames/palette332.png")
    start=$(date +%s%N)
    MAGICK_THREAD_LIMIT=$threads taskset -c "$cpus" convert -delay 4 -loop 0 "$dir"/frame_*.png "${opts[@]}" "$work/out.gif"
    end=$(date +%s%N)
    printf '%-10s %-10s %12.2f %12d\n' "$size" "$mode" "$(echo "($end - $start) / 1000000 / $frames" | bc -l)" \
      "$(stat -c %s "$work/out.gif")"
  done
done
