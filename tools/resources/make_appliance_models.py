#!/usr/bin/env python3
"""Writes the shipped appliance model set resources/appliances/morvel_basic:
small box models (OBJ) and their manifest; the STEP model (microwave.step) is
written by make_appliance_step (tools/resources). The box models are OBJ
because an OBJ model is stretched to the box of the slot it fills, whatever
the slot's size; an STL, 3MF or STEP model is imported at its own size (cm), so
a box-shaped one would fill only the slot it was drawn for. Nothing is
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

def main():
    os.makedirs(ROOT, exist_ok=True)
    files = {"dishwasher.obj": obj(6, 5.7, 8.2), "oven.obj": obj(6, 5.5, 6), "fridge.obj": obj(6, 6, 20)}
    for name, text in files.items():
        with open(os.path.join(ROOT, name), "w", newline="\n") as f:
            f.write(text)
    manifest = {"license": "CC0-1.0 (made by tools/resources/make_appliance_models.py)",
                "models": [{"kind": "dishwasher", "file": "dishwasher.obj"},
                           {"kind": "oven", "file": "oven.obj"},
                           {"kind": "fridge", "file": "fridge.obj"},
                           {"kind": "microwave", "file": "microwave.step"}]}
    with open(os.path.join(ROOT, "manifest.json"), "w", newline="\n") as f:
        json.dump(manifest, f, indent=2)
        f.write("\n")

if __name__ == "__main__":
    main()
