#!/usr/bin/env python3
"""Every source file of the build, checked by clang with -fsyntax-only.

The fuzz build compiles the whole tree with clang (docs/fuzzing.md), while CI
builds only what the fuzz targets link; this check keeps the rest compiling
with Debian's clang too (it refuses, for one, a lambda that captures a
structured binding). Reads compile_commands.json of a clang build folder and
runs each command with -fsyntax-only, in parallel.

    tools/ci/clang_syntax.py BUILD_DIR [JOBS]
"""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys


def check(entry):
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    # Drop the object output: nothing is written.
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        out.append(a)
    out.append("-fsyntax-only")
    r = subprocess.run(out, cwd=entry["directory"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return entry["file"], r.returncode, r.stdout


def main():
    build = sys.argv[1]
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for path, rc, text in pool.map(check, entries):
            if rc != 0:
                failed.append(path)
                sys.stderr.write(text)
    if failed:
        sys.stderr.write("clang: %d of %d files do not compile:\n" % (len(failed), len(entries)))
        for p in failed:
            sys.stderr.write("  %s\n" % p)
        return 1
    print("clang: all %d files compile" % len(entries))
    return 0


if __name__ == "__main__":
    sys.exit(main())
