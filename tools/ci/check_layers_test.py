#!/usr/bin/env python3
"""The include check on a small project of its own: a clean tree passes; a
module or a test including a later folder of the add-in, two folders that
include each other (a test's include counts), a host-bound file outside the
order, a reserved name and a layer given to part of a folder each give their
line (and only those), while pure
headers, a host-bound file named like the pure folder beside it, comments,
quoted text and the system's own names pass.

    python3 tools/ci/check_layers_test.py
"""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")

TABLE = """
layer util    util
layer host    util host
layer pure    util pure
layer addin   util host pure addin
layer testing util testing
path util/              util
path host/              host
path testing/           testing
path morvel/            addin
path morvel/low/plans/  pure
order morvel/low/ morvel/high/
"""

CLEAN = {
    "src/util/text.h": "#pragma once\n",
    "src/host/base.h": '#pragma once\n#include "util/text.h"\n',
    "src/morvel/low/plans/plan.h": '#pragma once\n#include "util/text.h"\n',
    "src/morvel/low/service.h": '#pragma once\n#include "host/base.h"\n#include "morvel/low/plans/plan.h"\n',
    # Host-bound, though its name begins like the pure folder's.
    "src/morvel/low/plans_tool.cpp": '#include "host/base.h"\n#include "morvel/low/plans/plan.h"\n',
    "src/testing/kit.h": '#pragma once\n#include "util/text.h"\n',
    "src/morvel/low/service_test.cpp": '#include "morvel/low/service.h"\n#include "testing/kit.h"\n',
    "src/morvel/high/command.cpp": (
        '#include "morvel/low/service.h"\n'
        "// _NotAName in a comment; /* _Nor */ this\n"
        'const char* s = "_Quoted _Text";\n'
        'const char* r = R"x(_Raw )" _Still)x";\n'
        "int n = 1'000;\n"
        "#ifdef _WIN32\n#endif\n"
        "long page = sysconf(_SC_PAGESIZE);\n"
    ),
    "src/morvel/high/command.h": "#pragma once\n",
}

BROKEN = {
    # A test of a low folder starting the whole add-in.
    "src/morvel/low/start_test.cpp": '#include "morvel/high/command.h"\n',
    # The helpers' test on the test kit that includes the helpers: the two
    # folders include each other, through a test alone.
    "src/util/text_test.cpp": '#include "testing/kit.h"\n',
    "src/morvel/low/late.cpp": '#include "morvel/high/command.h"\n',
    "src/morvel/stray.cpp": "int stray;\n",
    "src/morvel/high/names.cpp": "constexpr int _TOL = 1;\nint x = _TOL;\n",
    "tools/driver.cpp": "int _Driver;\n",
}


def run(files, table=TABLE):
    with tempfile.TemporaryDirectory(prefix="morvel_check_layers_") as root:
        os.makedirs(os.path.join(root, "src"))
        with open(os.path.join(root, "src", "layers.txt"), "w") as f:
            f.write(table)
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        p = subprocess.run([sys.executable, CHECK, "--root", root], stdout=subprocess.PIPE, text=True)
        return p.returncode, p.stdout


def main():
    failures = []
    status, out = run(CLEAN)
    if status != 0:
        failures.append("the clean tree fails:\n" + out)
    status, out = run({**CLEAN, **BROKEN})
    want = [
        "src/morvel/low/start_test.cpp:1: includes a later folder of the add-in: morvel/high/command.h",
        "folders include each other: morvel/high/ -> morvel/low/ (src/morvel/high/command.cpp:1)"
        " -> morvel/high/ (src/morvel/low/late.cpp:1); 2 folder(s) in the cycle",
        "folders include each other: testing/ -> util/ (src/testing/kit.h:2)"
        " -> testing/ (src/util/text_test.cpp:1); 2 folder(s) in the cycle",
        "src/morvel/low/late.cpp:1: includes a later folder of the add-in: morvel/high/command.h",
        "src/morvel/stray.cpp: a host-bound file in no folder of the order",
        "src/morvel/high/names.cpp:1: a reserved name (an underscore and a capital): _TOL",
        "src/morvel/high/names.cpp:2: a reserved name (an underscore and a capital): _TOL",
        "tools/driver.cpp:1: a reserved name (an underscore and a capital): _Driver",
    ]
    if status != 1:
        failures.append("the broken tree exits %d, not 1" % status)
    lines = [l for l in out.splitlines() if not l.endswith(("break the layers of src/layers.txt", "of a reserved name"))]
    for w in want:
        if not any(l.startswith(w) for l in lines):
            failures.append("no line: " + w)
    if len(lines) != len(want):
        failures.append("%d breach lines, not %d:\n%s" % (len(lines), len(want), out))
    # A layer given to part of a folder (a file prefix) is refused.
    status, out = run(CLEAN, TABLE + "path morvel/low/service  pure\n")
    want_line = "src/layers.txt:13: a path line names part of a folder, not the folder: morvel/low/service"
    if status == 0 or want_line not in out:
        failures.append("a path line naming part of a folder passes (exit %d):\n%s" % (status, out))
    for f in failures:
        print(f)
    print("check_layers_test: %s" % ("failed" if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
