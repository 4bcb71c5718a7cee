#!/usr/bin/env bash
# Peer side of sequence_bench: LOVE 11.4 (Debian package `love`) under its own Xvfb with
# Mesa llvmpipe. The X server is not pinned; LOVE is pinned to CPUS and LP_NUM_THREADS is
# the number of CPUs in that list.
# usage: run-love-sequences.sh [CPUS]   (a taskset list, default 2-3)
# env:   SEQUENCE_FRAMES (timed frames, default 300)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
command -v love >/dev/null || { echo "love not found: installing it (apt-get install -y love)" >&2; apt-get install -y love >&2; }
cpus=${1:-2-3}; threads=$(taskset -c "$cpus" nproc)
n=97; while xdpyinfo -display :$n >/dev/null 2>&1; do n=$((n + 1)); done
Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & X=$!; trap 'kill $X' EXIT; sleep 1
DISPLAY=:$n LP_NUM_THREADS=$threads SEQUENCE_FRAMES=${SEQUENCE_FRAMES:-300} \
  taskset -c "$cpus" love "$here/love-sequences" 2>/dev/null
