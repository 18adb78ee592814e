#!/usr/bin/env bash
# The main job on the bundled example: the furthest step of the chain that exists.
set -euo pipefail
BUILD_DIR=${1:-build}
OUT=${MORVEL_DEMO_OUT:-$PWD/out/demo}
mkdir -p "$OUT"
echo "== Morvel demo: outputs in $OUT"
"$BUILD_DIR/bin/morvel-host" toolbar > "$OUT/toolbar.txt"
echo "toolbar before start, after start and after stop: $OUT/toolbar.txt"
