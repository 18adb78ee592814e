"""Checks the sheet DXF files of a Prepare CAM run from the outside.

Usage: check_prepare_dxf.py EXPECT.json

EXPECT.json holds what the design says the files must show:
  {"folders": {FOLDER: [file names]},
   "sheets": [{"file": PATH, "width": MM, "height": MM,
               "parts": [{"label": TEXT, "x": MM, "y": MM, "w": MM, "h": MM}],
               "drills": {LAYER: COUNT} or null}]}

"parts" may instead be a count: the file then has that many outlines and
labels, wherever they lie; without "width" and "height" the outlines are
not checked against the sheet.

Every folder holds exactly its files (a second run replaces, it adds
nothing). Every file is ASCII only, ends with its end marker, says AC1009
in its header and is read strictly by ezdxf; it has one closed OUTLINE
polyline per part (four corners, or more for a part that is no rectangle)
whose box is the part's place and size (mm, 0.05 slack),
inside the sheet; one LABEL text per part label; every point on a
DRILL_<mm>MM layer (DRILL_2.5MM for a 2.5 mm bit) lies inside a part's outline, and the points per layer
are as many as expected (when the counts are given).
"""
import collections
import json
import os
import re
import sys

import ezdxf

DRILL = re.compile(r"^DRILL_\d+(\.\d)?MM$")
SLACK = 0.051


def fail(why):
    print("check_prepare_dxf: " + why)
    sys.exit(1)


def main(expect_file):
    expect = json.load(open(expect_file, encoding="utf-8"))
    for folder, names in expect["folders"].items():
        got = sorted(os.listdir(folder))
        if got != sorted(names):
            fail("%s holds %s, not %s" % (folder, got, sorted(names)))

    n_parts = n_points = 0
    for s in expect["sheets"]:
        path = s["file"]
        raw = open(path, "rb").read()
        try:
            raw.decode("ascii")
        except UnicodeDecodeError:
            fail("%s: a byte outside ASCII" % path)
        if not raw.endswith(b"\r\n0\r\nEOF\r\n"):
            fail("%s: no end marker" % path)
        doc = ezdxf.readfile(path, errors="strict")
        if doc.dxfversion != "AC1009" or doc.header.get("$ACADVER") != "AC1009":
            fail("%s: version %s, header %s" % (path, doc.dxfversion, doc.header.get("$ACADVER")))
        msp = doc.modelspace()
        outlines = []
        for p in msp.query("POLYLINE"):
            if p.dxf.layer != "OUTLINE":
                continue
            pts = [(v.dxf.location.x, v.dxf.location.y) for v in p.vertices]
            # Four corners, or the loop a part that is no rectangle is cut along.
            if len(pts) < 4 or not p.is_closed:
                fail("%s: an outline of %d vertices, closed %s" % (path, len(pts), p.is_closed))
            xs = [x for x, _ in pts]
            ys = [y for _, y in pts]
            box = (min(xs), min(ys), max(xs) - min(xs), max(ys) - min(ys))
            if "width" in s and (box[0] < -SLACK or box[1] < -SLACK or box[0] + box[2] > s["width"] + SLACK
                                 or box[1] + box[3] > s["height"] + SLACK):
                fail("%s: an outline %s outside the %s x %s sheet" % (path, box, s["width"], s["height"]))
            outlines.append(box)
        parts = s["parts"] if isinstance(s["parts"], list) else None
        n_want = len(parts) if parts is not None else s["parts"]
        if len(outlines) != n_want:
            fail("%s: %d outlines for %d parts" % (path, len(outlines), n_want))
        left = list(outlines)
        for part in parts or []:
            want = (part["x"], part["y"], part["w"], part["h"])
            match = [o for o in left if all(abs(a - b) <= SLACK for a, b in zip(o, want))]
            if not match:
                fail("%s: no outline %s for %s (outlines %s)" % (path, want, part["label"], left))
            left.remove(match[0])
        labels = collections.Counter(t.dxf.text for t in msp.query("TEXT")
                                     if t.dxf.layer == "LABEL" and not t.dxf.text.startswith("edge:"))
        if parts is None:
            if sum(labels.values()) != n_want:
                fail("%s: %d labels for %d parts" % (path, sum(labels.values()), n_want))
        else:
            want = collections.Counter(p["label"].encode("ascii", "replace").decode() for p in parts)
            if labels != want:
                fail("%s: labels %s, parts %s" % (path, dict(labels), dict(want)))
        drills = collections.Counter()
        for pt in msp.query("POINT"):
            if not DRILL.match(pt.dxf.layer):
                fail("%s: a point on %s" % (path, pt.dxf.layer))
            px, py = pt.dxf.location.x, pt.dxf.location.y
            if not any(x0 < px < x0 + w and y0 < py < y0 + h for x0, y0, w, h in outlines):
                fail("%s: drill point (%s, %s) on %s lies in no part" % (path, px, py, pt.dxf.layer))
            drills[pt.dxf.layer] += 1
        if s.get("drills") is not None and dict(drills) != s["drills"]:
            fail("%s: drill points %s, expected %s" % (path, dict(drills), s["drills"]))
        n_parts += n_want
        n_points += sum(drills.values())
    print("check_prepare_dxf: %d files, %d parts, %d drill points: all good" % (len(expect["sheets"]), n_parts,
                                                                              n_points))


if __name__ == "__main__":
    main(sys.argv[1])
