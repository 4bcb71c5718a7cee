#!/usr/bin/env bash
# audio_sync_bench (Release) and its LOVE 11.4 peer, one after the other on the same CPUs,
# over the same 32 Ogg Vorbis files written by ogg_tone: stereo 44100 Hz, 13 s each
# (longer than the warm-up and the measured stretch, so the positions show real time), tones
# of 220 + 15 i Hz (tone00.ogg ... tone31.ogg). Ours plays sync groups of 8 and 32 of
# them; LOVE plays 8 and 32 looping stream sources started together.
# usage: tools/bench/run-audio-sync.sh [CPUS]   (a taskset list, default 2-3)
# env:   BENCH_BIN (default build-release/audio_sync_bench), OGG_TONE (default build-release/ogg_tone)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${BENCH_BIN:-$root/build-release/audio_sync_bench}
tone=${OGG_TONE:-$root/build-release/ogg_tone}
for b in "$bin" "$tone"; do
  [ -x "$b" ] || { echo "no $b: cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release" \
    "&& cmake --build build-release --target audio_sync_bench ogg_tone" >&2; exit 1; }
done
command -v love >/dev/null || { echo "love not found: apt-get install -y love" >&2; exit 1; }
cpus=${1:-2-3}
dir=$(mktemp -d); trap 'rm -rf "$dir"' EXIT
for i in $(seq 0 31); do
  "$tone" "$(printf '%s/tone%02d.ogg' "$dir" "$i")" $((220 + 15 * i)) 573300 2 44100
done
echo "== ours: $bin, CPUs $cpus"
taskset -c "$cpus" "$bin" "$dir" 8 32
echo "== LOVE 11.4: CPUs $cpus"
AUDIO_SYNC_COUNTS="8 32" "$here/peers/run-love-audio-sync.sh" "$dir" "$cpus"
