#!/usr/bin/env python3
"""Checks every #include "..." of src/ against the layers of src/layers.txt.

A file may include headers of the layers its own layer lists; every test file
(*_test.cpp, test_support*) may also include the test-support layer. A pure
layer (one that does not list `host`) never includes a host header. Prints one
line per breach and exits 1 when there is any.
"""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SRC = os.path.normpath(os.path.join(ROOT, "src"))


def read_table():
    layers, paths = {}, []
    with open(os.path.join(SRC, "layers.txt"), encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.split("#", 1)[0].split()
            if not line:
                continue
            kind, name, rest = line[0], line[1], line[2:]
            if kind == "layer":
                layers[name] = set(rest)
            elif kind == "path":
                paths.append((name, rest[0]))
            elif kind != "deps":
                sys.exit("src/layers.txt:%d: unknown line" % n)
    return layers, paths


def layer_of(rel, paths):
    stem = os.path.splitext(rel)[0]
    best, best_len = None, -1
    for prefix, layer in paths:
        if stem.startswith(prefix) and len(prefix) > best_len:
            best, best_len = layer, len(prefix)
    return best


def main():
    layers, paths = read_table()
    errors = []
    inc = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
    for dirpath, _, files in os.walk(SRC):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp", ".inc")):
                continue
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, SRC).replace(os.sep, "/")
            own = layer_of(rel, paths)
            if own is None:
                errors.append("%s: in no layer of src/layers.txt" % rel)
                continue
            allowed = set(layers[own])
            if name.endswith("_test.cpp") or name.startswith("test_support"):
                allowed.add("testing")
            with open(full, encoding="utf-8") as f:
                for n, line in enumerate(f, 1):
                    m = inc.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    if not os.path.exists(os.path.join(SRC, target)):
                        # a file beside the includer, or a generated one
                        if os.path.exists(os.path.join(dirpath, target)):
                            target = os.path.relpath(os.path.join(dirpath, target), SRC).replace(os.sep, "/")
                        else:
                            continue
                    tl = layer_of(target, paths)
                    if tl not in allowed:
                        why = "a pure module includes the host" if tl == "host" else "includes a higher layer"
                        errors.append("src/%s:%d: %s: %s (layer %s) from layer %s" % (rel, n, why, m.group(1), tl, own))
    for e in errors:
        print(e)
    if errors:
        print("%d include(s) break the layers of src/layers.txt" % len(errors))
        return 1
    print("layers: every include of src/ keeps to src/layers.txt")
    return 0


if __name__ == "__main__":
    sys.exit(main())
