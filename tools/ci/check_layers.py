#!/usr/bin/env python3
"""Checks every #include "..." of src/ against the table of src/layers.txt.

A file belongs to the layer of the folder it lies in: every folder of src/
that holds a source file has one line of the table, and only one (a folder
line names a whole folder, ending in "/"; ./ is the top of src/). A file may
include headers of the layers its own layer lists; every test file
(*_test.cpp, test_support*) may also include the test-support layer. A pure
layer (one that does not list `host`) never includes a host header.

A folder's place tells its layer: no pure folder (of a layer that does not
list `host`) lies inside a host-bound one.

The folder lines run lowest first: a file includes headers of its own folder
and of the folders listed before it, never of a folder listed after its own
(tests and test support too), so every include of src/ runs down the table.

No two folders of src/ include each other, directly or through other folders
(tests count): each such cycle gives one line, with an include of every step
round it.

No C++ file of src/, tools/, bench/ or fuzz/ uses a name that begins with an
underscore and a capital letter (reserved to the compiler and its library);
the system's own names pass (_WIN32, _SC_PAGESIZE, _Exit, ...). Comments and
text in quotes are not read.

    python3 tools/ci/check_layers.py [--root DIR]

DIR is the project to check (the one this script lies in by default). Prints
one line per breach and exits 1 when there is any.
"""
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SRC = os.path.join(ROOT, "src")

# The system's and the language's own names that begin with an underscore and
# a capital: platform macros, sysconf and pathconf keys, feature-test macros.
SYSTEM_NAMES = {"_WIN32", "_WIN64", "_MSC_VER", "_GNU_SOURCE", "_FILE_OFFSET_BITS", "_Exit", "_Pragma",
                "_IOFBF", "_IOLBF", "_IONBF", "_Alignas", "_Alignof", "_Bool", "_Noreturn", "_Static_assert",
                "_Thread_local", "_Atomic", "_Complex", "_Generic"}
SYSTEM_PREFIXES = ("_SC_", "_PC_", "_CS_", "_POSIX_", "_XOPEN_", "_LARGEFILE")
RESERVED = re.compile(r"(?<![A-Za-z0-9_])_[A-Z][A-Za-z0-9_]*")


def code_only(text):
    """The text with comments and quoted text blanked (lines kept)."""
    out, i, n = [], 0, len(text)
    blank = lambda s: re.sub(r"[^\n]", " ", s)
    while i < n:
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(blank(text[i:j]))
            i = j
            continue
        m = re.match(r'(?:u8|u|U|L)?R"([^(\s]*)\(', text[i:i + 40])
        if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            end = ")" + m.group(1) + '"'
            j = text.find(end, i + m.end())
            j = n if j < 0 else j + len(end)
            out.append(blank(text[i:j]))
            i = j
            continue
        c = text[i]
        if c == "'" and i > 0 and text[i - 1].isalnum():  # a digit separator: 1'000
            out.append(" ")
            i += 1
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(blank(text[i:j + 1]))
            i = j + 1
            continue
        out.append(c)
        i += 1
    return "".join(out)


def reserved_names(path, rel):
    """One breach line per reserved name the file uses."""
    with open(path, encoding="utf-8") as f:
        code = code_only(f.read())
    found = []
    for n, line in enumerate(code.split("\n"), 1):
        for m in RESERVED.finditer(line):
            name = m.group(0)
            if name in SYSTEM_NAMES or name.startswith(SYSTEM_PREFIXES):
                continue
            found.append("%s:%d: a reserved name (an underscore and a capital): %s; put it in a detail "
                         "namespace without the underscore" % (rel, n, name))
    return found


