#!/usr/bin/env bash
# The main job on the bundled example: the furthest step of the chain that exists.
set -euo pipefail
BUILD_DIR=${1:-build}
OUT=${MORVEL_DEMO_OUT:-$PWD/out/demo}
HOST="$BUILD_DIR/bin/morvel-host"
# The bundled examples, wherever the demo is run from.
EXAMPLES="$(cd "$(dirname "$0")/.." && pwd)/examples"
# What an earlier demo wrote into $OUT is removed first (the folders and
# files its list .morvel-demo names, and only those); a folder holding
# anything else is refused, so that no file of the user's is lost.
MARK="$OUT/.morvel-demo"
if [ -d "$OUT" ] && [ -n "$(ls -A "$OUT")" ]; then
  others="$(cd "$OUT" && ls -A | grep -vx ".morvel-demo" | { if [ -f .morvel-demo ]; then grep -vxF -f .morvel-demo; else cat; fi; } || true)"
  if [ -n "$others" ]; then
    echo "make demo: $OUT holds files no demo wrote ($(echo "$others" | head -n 3 | tr '\n' ' ')...); move them or name another folder with MORVEL_DEMO_OUT" >&2
    exit 1
  fi
  removed=0
  while IFS= read -r name; do
    case "$name" in "" | */* | . | ..) continue ;; esac
    if [ -e "$OUT/$name" ] || [ -L "$OUT/$name" ]; then rm -rf -- "${OUT:?}/$name"; removed=$((removed + 1)); fi
  done < "$MARK"
  rm -f "$MARK"
  echo "== removed what the earlier demo wrote into $OUT ($removed entries)"
fi
mkdir -p "$OUT"
# The list of what this demo wrote, kept however it ends.
trap '(cd "$OUT" && ls -A | grep -vx ".morvel-demo") > "$MARK"' EXIT
# The demo keeps its settings and its log beside its outputs, away from the
# user's own: nothing is written outside $OUT.
export MORVEL_SETTINGS_DIR="$OUT/settings"
export MORVEL_LOG_DIR="$OUT/logs"
LOGS="$OUT/logs"
mkdir -p "$LOGS"
DEMO_LOG="$LOGS/demo.log"
: > "$DEMO_LOG"
echo "== Morvel demo: outputs in $OUT; each step's printout in its .txt there, its warnings in $DEMO_LOG"
has() { "$HOST" --help | grep -q "morvel-host $1"; }
# step TXT COMMAND...: the command's printout into $OUT/TXT, its warnings and
# errors into the demo's log under a heading; a step that fails stops the
# demo, showing the end of both and where they are.
step() {
  local txt="$OUT/$1"
  shift
  local err
  err="$(mktemp "$LOGS/.step.XXXXXX")"
  local status=0
  "$@" > "$txt" 2> "$err" || status=$?
  { echo "== $(date -u +%H:%M:%S) $*"; cat "$err"; } >> "$DEMO_LOG"
  if [ "$status" != 0 ]; then
    {
      echo "make demo: this step failed (exit $status): $*"
      tail -n 20 "$err"
      echo "(its printout: $txt; its warnings and errors: $DEMO_LOG)"
    } >&2
    rm -f "$err"
    exit "$status"
  fi
  rm -f "$err"
}
ran=0
if has toolbar; then
  step toolbar.txt "$HOST" toolbar
  echo "toolbar before start, after start and after stop: $OUT/toolbar.txt"
  ran=1
fi
if has sample; then
  step sample.txt "$HOST" sample "$OUT/sample"
  echo "sample model (STEP, glTF, design file): $OUT/sample"
  ran=1
fi
if has theme; then
  step theme.txt "$HOST" theme "$OUT/theme" "Navy & Brass" --save "Demo Navy"
  echo "the sample cabinet recoloured with a theme (STEP), the choices saved as a theme: $OUT/theme/theme.step"
  ran=1
fi
if has builders; then
  step builders.txt "$HOST" builders "$OUT/builders"
  echo "doors of every style and a bored carcass (STEP, glTF): $OUT/builders"
  ran=1
fi
if has interiors; then
  step interiors.txt "$HOST" interiors "$OUT/interiors"
  echo "one cabinet of every interior type (STEP, glTF): $OUT/interiors"
  ran=1
fi
if has dressing; then
  step dressing.txt "$HOST" dressing "$OUT/dressing"
  echo "divided and face-framed cabinets, MDF covers, an upper-run bottom cover and a toe-kick (STEP): $OUT/dressing"
  ran=1
fi
if has countertops; then
  step countertops.txt "$HOST" countertops "$OUT/countertops"
  echo "joined countertops of an L kitchen with an island, and a corner door (STEP): $OUT/countertops"
  ran=1
fi
if has tall-units; then
  step tall_units.txt "$HOST" tall-units "$OUT/tall_units"
  echo "corner cabinets, a tower, a fridge surround and a cooker housing (STEP): $OUT/tall_units"
  ran=1
fi
if has takeoff; then
  step takeoff.txt "$HOST" takeoff "$OUT/takeoff" --unit mm
  echo "cut list and nesting of a four-cabinet run: $OUT/takeoff/cutlist.csv, $OUT/takeoff/panels.csv"
  ran=1
fi
if has cutlist && [ -f "$OUT/takeoff/kitchen.morvel.json" ]; then
  step cutlist.txt "$HOST" cutlist "$OUT/takeoff/kitchen.morvel.json" "$OUT/cutlist"
  echo "cut-list command on the run's design (CSV, part labels, nest map, nested layout): $OUT/cutlist"
  ran=1
fi
if has nest-layout; then
  step nest.txt "$HOST" nest-layout "$OUT/nest" --unit mm
  echo "nested sheets laid out beside three cabinets (STEP, glTF, design file): $OUT/nest"
  ran=1
fi
if has notch; then
  step notch.txt "$HOST" notch "$OUT/notch"
  echo "L-shaped returns nested with and without notch filling (STEP): $OUT/notch"
  ran=1
fi
if has flip; then
  step flip.txt "$HOST" flip "$OUT/flip"
  echo "nested parts flipped by dialog and context menu (STEP): $OUT/flip"
  ran=1
fi
if has render; then
  # Two Photo Shoot frames through the render command (switched off in the
  # shipped build), against a stand-in of the image service on this machine.
  PY=/usr/bin/python3
  [ -x "$PY" ] || PY=python3
  STANDIN="$(cd "$(dirname "$0")/.." && pwd)/tools/render_standin.py"
  mapfile -t FRAMES < <("$PY" "$STANDIN" frames "$OUT/render_frames" 2)
  step render.txt "$PY" "$STANDIN" run --dir "$OUT/render_standin" --requests 2 -- "$HOST" render "$OUT/render" "${FRAMES[@]}"
  echo "two shoot frames ($OUT/render_frames) rendered through a loopback stand-in of the image service ($OUT/render_standin): renders and render log in $OUT/render"
  ran=1
fi
if has plan-covers; then
  step covers.txt "$HOST" plan-covers "$EXAMPLES/covers.json"
  echo "cover plan of a U kitchen (side covers, walls, bottom skins, strips, fillers): $OUT/covers.txt"
  ran=1
fi
if has plan-room; then
  step room.txt "$HOST" plan-room "$EXAMPLES/room.json"
  echo "room plan of a four-wall kitchen (walls, window, door, backsplash): $OUT/room.txt"
  ran=1
fi
if has room-shell; then
  step room_shell.txt "$HOST" room-shell "$EXAMPLES/room.json" "$OUT/room"
  echo "room shell of the same kitchen (STEP, glTF): $OUT/room"
  ran=1
fi
if has plan-island; then
  step island.txt "$HOST" plan-island "$EXAMPLES/island.json"
  step orient.txt "$HOST" orient "$EXAMPLES/orient.json"
  echo "island plans and cabinet orientation: $OUT/island.txt, $OUT/orient.txt"
  ran=1
fi
if has cam-plan; then
  step cam_plan.txt "$HOST" cam-plan "$EXAMPLES/cam/sheet.json"
  echo "machining plan of one nested sheet (centerline passes, tabs, removal and perimeter passes, holes, tools, depths): $OUT/cam_plan.txt"
  ran=1
fi
if has appliances; then
  step appliances.txt "$HOST" appliances "$OUT/appliances"
  step appliances_library.txt "$HOST" appliances "$OUT/appliances_library" --style library
  echo "appliance slots, simplified and from the shipped model set (STEP, glTF): $OUT/appliances, $OUT/appliances_library"
  ran=1
fi
if has "build " && [ -f "$EXAMPLES/kitchen.morvel.json" ]; then
  step kitchen.txt "$HOST" build "$EXAMPLES/kitchen.morvel.json" "$OUT/kitchen"
  echo "the bundled kitchen built from its sketches by the build command (STEP, glTF, design, summary): $OUT/kitchen"
  if has cutlist && [ -f "$OUT/kitchen/kitchen.morvel.json" ]; then
    step kitchen_cutlist.txt "$HOST" cutlist "$OUT/kitchen/kitchen.morvel.json" "$OUT/kitchen/cutlist"
    echo "the built kitchen's cut list, labels, assembly sheets, nest map and supplier order: $OUT/kitchen/cutlist"
  fi
  if has snapshot && [ -f "$OUT/kitchen/kitchen.morvel.json" ]; then
    step kitchen_snapshot.txt "$HOST" snapshot "$OUT/kitchen/kitchen.morvel.json" "$OUT/kitchen/snapshot"
    echo "the built kitchen's front, plan and three-quarter views and a local render (PNG): $OUT/kitchen/snapshot"
  fi
  if has photoshoot && [ -f "$OUT/kitchen/kitchen.morvel.json" ]; then
    rm -rf "$OUT/kitchen/photoshoot"
    step kitchen_photoshoot.txt "$HOST" photoshoot "$OUT/kitchen/kitchen.morvel.json" "$OUT/kitchen/photoshoot"
    echo "the built kitchen's photo shoot, Auto shots (PNG frames, camera log): $OUT/kitchen/photoshoot"
  fi
  ran=1
fi
if has camera-plan; then
  step camera.txt "$HOST" camera-plan "$EXAMPLES/kitchen-boxes.json"
  step camera_suggest.txt "$HOST" camera-suggest "$EXAMPLES/kitchen-boxes.json" --save
  echo "camera plan of the bundled kitchen (layout, probe, health, report, shots): $OUT/camera.txt; suggested viewpoints: $OUT/camera_suggest.txt"
  ran=1
fi
if has toolpaths; then
  step toolpaths.txt "$HOST" toolpaths "$OUT/toolpaths"
  echo "the bundled kitchen nested with a 6 mm cut gap, a CAM setup per sheet with drilling and cutout toolpaths: $OUT/toolpaths/cam.json"
  ran=1
fi
if has cam-sheets; then
  step cam_sheets.txt "$HOST" cam-sheets "$OUT/cam_sheets"
  echo "the nested kitchen through CAM preparation's front (sheets, parts, tools, a DXF per sheet, nest parameters): $OUT/cam_sheets"
  ran=1
fi
if has cam-cutouts; then
  step cam_cutouts.txt "$HOST" cam-cutouts "$OUT/cam_cutouts"
  echo "CAM preparation's cut-out operations on every nested sheet (planned tabs, tab removal, openings): $OUT/cam_cutouts.txt, $OUT/cam_cutouts/cam.json, parameter dumps in $OUT/cam_cutouts/logs"
  ran=1
fi
if has cam-setups; then
  step cam_setups.txt "$HOST" cam-setups "$OUT/cam_setups"
  echo "CAM preparation's setup driver on every nested sheet (holes, grooves, common line, tabs, tool blocks, machining time): $OUT/cam_setups.txt, diagnostic in $OUT/cam_setups/logs/cam_diagnostic.txt"
  ran=1
fi
if has prepare-cam; then
  step prepare_cam.txt "$HOST" prepare-cam "$EXAMPLES/kitchen.morvel.json" "$OUT/prepare_cam"
  echo "the Prepare CAM command on every nested layout with the dialog's defaults (its summary, a setup per sheet, a DXF per sheet): $OUT/prepare_cam.txt, $OUT/prepare_cam/cam.json, DXF files under $OUT/prepare_cam/home/Documents/Morvel_Takeoffs"
  ran=1
fi
if has price; then
  step price.txt "$HOST" price "$EXAMPLES/kitchen.morvel.json" "$OUT/price"
  echo "the bundled kitchen nested by the cut list and priced in detail and per linear metre (*_quote_detailed_*.pdf, *_quote_per_metre_*.pdf and their costing CSVs): $OUT/price/home/Documents/Morvel_Takeoffs"
  ran=1
fi
if has post-gcode; then
  step post_gcode.txt env HOME="$OUT/post_gcode/home" "$HOST" post-gcode "$EXAMPLES/kitchen.morvel.json" "$OUT/post_gcode"
  echo "the Post G-code command on the prepared kitchen (one G-code file per tool block, RUN-ORDER.txt): $OUT/post_gcode.txt, files in $OUT/post_gcode/home/Documents/Morvel_Takeoffs/GCode"
  ran=1
fi
echo "settings of the run: $MORVEL_SETTINGS_DIR; the add-in's log: $MORVEL_LOG_DIR/morvel.log; the steps' warnings: $DEMO_LOG"
if [ "$ran" = 0 ]; then
  "$HOST" --help
  echo "(no job step is available yet)"
fi
