#!/usr/bin/env bash
# Peer side of audio_sync_bench: LOVE 11.4 (Debian package `love`) playing the same Ogg
# files as looping stream sources, with no window, through OpenAL Soft's null back end
# (real-time pacing, output thrown away). LOVE is pinned to CPUS.
# usage: run-love-audio-sync.sh DIR [CPUS]   (DIR holds tone00.ogg ...; CPUS a taskset list, default 2-3)
# env:   AUDIO_SYNC_COUNTS (sources per run, default "8 32")
set -eu
here=$(cd "$(dirname "$0")" && pwd)
command -v love >/dev/null || { echo "love not found: apt-get install -y love" >&2; exit 1; }
dir=$(cd "$1" && pwd); cpus=${2:-2-3}
AUDIO_SYNC_DIR=$dir AUDIO_SYNC_COUNTS=${AUDIO_SYNC_COUNTS:-8 32} ALSOFT_DRIVERS=null \
  taskset -c "$cpus" love "$here/love-audio-sync" 2>/dev/null
