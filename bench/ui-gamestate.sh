#!/usr/bin/env bash
# GMCP messages per second through the translator, the game-state handler and one render, in
# headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/../ui"
node bench/gamestate-bench.mjs
