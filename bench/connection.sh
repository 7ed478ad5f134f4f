#!/usr/bin/env bash
# Connection service throughput: 50 MB of coloured Windows-1252 MUD output from a loopback
# server, timed until the consumer has every `events` message; in-process (peak RSS of the
# whole process from /usr/bin/time -v) and through veldrane-probe (peak RSS of the probe).
# Targets: at least 80 MB/s end to end, peak memory under 64 MiB.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
flood="$build/bench/connection/connection_flood"
probe="$build/shells/probe/veldrane-probe"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
/usr/bin/time -v -o "$log" "$flood" inprocess
echo "in-process: peak RSS $(awk -F': ' '/Maximum resident set size/ {printf "%.1f MiB", $2/1024}' "$log") (/usr/bin/time -v)"
"$flood" probe "$probe"
