#!/usr/bin/env bash
# CI's fuzz step: every source file checked to compile with clang
# (-fsyntax-only), the fuzz targets built with clang under AddressSanitizer
# and UndefinedBehaviorSanitizer in a build folder of their own (only what
# they link, not the whole tree), the seed and table replays of
# morvel_fuzz_tests run under the sanitizers, then each libFuzzer target for
# a few seconds over a copy of its seeds and, where the shared bad inputs lie
# beside the source tree, over those. Any finding fails the step.
#
#   tools/ci/fuzz.sh [BUILD_DIR] [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/../.."
src="$PWD"
build="$(realpath -m "${1:-build-fuzz}")"
seconds="${2:-10}"
jobs="${MORVEL_FUZZ_JOBS:-$(nproc)}"

MORVEL_FUZZ=1 bash scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVEL_FUZZ=ON >/dev/null
# The rest of the tree is not built here, but must compile with clang too.
python3 tools/ci/clang_syntax.py "$build" "$jobs"
cmake --build "$build" -j "$jobs" --target fuzz_all

# Halt on the first report, with the stack. No leak check: OpenCASCADE keeps
# its allocators' blocks to the end of the process, which is no finding.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# The driver's bad-input replays need morvel-host, which this build leaves
# out: they run in the main suite (`make test`), not here.
"$build/bin/morvel_fuzz_tests" --gtest_brief=1 --gtest_filter='-DriverBadInputs.*'

# The bad inputs the tests replay (fuzz/bad-inputs/README.md).
bad="$src/fuzz/bad-inputs"

# Which folder of bad inputs each target takes (fuzz/targets.cpp).
bad_folder() {
  case "$1" in
    design_file) echo design ;;
    brep | step | stl | obj) echo "$1" ;;
    *) echo "" ;;
  esac
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for exe in "$build"/bin/fuzz_*; do
  name="${exe##*/fuzz_}"
  corpus="$work/$name"
  mkdir -p "$corpus"
  cp "$src/fuzz/seeds/$name"/* "$corpus/"
  folder="$(bad_folder "$name")"
  if [ -n "$folder" ] && [ -d "$bad/$folder" ]; then
    cp "$bad/$folder"/* "$corpus/"
  fi
  echo "== fuzz_$name: ${seconds}s over $(ls "$corpus" | wc -l) inputs"
  # Findings (crash-*, timeout-*, oom-*) land in the work folder, never in the tree.
  (cd "$work" && "$exe" "$corpus" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
     -detect_leaks=0 >"$work/$name.log" 2>&1) || {
    tail -n 60 "$work/$name.log" >&2
    echo "fuzz: fuzz_$name found a fault; its input is above and in $work" >&2
    trap - EXIT
    exit 1
  }
done
echo "fuzz: every target ran clean"
