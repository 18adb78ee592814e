#!/usr/bin/env python3
"""The include check on a small project of its own: a clean tree passes; an
include of a folder listed later (a module or a test of the add-in reaching a
later folder, a pure folder reaching the pure folder of a higher one, which
the layers alone allow), two folders that include each other (a test's
include counts), a file whose folder is not listed (its parent's line does not
cover it) and a reserved name each give their line (and only those); a folder
line naming part of a folder, a folder listed twice, a listed folder without
sources, a line of the old prefix form and a pure folder inside a host-bound
one are refused; while pure headers, a host-bound file named like a pure
folder, comments, quoted text and the system's own names pass.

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
folder util/              util
folder testing/           testing
folder host/              host
folder cutlist/           pure
folder morvel/pure/plans/ pure
folder morvel/low/        addin
folder morvel/high/       addin
"""

CLEAN = {
    "src/util/text.h": "#pragma once\n",
    "src/host/base.h": '#pragma once\n#include "util/text.h"\n',
    "src/morvel/pure/plans/plan.h": '#pragma once\n#include "util/text.h"\n',
    "src/cutlist/parts.h": '#pragma once\n#include "util/text.h"\n',
    "src/morvel/low/service.h": ('#pragma once\n#include "host/base.h"\n#include "morvel/pure/plans/plan.h"\n'
                                 '#include "cutlist/parts.h"\n'),
    # Host-bound, though its name begins like the pure folder's.
    "src/morvel/low/plans_tool.cpp": '#include "host/base.h"\n#include "morvel/pure/plans/plan.h"\n',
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
    # A subfolder of a listed folder, not listed itself.
    "src/morvel/high/more/deep.cpp": "int deep;\n",
    # The cut-list engine on a rule of the add-in's pure planning: both pure,
    # but the plans lie higher.
    "src/cutlist/parts.cpp": '#include "cutlist/parts.h"\n#include "morvel/pure/plans/plan.h"\n',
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
        "src/morvel/low/start_test.cpp:1: includes a later folder: morvel/high/command.h (morvel/high/, listed after"
        " morvel/low/ in src/layers.txt)",
        "folders include each other: morvel/high/ -> morvel/low/ (src/morvel/high/command.cpp:1)"
        " -> morvel/high/ (src/morvel/low/late.cpp:1); 2 folder(s) in the cycle",
        "folders include each other: testing/ -> util/ (src/testing/kit.h:2)"
        " -> testing/ (src/util/text_test.cpp:1); 2 folder(s) in the cycle",
        "src/morvel/low/late.cpp:1: includes a later folder: morvel/high/command.h (morvel/high/",
        "src/util/text_test.cpp:1: includes a later folder: testing/kit.h (testing/, listed after util/",
        "src/cutlist/parts.cpp:2: includes a later folder: morvel/pure/plans/plan.h (morvel/pure/plans/, listed after"
        " cutlist/",
        "src/morvel/stray.cpp: in no folder of src/layers.txt",
        "src/morvel/high/more/deep.cpp: in no folder of src/layers.txt",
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
    # The table's own form: each case is refused with its line.
    for extra, want_line in [
        ("folder morvel/low/service  pure\n",
         "src/layers.txt:14: a folder line names one folder (ending in /) and its layer: morvel/low/service pure"),
        ("folder morvel/low/  pure\n", "src/layers.txt:14: folder morvel/low/ is listed twice (first on line 12)"),
        ("folder morvel/empty/  addin\n", "src/layers.txt:14: folder morvel/empty/ holds no source file"),
        ("folder morvel/top/  shop\n", "src/layers.txt:14: folder morvel/top/ is on no layer of the table: shop"),
        ("path morvel/  addin\n", "src/layers.txt:14: unknown line: path"),
        # A pure folder inside a host-bound one: its place hides its layer.
        ("folder morvel/high/rules/  pure\n",
         "src/layers.txt:14: pure folder morvel/high/rules/ lies inside the host-bound folder morvel/high/"),
    ]:
        status, out = run(CLEAN, TABLE + extra)
        if status == 0 or want_line not in out:
            failures.append("the table line %r passes (exit %d):\n%s" % (extra, status, out))
    for f in failures:
        print(f)
    print("check_layers_test: %s" % ("failed" if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
