#!/usr/bin/env bash
# Peer side of font_glyph_bench: LOVE 11.4 (Debian package `love`) under its own Xvfb with
# Mesa llvmpipe. The X server is not pinned; LOVE is pinned to CPUS and LP_NUM_THREADS is
# the number of CPUs in that list.
# usage: run-love-fontglyphs.sh [CPUS]   (a taskset list, default 2-5)
# env:   FONT_FRAMES (timed frames, default 60), FONT_PXS (pixel sizes to run, default "16 21":
#        16 px as asked, 21 px the size font_add's 16 at 96 dpi renders)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
command -v love >/dev/null || { echo "love not found: apt-get install -y love" >&2; exit 1; }
cpus=${1:-2-5}; threads=$(taskset -c "$cpus" nproc)
n=97; while xdpyinfo -display :$n >/dev/null 2>&1; do n=$((n + 1)); done
Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & X=$!; trap 'kill $X' EXIT; sleep 1
for px in ${FONT_PXS:-16 21}; do
  DISPLAY=:$n LP_NUM_THREADS=$threads FONT_PX=$px FONT_FRAMES=${FONT_FRAMES:-60} \
    taskset -c "$cpus" love "$here/love-fontglyphs" 2>/dev/null
done