def read_table():
    """The layers (what each may include) and the folders, lowest first, each
    with its layer and its line of the table; a breach of the table's own form
    ends the check."""
    layers, folders, lines = {}, [], {}
    with open(os.path.join(SRC, "layers.txt"), encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.split("#", 1)[0].split()
            if not line:
                continue
            if len(line) < 2:
                print("src/layers.txt:%d: a line without a name" % n)
                sys.exit(1)
            kind, name, rest = line[0], line[1], line[2:]
            if kind == "layer":
                layers[name] = set(rest)
            elif kind == "folder":
                if not name.endswith("/") or len(rest) != 1:
                    print("src/layers.txt:%d: a folder line names one folder (ending in /) and its layer: %s"
                          % (n, " ".join(line[1:])))
                    sys.exit(1)
                if name in lines:
                    print("src/layers.txt:%d: folder %s is listed twice (first on line %d)" % (n, name, lines[name]))
                    sys.exit(1)
                lines[name] = n
                folders.append((name, rest[0]))
            elif kind != "deps":
                print("src/layers.txt:%d: unknown line: %s" % (n, kind))
                sys.exit(1)
    for name, layer in folders:
        if layer not in layers:
            print("src/layers.txt:%d: folder %s is on no layer of the table: %s" % (lines[name], name, layer))
            sys.exit(1)
    return layers, folders, lines


def folder_name(rel):
    """The folder a file of src/ lies in, as the table names it."""
    d = os.path.dirname(rel)
    return d + "/" if d else "./"


def folder_cycles(edges):
    """One line per cycle of folders: edges maps (from, to) to the first include."""
    succ = {}
    for a, b in edges:
        succ.setdefault(a, set()).add(b)
        succ.setdefault(b, set())
    index, low, stack, on, comps, count = {}, {}, [], set(), [], [0]

    def visit(v):
        # Tarjan's strongly connected components, iteratively
        work = [(v, iter(sorted(succ[v])))]
        index[v] = low[v] = count[0]
        count[0] += 1
        stack.append(v)
        on.add(v)
        while work:
            node, it = work[-1]
            nxt = next(it, None)
            if nxt is not None:
                if nxt not in index:
                    index[nxt] = low[nxt] = count[0]
                    count[0] += 1
                    stack.append(nxt)
                    on.add(nxt)
                    work.append((nxt, iter(sorted(succ[nxt]))))
                elif nxt in on:
                    low[node] = min(low[node], index[nxt])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                comp = []
                while True:
                    w = stack.pop()
                    on.discard(w)
                    comp.append(w)
                    if w == node:
                        break
                if len(comp) > 1:
                    comps.append(sorted(comp))

    for v in sorted(succ):
        if v not in index:
            visit(v)
    lines = []
    for comp in sorted(comps):
        inside = set(comp)
        # the shortest way back from the first folder to itself
        start, prev, queue = comp[0], {}, [comp[0]]
        while queue and start not in prev:
            nxt_queue = []
            for a in queue:
                for b in sorted(succ[a] & inside):
                    if b not in prev:
                        prev[b] = a
                        nxt_queue.append(b)
            queue = nxt_queue
        path, node = [start], start
        while True:
            node = prev[node]
            path.append(node)
            if node == start:
                break
        path.reverse()
        steps = ["%s (%s)" % (b, edges[(a, b)]) for a, b in zip(path, path[1:])]
        lines.append("folders include each other: %s -> %s; %d folder(s) in the cycle: %s"
                     % (path[0], " -> ".join(steps), len(comp), " ".join(comp)))
    return lines


def main(argv):
    global ROOT, SRC
    if len(argv) == 3 and argv[1] == "--root":
        ROOT = os.path.abspath(argv[2])
        SRC = os.path.join(ROOT, "src")
    elif len(argv) != 1:
        print("usage: check_layers.py [--root DIR]")
        return 2
    layers, folders, lines = read_table()
    layer_of = dict(folders)
    rank = {name: i for i, (name, _) in enumerate(folders)}
    errors, edges, seen = [], {}, set()
    for name, layer in folders:
        if "host" in layers[layer]:
            continue
        for outer, outer_layer in folders:
            if outer != "./" and outer != name and name.startswith(outer) and "host" in layers[outer_layer]:
                errors.append("src/layers.txt:%d: pure folder %s lies inside the host-bound folder %s (layer %s); "
                              "a folder's place tells its layer: put it under a pure root"
                              % (lines[name], name, outer, outer_layer))
    inc = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
    for dirpath, dirs, files in os.walk(SRC):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith((".h", ".cpp", ".inc")):
                continue
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, SRC).replace(os.sep, "/")
            a = folder_name(rel)
            seen.add(a)
            own = layer_of.get(a)
            if own is None:
                errors.append("src/%s: in no folder of src/layers.txt" % rel)
                continue
            allowed = set(layers[own])
            is_test = name.endswith("_test.cpp") or name.startswith("test_support")
            if is_test:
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
                    b = folder_name(target)
                    tl = layer_of.get(b)
                    if a != b and (a, b) not in edges:
                        edges[(a, b)] = "src/%s:%d" % (rel, n)
                    if tl is None:
                        continue  # its own line says the folder is not listed
                    if tl not in allowed:
                        why = "a pure module includes the host" if tl == "host" else "includes a higher layer"
                        errors.append("src/%s:%d: %s: %s (layer %s) from layer %s" % (rel, n, why, m.group(1), tl, own))
                    elif rank[b] > rank[a]:
                        errors.append("src/%s:%d: includes a later folder: %s (%s, listed after %s in "
                                      "src/layers.txt)" % (rel, n, m.group(1), b, a))
    for name, _ in folders:
        if name not in seen:
            errors.append("src/layers.txt:%d: folder %s holds no source file" % (lines[name], name))
    errors += folder_cycles(edges)
    names = []
    for top in ("src", "tools", "bench", "fuzz"):
        for dirpath, dirs, files in os.walk(os.path.join(ROOT, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith((".h", ".cpp", ".inc")):
                    full = os.path.join(dirpath, name)
                    names += reserved_names(full, os.path.relpath(full, ROOT).replace(os.sep, "/"))
    for e in errors + names:
        print(e)
    if errors:
        print("%d include(s) break the layers of src/layers.txt" % len(errors))
    if names:
        print("%d use(s) of a reserved name" % len(names))
    if errors or names:
        return 1
    print("layers: every include of src/ keeps to the layers and runs down the folders of src/layers.txt; no two "
          "folders include each other; no reserved names")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
