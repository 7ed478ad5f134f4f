#!/usr/bin/env bash
# How fast the demo world floods a bare client, plain and with MCCP: the ceiling for client
# benchmarks that use its "flood" command.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f tools/demo-world/package.json ] || exit 0
npm --prefix tools/demo-world run --silent bench
