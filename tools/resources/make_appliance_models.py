#!/usr/bin/env python3
"""Writes the shipped appliance model set resources/appliances/morvel_basic:
small box models (OBJ and ASCII STL) and their manifest; the STEP model
(microwave.step) is written by make_appliance_step (tools/resources). Nothing is
downloaded; run it again to rebuild the set."""
import json
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "appliances", "morvel_basic")

# A box from (0, 0, 0) to (w, d, h), Z up, front toward -Y.
def corners(w, d, h):
    return [(x, y, z) for z in (0, h) for y in (0, d) for x in (0, w)]

QUADS = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (1, 3, 7, 5), (3, 2, 6, 7), (2, 0, 4, 6)]

def obj(w, d, h):
    lines = ["# morvel_basic box model"] + ["v %g %g %g" % c for c in corners(w, d, h)]
    lines += ["f %d %d %d %d" % tuple(i + 1 for i in q) for q in QUADS]
    return "\n".join(lines) + "\n"

def stl(name, w, d, h):
    c = corners(w, d, h)
    out = ["solid " + name]
    for q in QUADS:
        for tri in ((q[0], q[1], q[2]), (q[0], q[2], q[3])):
            out.append("  facet normal 0 0 0\n    outer loop")
            out += ["      vertex %g %g %g" % c[i] for i in tri]
            out.append("    endloop\n  endfacet")
    out.append("endsolid " + name)
    return "\n".join(out) + "\n"

def main():
    os.makedirs(ROOT, exist_ok=True)
    files = {"dishwasher.obj": obj(6, 5.7, 8.2), "oven.obj": obj(6, 5.5, 6), "fridge.stl": stl("fridge", 6, 6, 20)}
    for name, text in files.items():
        with open(os.path.join(ROOT, name), "w", newline="\n") as f:
            f.write(text)
    manifest = {"license": "CC0-1.0 (made by tools/resources/make_appliance_models.py)",
                "models": [{"kind": "dishwasher", "file": "dishwasher.obj"},
                           {"kind": "oven", "file": "oven.obj"},
                           {"kind": "fridge", "file": "fridge.stl"},
                           {"kind": "microwave", "file": "microwave.step"}]}
    with open(os.path.join(ROOT, "manifest.json"), "w", newline="\n") as f:
        json.dump(manifest, f, indent=2)
        f.write("\n")

if __name__ == "__main__":
    main()
