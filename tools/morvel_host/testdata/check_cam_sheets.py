"""Checks `morvel-host cam-sheets OUTDIR` from the outside.

Usage: check_cam_sheets.py OUTDIR STDOUT_FILE

Every sheet the run printed has its DXF file, read strictly by ezdxf: the
end marker, one closed OUTLINE polyline per printed part whose box is the
part's printed place and size (mm): four corners, or the corners of the loop
a part that is no rectangle is cut along, every side along x or y; one part
name on LABEL per part, every drill point inside a part's outline. The settings folder's nest_params.json is
read by Python's json with NaN and Infinity refused, holds the 6 mm cut gap
of the run, and is written back byte for byte.
"""
import collections
import json
import re
import sys

import ezdxf

SHEET = re.compile(r'^sheet (\d+)/(\d+) "(.*)" of "(.*)": .* (\d+) part\(s\)$')
PART = re.compile(r'^  part "(.*)": x=(\S+) y=(\S+) w=(\S+) h=(\S+) turns=(\d) records=(\d+)')
DXF = re.compile(r"^  dxf: (\S+\.dxf)")


def fail(why):
    print("check_cam_sheets: " + why)
    sys.exit(1)


def refuse(word):
    raise ValueError("not a JSON number: " + word)


def inside(ring, x, y):
    """Even-odd: whether (x, y) lies inside the closed ring."""
    hit = False
    for (ax, ay), (bx, by) in zip(ring, ring[-1:] + ring[:-1]):
        if (ay > y) != (by > y) and x < bx + (y - by) * (ax - bx) / (ay - by):
            hit = not hit
    return hit


def main(outdir, stdout_file):
    sheets = []
    for line in open(stdout_file, encoding="utf-8").read().splitlines():
        m = SHEET.match(line)
        if m:
            sheets.append({"board": m.group(3), "count": int(m.group(5)), "parts": [], "dxf": None})
            continue
        m = PART.match(line)
        if m and sheets:
            sheets[-1]["parts"].append((m.group(1), *(float(m.group(k)) for k in range(2, 6))))
            continue
        m = DXF.match(line)
        if m and sheets:
            sheets[-1]["dxf"] = m.group(1)
    if not sheets:
        fail("no sheet printed")

    n_parts = n_points = 0
    for s in sheets:
        if len(s["parts"]) != s["count"]:
            fail("%s: %d parts printed, %d announced" % (s["board"], len(s["parts"]), s["count"]))
        if not s["dxf"]:
            fail("%s: no DXF written" % s["board"])
        raw = open(s["dxf"], "rb").read()
        if not raw.endswith(b"\r\n0\r\nEOF\r\n"):
            fail("%s: no end marker" % s["dxf"])
        doc = ezdxf.readfile(s["dxf"], errors="strict")
        msp = doc.modelspace()
        outlines, rings = [], []
        for p in msp.query("POLYLINE"):
            if p.dxf.layer != "OUTLINE":
                continue
            pts = [(v.dxf.location.x, v.dxf.location.y) for v in p.vertices]
            if len(pts) < 4 or not p.is_closed:
                fail("%s: an outline of %d vertices, closed %s" % (s["dxf"], len(pts), p.is_closed))
            for (ax, ay), (bx, by) in zip(pts, pts[1:] + pts[:1]):
                if abs(ax - bx) > 0.01 and abs(ay - by) > 0.01:
                    fail("%s: an outline side from (%s, %s) to (%s, %s) runs askew" % (s["dxf"], ax, ay, bx, by))
            xs = [x for x, _ in pts]
            ys = [y for _, y in pts]
            outlines.append((min(xs), min(ys), max(xs) - min(xs), max(ys) - min(ys)))
            rings.append(pts)
        if len(outlines) != len(s["parts"]):
            fail("%s: %d outlines for %d parts" % (s["dxf"], len(outlines), len(s["parts"])))
        left = list(outlines)
        for name, x, y, w, h in s["parts"]:
            match = [o for o in left if all(abs(a - b) <= 0.051 for a, b in zip(o, (x, y, w, h)))]
            if not match:
                fail("%s: no outline at %s %s %s %s for %s" % (s["dxf"], x, y, w, h, name))
            left.remove(match[0])
        labels = collections.Counter(t.dxf.text for t in msp.query("TEXT")
                                     if t.dxf.layer == "LABEL" and not t.dxf.text.startswith("edge:"))
        want = collections.Counter(name.encode("ascii", "replace").decode() or "Part" for name, *_ in s["parts"])
        if labels != want:
            fail("%s: labels %s, parts %s" % (s["dxf"], dict(labels), dict(want)))
        for pt in msp.query("POINT"):
            px, py = pt.dxf.location.x, pt.dxf.location.y
            if not any(inside(ring, px, py) for ring in rings):
                fail("%s: drill point (%s, %s) on %s lies in no part" % (s["dxf"], px, py, pt.dxf.layer))
            n_points += 1
        n_parts += len(s["parts"])

    path = outdir + "/settings/nest_params.json"
    text = open(path, encoding="utf-8").read()
    value = json.loads(text, parse_constant=refuse)
    if value.get("cut_gap_cm") != 0.6:
        fail("%s: cut gap %r, not the run's 0.6 cm" % (path, value.get("cut_gap_cm")))
    if json.dumps(value) != text:
        fail("%s: written back as %s" % (path, json.dumps(value)))
    print("check_cam_sheets: %d sheets, %d parts, %d drill points: all good" % (len(sheets), n_parts, n_points))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
