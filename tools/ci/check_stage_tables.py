#!/usr/bin/env python3
"""Checks that the stage tables name only files and functions that exist, and
that each stage takes what its row says it takes.

A stage table is a table whose header begins "| stage | folder and files |",
in any Markdown page under docs/ or src/ (a folder's own README.md holds the
stages of its folder: src/morvel/planning/README.md, src/morvel/cam/README.md).
There must be at least one.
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

What a stage takes, from its "in" cell (the fourth):
- a call with its arguments, `plan_batch(items, settings)`: a declaration of
  the function takes as many parameters (those with a default may be left
  out), each argument naming its parameter or the parameter's type as
  written (`plan_batch(DrawnItem, PlanSettings)` would do as well);
- a type, `build_standard::BuildStandard`: the parameters of one of the
  row's stage functions name it. The stage functions are the functions the
  row names in its folder cell, the calls of its "in" cell and the functions
  of its "out" cell.
Comments and quoted text of the sources are not read for declarations.
    python3 tools/ci/check_stage_tables.py [--root DIR]

DIR is the project to check (the one this script lies in by default). Prints
one line per name not found (PAGE:LINE: ...) and exits 1 when there is any.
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


def code_only(text):
    """The text with comments and quoted text blanked (lines kept)."""
    out, i, n = [], 0, len(text)
    while i < n:
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
        elif text[i] in "\"'" and not (text[i] == "'" and i > 0 and text[i - 1].isalnum()):
            j = i + 1
            while j < n and text[j] != text[i] and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
        else:
            out.append(text[i])
            i += 1
            continue
        out.append(re.sub(r"[^\n]", " ", text[i:j]))
        i = j
    return "".join(out)


def declares_type(text, name):
    return re.search(r"\b(struct|class|enum(\s+class)?|using)\s+" + re.escape(name) + r"\b", text) is not None


def split_top(text):
    """The comma-separated parts of a parameter list, commas inside brackets
    kept."""
    parts, depth, cur = [], 0, []
    for c in text:
        if c in "<([{":
            depth += 1
        elif c in ">)]}":
            depth -= 1
        if c == "," and depth == 0:
            parts.append("".join(cur).strip())
            cur = []
        else:
            cur.append(c)
    last = "".join(cur).strip()
    if last or parts:
        parts.append(last)
    return [p for p in parts if p and p != "void"]


def parameter_lists(text, name):
    """The parameter lists of every declaration or definition of the function
    name in text (comments and quotes already blanked), each a list of
    (parameter text without its default, has a default)."""
    found = []
    for m in re.finditer(r"(?<![A-Za-z0-9_])" + re.escape(name) + r"\s*\(", text):
        before = text[:m.start()].rstrip()
        word = re.search(r"([A-Za-z0-9_]+|[>*&])$", before)
        if not (before.endswith("::") or (word and word.group(1) not in NOT_TYPES)):
            continue
        depth, j = 1, m.end()
        while j < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[j], 0)
            j += 1
        params = []
        for p in split_top(text[m.end():j - 1]):
            q, depth, cut = p, 0, None
            for k, c in enumerate(p):
                depth += 1 if c in "<([{" else -1 if c in ">)]}" else 0
                if c == "=" and depth == 0:
                    cut = k
                    break
            if cut is not None:
                q = p[:cut].strip()
            params.append((re.sub(r"\s+", " ", q), cut is not None))
        found.append(params)
    return found


def takes(params, args):
    """True when a parameter list takes the arguments as written."""
    required = sum(1 for _, has_default in params if not has_default)
    if not required <= len(args) <= len(params):
        return False
    for (param, _), arg in zip(params, args):
        words = re.findall(r"[A-Za-z_][A-Za-z0-9_]*(?:::[A-Za-z_][A-Za-z0-9_]*)*", param)
        last = arg.split("::")[-1]
        if arg not in words and last not in [w.split("::")[-1] for w in words]:
            return False
    return True


def show(params):
    return "(" + ", ".join(p for p, _ in params) + ")"


def find_module(root, name):
    hits = []
    for base, _, names in os.walk(os.path.join(root, "src")):
        for f in names:
            if f in (name + ".h", name + ".cpp"):
                hits.append(os.path.relpath(os.path.join(base, f), root))
    return hits


def check_row(root, page, n, row):
    errors, files = [], []
    if len(row) < 2:
        return [f"{page}:{n}: a stage row without a folder cell"]
    folder, pending = None, []
    for tok in TICKED.findall(row[1]):
        if tok.endswith("/"):
            if not os.path.isdir(os.path.join(root, tok)):
                errors.append(f"{page}:{n}: no folder {tok}")
            folder = tok
        elif "/" in tok:
            found = module_files(root, tok) or ([tok] if os.path.isfile(os.path.join(root, tok)) else [])
            if not found:
                errors.append(f"{page}:{n}: no file or module {tok}")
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
            errors.append(f"{page}:{n}: `{tok}` is neither a module nor a name of code")
            continue
        parts = name.split("::")
        where = dict(texts)
        if len(parts) > 1:
            for f in find_module(root, parts[-2]):
                where[f] = open(os.path.join(root, f), encoding="utf-8", errors="replace").read()
        if not any(declares(t, parts[-1]) for t in where.values()):
            errors.append(f"{page}:{n}: `{tok}` is declared in none of " +
                          (", ".join(sorted(where)) or "the row's files (it names none)"))
    return errors + check_inputs(root, page, n, row, pending, texts)


def check_inputs(root, page, n, row, pending, texts):
    """What the stage takes, as its "in" cell says."""
    errors = []
    code = {f: code_only(t) for f, t in texts.items()}

    def sources(name):
        parts = name.split("::")
        where = dict(code)
        if len(parts) > 1:
            for f in find_module(root, parts[-2]):
                where[f] = code_only(open(os.path.join(root, f), encoding="utf-8", errors="replace").read())
        return parts[-1], where

    def lists(name):
        last, where = sources(name)
        return [ps for t in where.values() for ps in parameter_lists(t, last)]

    def is_type(name):
        last, where = sources(name)
        return any(declares_type(t, last) for t in where.values())

    ins = TICKED.findall(row[3]) if len(row) > 3 else []
    outs = [t for c in row[4:] for t in TICKED.findall(c)]
    stage = []  # the parameter lists of the row's stage functions
    for tok in pending + [t for t in ins if CALL.match(t)] + outs:
        m = CALL.match(tok)
        name = m.group(1) if m else tok
        if IDENT.match(name) and (m or not is_type(name)):
            stage += lists(name)
    for tok in ins:
        m = CALL.match(tok)
        if m:
            name = m.group(1)
            inner = tok[len(name):].strip()[1:-1].strip()
            args = [a.strip() for a in inner.split(",")] if inner else []
            found = lists(name)
            if found and not any(takes(ps, args) for ps in found):
                errors.append(f"{page}:{n}: `{tok}`: {name.split('::')[-1]} takes " +
                              " or ".join(sorted({show(ps) for ps in found})))
        elif IDENT.match(tok) and is_type(tok):
            last = tok.split("::")[-1]
            if not any(re.search(r"(?<![A-Za-z0-9_])" + re.escape(last) + r"(?![A-Za-z0-9_])", p)
                       for ps in stage for p, _ in ps):
                errors.append(f"{page}:{n}: `{tok}` is an input no stage function of the row takes")
    return errors


def pages(root):
    """The Markdown pages under docs/ and src/, as paths from root, in order."""
    found = []
    for top in ("docs", "src"):
        for base, dirs, names in os.walk(os.path.join(root, top)):
            dirs.sort()
            found += [os.path.relpath(os.path.join(base, f), root) for f in sorted(names) if f.endswith(".md")]
    return found


def main(argv):
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    if len(argv) == 3 and argv[1] == "--root":
        root = argv[2]
    elif len(argv) != 1:
        print("usage: check_stage_tables.py [--root DIR]", file=sys.stderr)
        return 2
    rows = []
    for page in pages(root):
        try:
            with open(os.path.join(root, page), encoding="utf-8") as f:
                text = f.read()
        except OSError as e:
            print(f"check_stage_tables: {e}", file=sys.stderr)
            return 1
        rows += [(page, n, row) for n, row in stage_rows(text)]
    if not rows:
        print("no stage table found in the pages under docs/ and src/")
        return 1
    errors = [e for page, n, row in rows for e in check_row(root, page, n, row)]
    for e in errors:
        print(e)
    if errors:
        return 1
    held = len({p for p, _, _ in rows})
    print(f"check_stage_tables: {len(rows)} stage rows in {held} page{'' if held == 1 else 's'}, every name found")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
