#!/usr/bin/env python3
"""Checks every #include "..." of src/ against the layers of src/layers.txt.

A file may include headers of the layers its own layer lists; every test file
(*_test.cpp, test_support*) may also include the test-support layer. A pure
layer (one that does not list `host`) never includes a host header.

The add-in's folders keep the order of the table's `order` line: a host-bound
module (not a test) of one folder includes no host-bound header of a later
folder, and every host-bound file under morvel/ lies in a folder of the order.

Prints one line per breach and exits 1 when there is any.
"""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SRC = os.path.normpath(os.path.join(ROOT, "src"))


def read_table():
    layers, paths, order = {}, [], []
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
            elif kind == "order":
                order.extend([name] + rest)
            elif kind != "deps":
                sys.exit("src/layers.txt:%d: unknown line" % n)
    return layers, paths, order


def folder_of(rel, order):
    """The position of the file's folder in the add-in's order, or None."""
    stem = os.path.splitext(rel)[0]
    best, best_len = None, -1
    for i, prefix in enumerate(order):
        if stem.startswith(prefix) and len(prefix) > best_len:
            best, best_len = i, len(prefix)
    return best


def layer_of(rel, paths):
    stem = os.path.splitext(rel)[0]
    best, best_len = None, -1
    for prefix, layer in paths:
        if stem.startswith(prefix) and len(prefix) > best_len:
            best, best_len = layer, len(prefix)
    return best


def main():
    layers, paths, order = read_table()
    hosted = {name for name, may in layers.items() if "host" in may and name != "host"}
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
            is_test = name.endswith("_test.cpp") or name.startswith("test_support")
            if is_test:
                allowed.add("testing")
            own_folder = None
            if own in hosted and not is_test:
                own_folder = folder_of(rel, order)
                if own_folder is None and rel.startswith("morvel/"):
                    errors.append("src/%s: a host-bound file in no folder of the order in src/layers.txt" % rel)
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
                    elif own_folder is not None and tl in hosted:
                        tf = folder_of(target, order)
                        if tf is not None and tf > own_folder:
                            errors.append("src/%s:%d: includes a later folder of the add-in: %s (%s) from %s"
                                          % (rel, n, m.group(1), order[tf], order[own_folder]))
    for e in errors:
        print(e)
    if errors:
        print("%d include(s) break the layers of src/layers.txt" % len(errors))
        return 1
    print("layers: every include of src/ keeps to src/layers.txt and the add-in's folder order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
