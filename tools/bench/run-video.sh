#!/usr/bin/env bash
# video_bench (Release) and its LOVE 11.4 peer, one after the other on the same CPUs, on the
# 640 x 360, 30 fps test picture (150 frames, bars and a frame counter) written by video_clip:
# ours plays it as FFV1 and as Theora in Matroska (with the PCM tone, which video_open
# needs), LOVE plays the same Theora picture in Ogg, without sound. Each runs under its own
# Xvfb (not pinned); the programs are pinned to CPUS with LP_NUM_THREADS set to the number
# of CPUs in the list.
# usage: tools/bench/run-video.sh [CPUS]   (a taskset list, default 2-3)
# env:   BENCH_BIN (default build-release/video_bench), VIDEO_CLIP_BIN (default
#        build-release/video_clip), VIDEO_FRAMES (timed frames of ours, default 140)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${BENCH_BIN:-$root/build-release/video_bench}
clip=${VIDEO_CLIP_BIN:-$root/build-release/video_clip}
for b in "$bin" "$clip"; do
  [ -x "$b" ] || { echo "no $b: cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release" \
    "&& cmake --build build-release --target video_bench video_clip" >&2; exit 1; }
done
command -v love >/dev/null || { echo "love not found: apt-get install -y love" >&2; exit 1; }
cpus=${1:-2-3}; threads=$(taskset -c "$cpus" nproc)
dir=$(mktemp -d); trap 'rm -rf "$dir"' EXIT
"$clip" "$dir/ffv1.mkv" --size 640 360 --frames 150
"$clip" "$dir/theora.mkv" --theora --size 640 360 --frames 150
"$clip" "$dir/theora.ogv" --ogg --size 640 360 --frames 150
n=97; while xdpyinfo -display :$n >/dev/null 2>&1; do n=$((n + 1)); done
Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & X=$!; sleep 1
for c in ffv1 theora; do
  echo "== ours: $bin, $c.mkv, CPUs $cpus, LP_NUM_THREADS=$threads"
  DISPLAY=:$n LP_NUM_THREADS=$threads taskset -c "$cpus" "$bin" "$dir/$c.mkv" "${VIDEO_FRAMES:-140}" 2>/dev/null \
    | grep '^video_draw' || status=$?
done
kill $X; wait $X 2>/dev/null || true
[ "${status:-0}" = 0 ] || exit "$status"
echo "== LOVE 11.4: theora.ogv, CPUs $cpus, LP_NUM_THREADS=$threads"
VIDEO_FRAMES=150 "$here/peers/run-love-video.sh" "$dir/theora.ogv" "$cpus"
