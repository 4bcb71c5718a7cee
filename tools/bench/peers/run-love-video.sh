#!/usr/bin/env bash
# Peer side of video_bench: LOVE 11.4 (Debian package `love`) playing the 640 x 360, 30 fps
# test picture as Ogg Theora under its own Xvfb with Mesa llvmpipe. The X server is not
# pinned; LOVE is pinned to CPUS and LP_NUM_THREADS is the number of CPUs in that list.
# usage: run-love-video.sh CLIP.ogv [CPUS]   (CPUS a taskset list, default 2-3)
# env:   VIDEO_FRAMES (the clip's frames, default 150)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
command -v love >/dev/null || { echo "love not found: apt-get install -y love" >&2; exit 1; }
clip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); cpus=${2:-2-3}; threads=$(taskset -c "$cpus" nproc)
n=97; while xdpyinfo -display :$n >/dev/null 2>&1; do n=$((n + 1)); done
Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & X=$!; trap 'kill $X' EXIT; sleep 1
DISPLAY=:$n LP_NUM_THREADS=$threads VIDEO_CLIP=$clip VIDEO_FRAMES=${VIDEO_FRAMES:-150} \
  taskset -c "$cpus" love "$here/love-video" 2>/dev/null
