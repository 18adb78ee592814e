#!/usr/bin/env python3
"""The stage-table check on a small project of its own: a table naming only
what exists, and stages taking what their rows say, passes; a missing folder,
a missing module, a function no named module declares, a name that is only
called there, a call whose arguments the function does not take (too few, a
name that is neither a parameter's nor its type's, one that only a comment
declares) and an input type that no stage function of its row takes each
give their line (and only those), while a qualified type found in its own
module, arguments by parameter name or by type and a defaulted parameter left
out pass. The tables are found in the pages under docs/ and src/ (a folder's
README.md, an area page), each line named by its page, and a project whose
pages hold no stage table fails.

    python3 tools/ci/check_stage_tables_test.py
"""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_stage_tables.py")

FILES = {
    "src/a/plans/plan.h": "#pragma once\nnamespace plan {\nstruct Settings {};\nstruct Plan {};\n"
                          "Plan make_plan(const Settings& settings);\n}\n",
    "src/a/stages.h": "#pragma once\nnamespace stages {\nstruct Choices {};\nstruct Standard {};\nstruct Run {};\n"
                      "// int make_cuts(Run& r, Choices& c); is no declaration\n"
                      "int make_cuts(const Run& run, const Choices& choices,\n              int passes = 1);\n"
                      "void cut_all(Run& run);\nconst char* s = \"void make_cuts(Standard standard)\";\n}\n",
    "src/a/read.cpp": "void read_all() {}\n",
    "src/a/build.h": "#pragma once\nclass Run {\npublic:\n    void run();\n};\n"
                     "void build_rooms(int n);\n",
    "src/a/build.cpp": "void caller() { helper(); }\n",
}

GOOD = """| stage | folder and files | layer | in | out |
|---|---|---|---|---|
| read | `src/a/`: `read` (`read_all`) | host-bound | the drawing | `plan::Settings` |
| plan | `src/a/plans/`: `plan` | pure | `make_plan(settings)` | `Plan` |
| build | `src/a/build` over `src/a/` | host-bound | the plan | `build_rooms`, `Run` |
| cut | `src/a/`: `stages` (`cut_all`) | pure | `make_cuts(run, Choices)`, `make_cuts(run, choices, passes)`, `stages::Choices` | - |
"""

BAD = """| stage | folder and files | layer | in | out |
|---|---|---|---|---|
| read | `src/gone/`: `read` | host-bound | - | - |
| plan | `src/a/plans/`: `plan`, `sizing` | pure | - | `Plan` |
| build | `src/a/`: `build` | host-bound | `helper` | `build_everything` |
| cut | `src/a/`: `stages` (`cut_all`) | pure | `make_cuts(run)`, `make_cuts(run, options)`, `make_cuts(r, c)`, `stages::Standard` | - |
| read | `src/a/`: `stages` | pure | `stages::Choices` | - |
"""


def run(docs):
    """The check on the small project with the pages of docs ({path: table})
    and a map page that holds no table."""
    with tempfile.TemporaryDirectory() as root:
        pages = {"docs/architecture.md": "| layer | folders |\n|---|---|\n| pure | `src/a/` |\n"}
        pages.update({rel: "# A page\n\n" + doc + "\nAfter the table, `anything` is prose.\n" for rel, doc in docs.items()})
        for rel, text in list(FILES.items()) + list(pages.items()):
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write(text)
        p = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True)
        return p.returncode, p.stdout.splitlines()


def main():
    failures = []
    rc, out = run({"src/a/README.md": GOOD})
    if rc != 0 or out != ["check_stage_tables: 4 stage rows in 1 page, every name found"]:
        failures.append(f"the clean table: exit {rc}, {out}")
    rc, out = run({})
    if rc != 1 or out != ["no stage table found in the pages under docs/ and src/"]:
        failures.append(f"no table anywhere: exit {rc}, {out}")
    rc, out = run({"docs/stages.md": GOOD, "src/a/plans/README.md": BAD})
    want = [
        "src/a/plans/README.md:5: no folder src/gone/",
        "src/a/plans/README.md:5: `read` is declared in none of the row's files (it names none)",
        "src/a/plans/README.md:6: `sizing` is declared in none of src/a/plans/plan.h",
        "src/a/plans/README.md:7: `helper` is declared in none of src/a/build.cpp, src/a/build.h",
        "src/a/plans/README.md:7: `build_everything` is declared in none of src/a/build.cpp, src/a/build.h",
    ] + [
        "src/a/plans/README.md:8: `%s`: make_cuts takes (const Run& run, const Choices& choices, int passes)" % call
        for call in ("make_cuts(run)", "make_cuts(run, options)", "make_cuts(r, c)")
    ] + [
        "src/a/plans/README.md:8: `stages::Standard` is an input no stage function of the row takes",
        "src/a/plans/README.md:9: `stages::Choices` is an input no stage function of the row takes",
    ]
    if rc != 1 or out != want:
        failures.append(f"the faulty table: exit {rc}, got\n  " + "\n  ".join(out))
    for f in failures:
        print(f)
    if failures:
        return 1
    print("check_stage_tables_test: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
