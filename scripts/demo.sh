#!/usr/bin/env bash
# The main job on the bundled example: the furthest step of the chain that exists.
set -euo pipefail
BUILD_DIR=${1:-build}
OUT=${MORVEL_DEMO_OUT:-$PWD/out/demo}
HOST="$BUILD_DIR/bin/morvel-host"
# The bundled examples, wherever the demo is run from.
EXAMPLES="$(cd "$(dirname "$0")/.." && pwd)/examples"
mkdir -p "$OUT"
# The demo keeps its settings and its log beside its outputs, away from the
# user's own: nothing is written outside $OUT.
export MORVEL_SETTINGS_DIR="$OUT/settings"
export MORVEL_LOG_DIR="$OUT/logs"
echo "== Morvel demo: outputs in $OUT"
has() { "$HOST" --help | grep -q "morvel-host $1"; }
ran=0
if has toolbar; then
  "$HOST" toolbar > "$OUT/toolbar.txt"
  echo "toolbar before start, after start and after stop: $OUT/toolbar.txt"
  ran=1
fi
if has sample; then
  "$HOST" sample "$OUT/sample" | tee "$OUT/sample.txt"
  echo "sample model (STEP, glTF, design file): $OUT/sample"
  ran=1
fi
if has theme; then
  "$HOST" theme "$OUT/theme" "Navy & Brass" --save "Demo Navy" | tee "$OUT/theme.txt"
  echo "the sample cabinet recoloured with a theme (STEP), the choices saved as a theme: $OUT/theme/theme.step"
  ran=1
fi
if has builders; then
  "$HOST" builders "$OUT/builders" | tee "$OUT/builders.txt"
  echo "doors of every style and a bored carcass (STEP, glTF): $OUT/builders"
  ran=1
fi
if has takeoff; then
  "$HOST" takeoff "$OUT/takeoff" --unit mm | tee "$OUT/takeoff.txt"
  echo "cut list and nesting of a four-cabinet run: $OUT/takeoff/cutlist.csv, $OUT/takeoff/panels.csv"
  ran=1
fi
if has plan-covers; then
  "$HOST" plan-covers "$EXAMPLES/covers.json" > "$OUT/covers.txt"
  echo "cover plan of a U kitchen (side covers, walls, bottom skins, strips, fillers): $OUT/covers.txt"
  ran=1
fi
if has plan-island; then
  "$HOST" plan-island "$EXAMPLES/island.json" > "$OUT/island.txt"
  "$HOST" orient "$EXAMPLES/orient.json" > "$OUT/orient.txt"
  echo "island plans and cabinet orientation: $OUT/island.txt, $OUT/orient.txt"
  ran=1
fi
echo "settings of the run: $MORVEL_SETTINGS_DIR; its log: $MORVEL_LOG_DIR/morvel.log"
if [ "$ran" = 0 ]; then
  "$HOST" --help
  echo "(no job step is available yet)"
fi
