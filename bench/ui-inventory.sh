#!/usr/bin/env bash
# The character pane's inventory tab with 500 items (20 containers of 20, unfolded) in headless
# Chromium: building the rows and laying them out. Target: under 16 ms.
set -euo pipefail
cd "$(dirname "$0")/../ui"
node bench/inventory-bench.mjs
