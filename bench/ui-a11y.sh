#!/usr/bin/env bash
# Screen reader mirror: a 20 MB flood through the real page with the mirror off and on, and the
# size of its log afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build}")
cd ui
VELDRANE_BUILD="$build" node bench/a11y-flood-bench.mjs
