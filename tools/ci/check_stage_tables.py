#!/usr/bin/env python3
"""Checks that the stage tables of docs/architecture.md name only files and
functions that exist.

A stage table is a table whose header begins "| stage | folder and files |".
In its "folder and files" cell, read left to right, a name in backticks is:
- a folder (ending in "/"): it must exist, and the names after it are its
  modules until the next folder;
- a path (holding "/"): a file, or a module whose .h or .cpp exists; its
  folder becomes the current one;
- a plain name: a module of the current folder (its .h or .cpp exists), or,
  when it is none, a function or type declared in the modules named before
  it in the row.
Every other name in backticks of the row (the "in" and "out" cells) that
looks like code (a name, a qualified name, or a call such as
`plan_batch(items, settings)`) must be declared in the row's modules; a
qualified name `ns::Name` may also be declared in the module `ns` anywhere
under src/. Plain words of prose in backticks are names too, so write them
without backticks.

    python3 tools/ci/check_stage_tables.py [--root DIR]

DIR is the project to check (the one this script lies in by default). Prints
one line per name not found and exits 1 when there is any.
"""
import os
import re
import sys

HEADER = re.compile(r"^\|\s*stage\s*\|\s*folder and files\s*\|")
TICKED = re.compile(r"`([^`]+)`")
IDENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$")
# Words that may stand before a call but never as a declaration's type.
NOT_TYPES = {"return", "else", "case", "new", "delete", "throw", "co_return", "co_await", "not", "and", "or",
             "sizeof", "decltype", "do"}
CALL = re.compile(r"^([A-Za-z_][A-Za-z0-9_:]*)\(.*\)$")


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def stage_rows(text):
    """(line number, cells) of every body row of every stage table."""
    rows, inside = [], False
    for n, line in enumerate(text.splitlines(), 1):
        if HEADER.match(line):
            inside = True
            continue
        if inside and re.match(r"^\|[-| :]+\|\s*$", line):
            continue
        if inside and line.startswith("|"):
            rows.append((n, cells(line)))
            continue
        inside = False
    return rows


def module_files(root, rel):
    """The .h and .cpp of the module at rel (no extension), those that exist."""
    return [p for p in (rel + ".h", rel + ".cpp") if os.path.isfile(os.path.join(root, p))]


def declares(text, name):
    """True when text declares name: a type, alias or namespace, or a function
    (the name and an opening parenthesis after a type or a scope, not after an
    operator or a bracket, as a call stands)."""
    n = re.escape(name)
    if re.search(r"\b(struct|class|enum(\s+class)?|using|namespace)\s+" + n + r"\b", text):
        return True
    for m in re.finditer(r"(?<![A-Za-z0-9_])" + n + r"\s*\(", text):
        before = text[:m.start()].rstrip()
        if before.endswith("::"):
            return True  # a definition out of its class or namespace
        word = re.search(r"([A-Za-z0-9_]+|[>*&])$", before)
        if word and word.group(1) not in NOT_TYPES:
            return True  # a return type (or its pointer, reference or template) before the name
    return False


def find_module(root, name):
    hits = []
    for base, _, names in os.walk(os.path.join(root, "src")):
        for f in names:
            if f in (name + ".h", name + ".cpp"):
                hits.append(os.path.relpath(os.path.join(base, f), root))
    return hits


def check_row(root, n, row):
    errors, files = [], []
    if len(row) < 2:
        return [f"docs/architecture.md:{n}: a stage row without a folder cell"]
    folder, pending = None, []
    for tok in TICKED.findall(row[1]):
        if tok.endswith("/"):
            if not os.path.isdir(os.path.join(root, tok)):
                errors.append(f"docs/architecture.md:{n}: no folder {tok}")
            folder = tok
        elif "/" in tok:
            found = module_files(root, tok) or ([tok] if os.path.isfile(os.path.join(root, tok)) else [])
            if not found:
                errors.append(f"docs/architecture.md:{n}: no file or module {tok}")
            files += found
            folder = os.path.dirname(tok) + "/"
        else:
            found = module_files(root, folder + tok) if folder else []
            if found:
                files += found
            else:
                pending.append(tok)
    names = pending + [t for c in row[2:] for t in TICKED.findall(c)]
    texts = {f: open(os.path.join(root, f), encoding="utf-8", errors="replace").read() for f in files}
    for tok in names:
        m = CALL.match(tok)
        name = m.group(1) if m else tok
        if not IDENT.match(name):
            errors.append(f"docs/architecture.md:{n}: `{tok}` is neither a module nor a name of code")
            continue
        parts = name.split("::")
        where = dict(texts)
        if len(parts) > 1:
            for f in find_module(root, parts[-2]):
                where[f] = open(os.path.join(root, f), encoding="utf-8", errors="replace").read()
        if not any(declares(t, parts[-1]) for t in where.values()):
            errors.append(f"docs/architecture.md:{n}: `{tok}` is declared in none of " +
                          (", ".join(sorted(where)) or "the row's files (it names none)"))
    return errors


def main(argv):
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    if len(argv) == 3 and argv[1] == "--root":
        root = argv[2]
    elif len(argv) != 1:
        print("usage: check_stage_tables.py [--root DIR]", file=sys.stderr)
        return 2
    doc = os.path.join(root, "docs", "architecture.md")
    try:
        with open(doc, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        print(f"check_stage_tables: {e}", file=sys.stderr)
        return 1
    rows = stage_rows(text)
    if not rows:
        print("docs/architecture.md: no stage table found")
        return 1
    errors = [e for n, row in rows for e in check_row(root, n, row)]
    for e in errors:
        print(e)
    if errors:
        return 1
    print(f"check_stage_tables: {len(rows)} stage rows, every name found")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
