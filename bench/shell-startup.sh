#!/usr/bin/env bash
# Start-up figures of the two shells: veldrane-serve from exec to the first page served, and
# veldrane under Xvfb from exec to the first reply delivered into its loaded page. Five runs
# each; prints every run and the median in milliseconds.
set -uo pipefail
build=${1:-build}
serve="$build/shells/serve/veldrane-serve"
desktop="$build/shells/desktop/veldrane"
runs=5
scratch=$(mktemp -d /tmp/veldrane-startup-XXXXXX)
# WebKit's helper processes may still be leaving when the test ends.
trap 'rm -rf "$scratch" 2>/dev/null || true' EXIT
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

if [ -x "$serve" ]; then
  times=()
  for _ in $(seq 1 $runs); do
    start=$(now_ms)
    "$serve" >"$scratch/serve.out" &
    pid=$!
    url=""
    for _ in $(seq 1 500); do
      url=$(grep -o 'http://[^ ]*' "$scratch/serve.out" 2>/dev/null || true)
      [ -n "$url" ] && break
      sleep 0.01
    done
    curl -sf -o /dev/null "$url" && times+=($(( $(now_ms) - start )))
    kill $pid; wait $pid 2>/dev/null
  done
  echo "veldrane-serve start to first page served (ms): ${times[*]}; median $(printf '%s\n' "${times[@]}" | median)"
fi

if [ -x "$desktop" ] && command -v xvfb-run >/dev/null; then
  inner='
  desktop=$1 log=$2 runs=$3
  for _ in $(seq 1 $runs); do
    start=$(( $(date +%s%N) / 1000000 ))
    VELDRANE_TRACE_COMMANDS=1 "$desktop" 2>"$log" &
    pid=$!
    for _ in $(seq 1 3000); do grep -q "^veldrane: delivered" "$log" && break; sleep 0.01; done
    echo $(( $(date +%s%N) / 1000000 - start ))
    kill -TERM $pid; wait $pid 2>/dev/null
  done'
  times=$(xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "$inner" startup "$desktop" "$scratch/desktop.log" $runs)
  echo "veldrane (Xvfb) start to page loaded and first reply delivered (ms): $(echo $times); median $(echo "$times" | median)"
fi
