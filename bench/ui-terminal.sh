#!/usr/bin/env bash
# Terminal view: time to apply 100,000 coloured lines, one full-screen paint at 1920x1080 and
# the page's memory with a 10,000-line scrollback, in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/../ui"
node bench/terminal-bench.mjs
