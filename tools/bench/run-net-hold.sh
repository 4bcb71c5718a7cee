#!/usr/bin/env bash
# net_hold_bench (Release) with its peers (peers/net_hold_peer.py): the server's
# resident memory, clients and longest frame while peers keep input
# unfinished, and whether their connections are still open after the hold.
# usage: tools/bench/run-net-hold.sh framed|websocket|one [COUNT] [peer options]
#   framed     COUNT peers (default 10), each announcing a 16 MiB packet
#   websocket  COUNT peers (default 10), each with a 16 MiB message in pieces
#              and a 16 MiB frame unfinished (--piece / --frame change them)
#   one        one peer sending one whole 16 MiB packet (the longest frame)
# env: BENCH_BIN (default build-release/net_hold_bench), BENCH_SECONDS (30),
#      BENCH_CPUS (a taskset list for the server, default 2)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${BENCH_BIN:-$root/build-release/net_hold_bench}
[ -x "$bin" ] || { echo "no $bin: cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release" \
  "&& ninja -C build-release net_hold_bench" >&2; exit 1; }
mode=${1:?usage: run-net-hold.sh framed|websocket|one [COUNT] [peer options]}
shift
count=10
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then count=$1; shift; fi
server=framed
[ "$mode" = websocket ] && server=websocket
out=$(mktemp)
trap 'rm -f "$out"' EXIT
taskset -c "${BENCH_CPUS:-2}" "$bin" "$server" "${BENCH_SECONDS:-30}" >"$out" &
bench=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^ready //p' "$out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "net_hold_bench did not start" >&2; kill "$bench"; exit 1; }
python3 "$here/peers/net_hold_peer.py" "$mode" "$port" "$count" "$@"
wait "$bench"
grep -v '^ready ' "$out"
