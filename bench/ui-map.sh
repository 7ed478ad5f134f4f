#!/usr/bin/env bash
# Automap: Room.Info of a random walk into the model, full redraws of the map view over a large
# section, and a 5,000-room map file through save_map and load_map, in headless Chromium
# against veldrane-serve.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/../ui"
node bench/map-bench.mjs "$build"
