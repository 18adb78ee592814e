"""Checks CAM parameter dumps against their line grammar, with Python's own
reading of the files (UTF-8):

  check_cam_dumps.py FILE...

A file is cam_setup_params.txt or cam_op_params.txt, told apart by its first
line:

  Morvel CAM setup parameter dump - LABEL
  (send this file to tune stock/WCS parameter names)
  <empty>
  PARAM*

  Morvel CAM OPERATION parameter dump - LABEL
  (send this file to pin cutout/drill/pocket op param names)
  <empty>
  ( === OP N: NAME [STRATEGY] ===   (N counting 1, 2, ...)
    PARAM*
    <empty> )*

PARAM is "name = expression", and for a choice of two or more values
"   [choices: v1 | v2 | ...]" after it: at most 24 values, then " | …" when
the parameter has more. An expression is a number with an optional unit (mm,
cm, deg), true or false, a quoted text (a quote inside doubled), "N
selected" or "N curve selection(s)" for geometry, or empty (no geometry
selected). A parameter name is
made of letters, digits and underscores, and appears once per section.
Prints one line per file and exits 1 at the first fault.
"""
import re
import sys

SETUP_HEAD = ("Morvel CAM setup parameter dump - ", "(send this file to tune stock/WCS parameter names)")
OP_HEAD = ("Morvel CAM OPERATION parameter dump - ", "(send this file to pin cutout/drill/pocket op param names)")
PARAM = re.compile(r"^([A-Za-z_][A-Za-z0-9_]*) = (.*?)(   \[choices: (.*)\])?$")
EXPRESSION = re.compile(
    r"^(|-?[0-9]+(\.[0-9]+)?([eE][+-]?[0-9]+)?( (mm|cm|deg))?|true|false|'([^']|'')*'|\"([^\"]|\"\")*\"|[0-9]+ selected|1 curve selection|[0-9]+ curve selections)$"
)
OP = re.compile(r"^=== OP ([0-9]+): (.*) \[(.*)\] ===$")


def fail(path, n, msg):
    print("check_cam_dumps: %s:%d: %s" % (path, n, msg))
    sys.exit(1)


def check_param(path, n, line, seen):
    m = PARAM.match(line)
    if not m:
        fail(path, n, "not 'name = expression': %r" % line)
    name, expr, choices = m.group(1), m.group(2), m.group(4)
    if not EXPRESSION.match(expr):
        fail(path, n, "not an expression: %r" % expr)
    if name in seen:
        fail(path, n, "%s listed twice" % name)
    seen.add(name)
    if choices is not None:
        values = choices.split(" | ")
        more = values[-1] == "…"
        if more:
            values = values[:-1]
        if len(values) < 2 or len(values) > 24 or (more and len(values) != 24):
            fail(path, n, "%d choices listed%s" % (len(values), " before '…'" if more else ""))
        if any(v == "" for v in values):
            fail(path, n, "an empty choice")


def check(path):
    with open(path, encoding="utf-8", newline="") as f:
        text = f.read()
    if "\r" in text:
        fail(path, 1, "a carriage return")
    if not text.endswith("\n"):
        fail(path, 1, "the last line has no line end")
    lines = text.split("\n")[:-1]
    if len(lines) < 3:
        fail(path, len(lines), "no header")
    head = SETUP_HEAD if lines[0].startswith(SETUP_HEAD[0]) else OP_HEAD
    if not lines[0].startswith(head[0]) or not lines[0][len(head[0]):]:
        fail(path, 1, "not a dump header: %r" % lines[0])
    if lines[1] != head[1]:
        fail(path, 2, "not the second header line: %r" % lines[1])
    if lines[2] != "":
        fail(path, 3, "no empty line after the header")
    params = 0
    ops = 0
    seen = set()
    for n, line in enumerate(lines[3:], start=4):
        if head is SETUP_HEAD:
            check_param(path, n, line, seen)
            params += 1
            continue
        m = OP.match(line)
        if m:
            ops += 1
            if int(m.group(1)) != ops:
                fail(path, n, "operation %s where %d was due" % (m.group(1), ops))
            seen = set()
        elif line == "":
            if ops == 0 or lines[n - 2] == "":
                fail(path, n, "an empty line outside an operation's end")
        else:
            if ops == 0:
                fail(path, n, "a parameter before the first operation")
            check_param(path, n, line, seen)
            params += 1
    if head is OP_HEAD and lines[-1] != "" and ops > 0:
        fail(path, len(lines), "the last operation has no closing empty line")
    what = "setup" if head is SETUP_HEAD else "%d operation(s)" % ops
    print("check_cam_dumps: %s: %s, %d parameter line(s): all good" % (path, what, params))


def main():
    if len(sys.argv) < 2:
        print("usage: check_cam_dumps.py FILE...")
        sys.exit(2)
    for path in sys.argv[1:]:
        check(path)


main()
