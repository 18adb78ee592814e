#!/bin/sh
# render_same_names.sh MORVEL_HOST WORK STANDIN PYTHON: two frames of one
# file name from two folders, and a third image of that name already in
# OUTDIR. Each frame gets a copy of its own in OUTDIR, the image there is
# kept, and the stand-in is sent both frames, not the last one twice.
host=$1 work=$2 standin=$3 python=$4
rm -rf "$work" && mkdir -p "$work/home" "$work/a" "$work/b" "$work/out" || exit 1
export HOME="$work/home" MORVEL_SETTINGS_DIR="$work/settings" MORVEL_LOG_DIR="$work/logs"
set -- $("$python" "$standin" frames "$work/frames" 3)
name=$(basename "$1")
cp "$1" "$work/a/$name" && cp "$2" "$work/b/$name" && cp "$3" "$work/out/$name" && cp "$3" "$work/kept.png" || exit 1
"$python" "$standin" run --dir "$work/standin" --requests 2 -- "$host" render "$work/out" "$work/a/$name" "$work/b/$name"
echo "exit $?"
stem=${name%.png}
cmp -s "$work/out/$name" "$work/kept.png" && echo "the image already there is kept"
cmp -s "$work/out/${stem}_2.png" "$work/a/$name" && echo "a's copy: ${stem}_2.png"
cmp -s "$work/out/${stem}_3.png" "$work/b/$name" && echo "b's copy: ${stem}_3.png"
cmp -s "$work/standin/request-1.bin" "$work/standin/request-2.bin" || echo "two frames sent"
