#!/usr/bin/env bash
# End-to-end flood: the desktop window under Xvfb and the browser mode in Chromium against a
# loopback flood server, with TinTin++ and TinyFugue 5 in the same run; then the key echo
# latency and the peak memory during a large flood. See bench/e2e-flood/run.mjs for options
# (E2E_FLOOD_ARGS passes more, e.g. "--mb 16 --runs 3").
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -x "$build/shells/serve/veldrane-serve" ] || { echo "e2e-flood: $build is not built"; exit 0; }
# shellcheck disable=SC2086
node bench/e2e-flood/run.mjs --build "$build" ${E2E_FLOOD_ARGS:-}
