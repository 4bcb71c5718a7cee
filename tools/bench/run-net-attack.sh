#!/usr/bin/env bash
# net_hold_bench (Release) as a server or a client beside a peer program given
# by path (a python script; the project keeps none of the attack peers): the
# frame times, events and memory the bench prints, then what the peer printed.
# usage:
#   tools/bench/run-net-attack.sh server TYPE RAW SECONDS PEER [PEER ARGS...]
#       net_hold_bench server TYPE RAW PORT SECONDS on a free loopback port;
#       once it listens: python3 PEER PORT [PEER ARGS...]
#   tools/bench/run-net-attack.sh tcpclient FRAMED ASYNC SECONDS SERVER [SERVER ARGS...]
#       python3 SERVER PORT [SERVER ARGS...]; once it listens (prints "ready"):
#       net_hold_bench tcpclient PORT FRAMED ASYNC SECONDS
#   tools/bench/run-net-attack.sh wsclient SECONDS SERVER [SERVER ARGS...]
#       the same with net_hold_bench wsclient ws://127.0.0.1:PORT/x PORT SECONDS
# env: BENCH_BIN (default build-release/net_hold_bench), BENCH_CPUS (a taskset
#      list for the bench, default 2), NET_BENCH_SLOW_MS (the bench prints each
#      frame above that many milliseconds of processor time), NET_HOLD_GAME_ROWS
#      (=1: each report says the rows in use and whether the game could make a
#      socket and a server)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${BENCH_BIN:-$root/build-release/net_hold_bench}
[ -x "$bin" ] || { echo "no $bin: cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release" \
  "-DZK_BUILD_BENCHMARKS=ON && ninja -C build-release net_hold_bench" >&2; exit 1; }
usage="usage: run-net-attack.sh server TYPE RAW SECONDS PEER [ARGS...] | tcpclient FRAMED ASYNC SECONDS SERVER [ARGS...] | wsclient SECONDS SERVER [ARGS...]"
mode=${1:?$usage}
shift
cpus=${BENCH_CPUS:-2}
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
bench_out=$(mktemp)
peer_out=$(mktemp)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -f "$bench_out" "$peer_out"
}
trap cleanup EXIT

# Waits until the file holds a line matching the pattern (at most 10 s).
wait_for() {
  for _ in $(seq 100); do
    grep -q "$2" "$1" && return 0
    sleep 0.1
  done
  echo "no '$2' within 10 s:" >&2
  cat "$1" >&2
  return 1
}

case "$mode" in
server)
  [ $# -ge 4 ] || { echo "$usage" >&2; exit 2; }
  type=$1 raw=$2 seconds=$3 peer=$4
  shift 4
  taskset -c "$cpus" "$bin" server "$type" "$raw" "$port" "$seconds" >"$bench_out" &
  bench=$!
  pids+=("$bench")
  wait_for "$bench_out" '^ready '
  python3 "$peer" "$port" "$@" >"$peer_out" 2>&1 &
  pids+=("$!")
  ;;
tcpclient | wsclient)
  if [ "$mode" = tcpclient ]; then
    [ $# -ge 4 ] || { echo "$usage" >&2; exit 2; }
    args=(tcpclient "$port" "$1" "$2" "$3")
    server=$4
    shift 4
  else
    [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
    args=(wsclient "ws://127.0.0.1:$port/x" "$port" "$1")
    server=$2
    shift 2
  fi
  python3 "$server" "$port" "$@" >"$peer_out" 2>&1 &
  pids+=("$!")
  wait_for "$peer_out" 'ready'
  taskset -c "$cpus" "$bin" "${args[@]}" >"$bench_out" &
  bench=$!
  pids+=("$bench")
  ;;
*)
  echo "$usage" >&2
  exit 2
  ;;
esac
status=0
wait "$bench" || status=$?
sleep 1 # the peer's last lines
grep -v '^ready ' "$bench_out"
echo "--- peer"
cat "$peer_out"
exit "$status"
