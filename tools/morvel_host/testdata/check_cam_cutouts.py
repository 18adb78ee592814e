"""Checks what `morvel-host cam-cutouts` wrote, with Python's own json reader:

  check_cam_cutouts.py CAM_JSON

- one setup per nested sheet, each named once;
- each part's bottom loop selected in exactly one perimeter cutout ("Cutout",
  "Cutout (even tabs)" or "Cutout (vacuum-held)"), and nothing else in them
  but edges of the sheet's parts, except the parts a centreline pass cuts in
  part ("shared"), whose loops none of them takes: a sheet with such parts
  has its shared-edge cutout and its centreline pass;
- every planned tab point on its own part's outline, and the guide sketch's
  points exactly the planned tabs of the sheet and the tabs on its passes,
  lying at the parts' bottom;
- the planned cutout taking every guide point as a tab position, with no
  count-based tabs on top;
- every tab-removal chain pass a line of at most 3 cm, drawn at the cutter's
  centre: its middle 0.3 cm from the nearest part outline and outside every
  part, with compensation off;
- every operation with a toolpath, cut with the 6 mm end mill.
"""
import collections
import json
import math
import re
import sys

sys.dont_write_bytecode = True  # no cache beside the sources
from planar import inside, seg_distance  # noqa: E402

EDGE = re.compile(r"^chain \[edge of '(.*)'\]$")
LINE = re.compile(r"^chain \[sketch line \((\S+), (\S+)\) - \((\S+), (\S+)\)\]$")


def fail(msg):
    print("check_cam_cutouts: " + msg)
    sys.exit(1)


def params(op):
    return {p["name"]: p["expression"] for p in op["parameters"]}


def main():
    doc = json.load(open(sys.argv[1], encoding="utf-8"))
    setups = doc["setups"]
    if len(setups) != doc["sheets"] or len(setups) == 0:
        fail("%d setups for %d sheets" % (len(setups), doc["sheets"]))
    names = [s["name"] for s in setups]
    if len(set(names)) != len(names):
        fail("a sheet has two setups")
    tabs_total = passes_total = 0
    for s in setups:
        where = s["name"]
        parts = s["parts"]
        if not parts:
            fail(where + ": no parts")
        want = collections.Counter(p["name"] for p in parts if not p["shared"])
        kinds = {op["name"].split(" - ", 1)[0] for op in s["operations"]}
        if any(p["shared"] for p in parts) and not {"Cutout (shared edges)", "Common line"} <= kinds:
            fail("%s: shared parts but no shared-edge cutout and centreline pass (%s)" % (where, sorted(kinds)))
        got = collections.Counter()
        planned = [t for p in parts for t in p["tabs"]]
        for op in s["operations"]:
            tool = op["tool"]
            if op["toolpath"] is None:
                fail("%s: %s has no toolpath (%s)" % (where, op["name"], op.get("reason")))
            if tool is None or abs(tool["diameter"] - 0.6) > 1e-9:
                fail("%s: %s is not cut with the 6 mm end mill" % (where, op["name"]))
            kind = op["name"].split(" - ", 1)[0]
            prm = params(op)
            if kind in ("Cutout", "Cutout (even tabs)", "Cutout (vacuum-held)"):
                for sel in op["selections"]:
                    m = EDGE.match(sel)
                    if not m or m.group(1) not in want:
                        fail("%s: %s selects %r" % (where, op["name"], sel))
                    got[m.group(1)] += 1
                if kind == "Cutout":
                    if prm["tabPositions"] != "%d selected" % len(planned) or prm["tabsPerContour"] != "0":
                        fail("%s: the planned cutout holds %s tab positions, %s per contour"
                             % (where, prm["tabPositions"], prm["tabsPerContour"]))
            elif kind == "Tab removal" and prm["compensationType"] == "'off'":
                outlines = [p["outline"] for p in parts]
                for sel in op["selections"]:
                    m = LINE.match(sel)
                    if not m:
                        fail("%s: a removal pass selects %r" % (where, sel))
                    x0, y0, x1, y1 = (float(v) for v in m.groups())
                    if math.hypot(x1 - x0, y1 - y0) > 3.0 + 1e-6:
                        fail("%s: a removal pass %r is longer than 3 cm" % (where, sel))
                    mid = ((x0 + x1) / 2, (y0 + y1) / 2)
                    d = min(seg_distance(mid, a, b) for o in outlines for a, b in o)
                    if abs(d - 0.3) > 1e-5:
                        fail("%s: a removal pass %r runs %.6f cm from its part" % (where, sel, d))
                    if any(inside(mid, o) for o in outlines):
                        fail("%s: a removal pass %r runs inside a part" % (where, sel))
                    passes_total += 1
        if got != want:
            missing = want - got
            extra = got - want
            fail("%s: loops not cut once: missing %s, twice %s" % (where, dict(missing), dict(extra)))
        for p in parts:
            for t in p["tabs"]:
                if min(seg_distance(t, a, b) for a, b in p["outline"]) > 1e-6:
                    fail("%s: tab %r is off the outline of %s" % (where, t, p["name"]))
        guide = s["guide"]
        if planned:
            if guide is None:
                fail(where + ": tabs planned but no guide sketch")
            pts = guide["points"]
            if sorted((round(x, 6), round(y, 6)) for x, y, z in pts) != sorted(
                    (round(x, 6), round(y, 6)) for x, y in planned + s["pass_tabs"]):
                fail(where + ": the guide sketch's points are not the planned tabs")
            bottoms = {round(z, 6) for x, y, z in pts}
            if len(bottoms) != 1:
                fail(where + ": the guide points lie at several heights %s" % sorted(bottoms))
        tabs_total += len(planned)
    print("check_cam_cutouts: %d setups, %d planned tabs, %d removal passes: all good"
          % (len(setups), tabs_total, passes_total))


main()
