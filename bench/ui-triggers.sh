#!/usr/bin/env bash
# Trigger engine throughput (lines per second) in Node and in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/../ui"
node bench/triggers-bench.mjs
