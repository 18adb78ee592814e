"""Checks what `morvel-host toolpaths` wrote, with Python's own json reader:

  check_toolpaths.py CAM_JSON PRINTED_OUTPUT

- one setup per sheet of the nest;
- every drilling plunge on a 5 mm hole's centre (as the part's faces give
  it), down to that hole's bottom, each upward hole drilled once;
- every cutting move of a cutout 0.3 cm (within 0.001) from its nearest part
  outline and outside every part;
- four tabs on every part's loop, and the lower passes rising over them
  where a tab can still stand (not where its middle lies on a cut at or
  below the pass made already): to the tab's top, or lower where another
  cut took the tab's material;
- every operation starting and ending at the clearance height, rapids
  sideways only at the retract height, and a rapid down no lower than 2 mm
  above the stock top or above the lowest floor the setup's operations have
  already cut there: one feed passed within 5e-4 cm (the generator's own
  tolerance), or the feeds cut that low hold the tool's whole disc between
  them but for RIM_HAIR at its rim (two cuts meeting beside it, whose
  outlines cross a few micrometres inside the rim);
- the printed machining time equal to the lengths over the feeds, with the
  rapids, the links between operations and the tool changes.
"""
import json
import math
import re
import sys

sys.dont_write_bytecode = True  # no cache beside the sources
from planar import arc_region, disc_covered, inside, line_region, seg_distance  # noqa: E402

# cm: how far inside its rim a rapid's tool may graze board where two cuts
# meet (the generator looks for the floor this far in).
RIM_HAIR = 8e-4


def fail(msg):
    print("check_toolpaths: " + msg)
    sys.exit(1)


def wcs_of(setup):
    o = setup["wcs"]["origin"]
    axes = [setup["wcs"][k] for k in ("x", "y", "z")]

    def to_wcs(p):
        d = [p[i] - o[i] for i in range(3)]
        return [sum(a[i] * d[i] for i in range(3)) for a in axes]

    return to_wcs


def sweep(frm, m):
    a0 = math.atan2(frm[1] - m["center"][1], frm[0] - m["center"][0])
    a1 = math.atan2(m["end"][1] - m["center"][1], m["end"][0] - m["center"][0])
    d = (a1 - a0) if m["kind"] == "arc_ccw" else (a0 - a1)
    return d % (2 * math.pi)


def length(frm, m):
    dz = m["end"][2] - frm[2]
    if m["kind"] in ("rapid", "line"):
        return math.dist(frm, m["end"])
    r = math.hypot(frm[0] - m["center"][0], frm[1] - m["center"][1])
    return math.hypot(r * sweep(frm, m), dz)


def way_distance(p, a, b):
    """How far p lies from a fed segment a-b, or from an arc (a: its start
    and move, b: None)."""
    if b is not None:
        return seg_distance(p, a, b)
    frm, m = a
    c = m["center"]
    r = math.hypot(frm[0] - c[0], frm[1] - c[1])
    to_p = (math.atan2(p[1] - c[1], p[0] - c[0]) - math.atan2(frm[1] - c[1], frm[0] - c[0]))
    if m["kind"] != "arc_ccw":
        to_p = -to_p
    if to_p % (2 * math.pi) <= sweep(frm, m):
        return abs(math.hypot(p[0] - c[0], p[1] - c[1]) - r)
    return min(math.dist(p, frm[:2]), math.dist(p, m["end"][:2]))


def floor_at(p, a, b, z):
    """The height a fed way a-b left at p beside it: z, or on a sloped line
    (z a pair of its ends' heights) where its tool's centre passed nearest."""
    if not isinstance(z, tuple):
        return z
    d = [b[0] - a[0], b[1] - a[1]]
    t = ((p[0] - a[0]) * d[0] + (p[1] - a[1]) * d[1]) / (d[0] * d[0] + d[1] * d[1])
    t = min(1.0, max(0.0, t))
    return z[0] + (z[1] - z[0]) * t


def held_whole(p, rho, fed, floor):
    """Whether the feeds' tools, where they stood at or below `floor`, swept
    the disc of radius rho about p whole between them (a sloped line: along
    the stretch of it that low)."""
    regions = []
    for a, b, z, r in fed:
        if isinstance(z, tuple):
            lo, hi = (a, b) if z[0] <= z[1] else (b, a)
            zl, zh = min(z), max(z)
            if zl > floor + 1e-9:
                continue
            if zh > floor + 1e-9:
                t = (floor + 1e-9 - zl) / (zh - zl)
                hi = (lo[0] + (hi[0] - lo[0]) * t, lo[1] + (hi[1] - lo[1]) * t)
            regions.append(line_region(lo, hi, r))
            continue
        if z > floor + 1e-9:
            continue
        if b is not None:
            regions.append(line_region(a, b, r))
            continue
        frm, m = a
        c = m["center"]
        regions.append(arc_region(lambda q, a=a: way_distance(q, a, None), c, math.dist(frm[:2], c),
                                  (frm[:2], m["end"][:2]), r))
    return disc_covered(p, rho, regions)


def steps(tp):
    at = tp["start"]
    for m in tp["moves"]:
        yield at, m
        at = m["end"]


def main():
    with open(sys.argv[1]) as f:
        # A file holding NaN or Infinity is no JSON: refuse it.
        cam = json.load(f, parse_constant=lambda c: fail("cam.json holds " + c))
    with open(sys.argv[2]) as f:
        printed = [float(x) for x in re.findall(r"^  machining time: (\S+) s", f.read(), re.M)]
    setups = cam["setups"]
    if len(setups) != cam["sheets"] or not setups:
        fail("%d setups for %d sheets" % (len(setups), cam["sheets"]))
    if len(printed) != len(setups):
        fail("%d machining times printed for %d setups" % (len(printed), len(setups)))
    rapid_speed, change_s = cam["rapid_cm_per_s"], cam["tool_change_s"]
    drilled = 0
    for s, shown in zip(setups, printed):
        name = s["name"]
        to_wcs = wcs_of(s)
        outlines, holes = [], []
        for part in s["parts"]:
            pts = [to_wcs([x, y, 0])[:2] for x, y in part["outline"]]
            outlines.append([(pts[i], pts[i + 1]) for i in range(0, len(pts), 2)])
            for h in part["holes"]:
                at = to_wcs([h["at"][0], h["at"][1], h["bottom"]])
                holes.append({"at": at[:2], "bottom": at[2], "up": h["opens_up"], "hits": 0})
        seconds, prev = 0.0, None
        fed = []  # the feeds of the setup's operations so far
        for op in s["operations"]:
            tp = op["toolpath"]
            if tp is None:
                fail("%s: %s has no toolpath (%s)" % (name, op["name"], op.get("reason")))
            retract = tp["retract"]
            feeds = {"cutting": tp["feed_cutting"], "plunge": tp["feed_plunge"]}
            if abs(tp["start"][2] - tp["clearance"]) > 1e-9 or abs(tp["moves"][-1]["end"][2] - tp["clearance"]) > 1e-9:
                fail("%s: %s does not start and end at the clearance height" % (name, op["name"]))
            feed_height = min(retract, s["stock"]["max"][2] + 0.2)
            for frm, m in steps(tp):
                l = length(frm, m)
                if m["feed"] == "rapid":
                    end = m["end"]
                    if math.dist(frm[:2], end[:2]) > 1e-9:
                        if min(frm[2], end[2]) < retract - 1e-9:
                            fail("%s: a rapid sideways below the retract height in %s" % (name, op["name"]))
                    elif end[2] < frm[2] and end[2] < feed_height - 1e-9:
                        floors = [floor_at(end[:2], a, b, z) for a, b, z, _ in fed if way_distance(end[:2], a, b) < 5e-4]
                        if (not floors or min(floors) + 0.2 > end[2] + 1e-9) and not held_whole(
                                end[:2], op["tool"]["diameter"] / 2 - RIM_HAIR, fed, end[2] - 0.2):
                            fail("%s: a rapid down to %g over no floor cut there in %s" % (name, end[2], op["name"]))
                    seconds += l / rapid_speed
                else:
                    r = op["tool"]["diameter"] / 2
                    if m["kind"] not in ("rapid", "line"):
                        fed.append(((frm, m), None, max(frm[2], m["end"][2]), r))
                    elif math.dist(frm[:2], m["end"][:2]) < 1e-12:
                        fed.append((m["end"][:2], m["end"][:2], min(frm[2], m["end"][2]), r))
                    else:
                        # A sloped line leaves nothing above where its
                        # tool's centre passed at a point.
                        fed.append((frm[:2], m["end"][:2], (frm[2], m["end"][2]), r))
                if m["feed"] != "rapid":
                    seconds += l / feeds[m["feed"]] * 60.0
            if prev is not None:
                a, b = prev["toolpath"]["moves"][-1]["end"], tp["start"]
                seconds += math.dist(a, b) / rapid_speed
                if prev["tool"]["number"] != op["tool"]["number"]:
                    seconds += change_s
            prev = op
            if op["strategy"] == "drill":
                for frm, m in steps(tp):
                    if m["feed"] != "plunge" or m["end"][2] >= frm[2]:
                        continue
                    hit = [h for h in holes if math.dist(h["at"], m["end"][:2]) < 1e-6]
                    if len(hit) != 1:
                        fail("%s: a plunge at %s on no 5 mm hole" % (name, m["end"]))
                    if abs(hit[0]["bottom"] - m["end"][2]) > 1e-6:
                        fail("%s: a plunge to %g, its hole's bottom is %g" % (name, m["end"][2], hit[0]["bottom"]))
                    hit[0]["hits"] += 1
                    drilled += 1
            else:
                chains = tp["chains"]
                if len(chains) != len(s["parts"]):
                    fail("%s: %d cut loops for %d parts" % (name, len(chains), len(s["parts"])))
                for c in chains:
                    if len(c["tabs"]) != 4:
                        fail("%s: a part with %d tabs" % (name, len(c["tabs"])))
                tops = {round(t["top"], 9) for c in chains for t in c["tabs"]}
                peaks = 0
                cuts = [(frm, m) for frm, m in steps(tp) if m["feed"] == "cutting"]
                for frm, m in cuts:
                    p = m["end"][:2]
                    d = min(seg_distance(p, a, b) for o in outlines for a, b in o)
                    if abs(d - 0.3) > 1e-3:
                        fail("%s: a cutting move %.6f cm from the nearest part" % (name, d))
                    if any(inside(p, o) for o in outlines):
                        fail("%s: a cutting move inside a part at %s" % (name, p))
                # A peak: a rise and a fall of the cutting moves (a flat top
                # once), at the tab's top, or lower where another cut took the
                # tab's material (the pass rises only to 2 mm over it).
                i = 1
                while i < len(cuts) - 1:
                    z = cuts[i][1]["end"][2]
                    j = i
                    while j + 1 < len(cuts) - 1 and abs(cuts[j + 1][1]["end"][2] - z) <= 1e-9 and cuts[j + 1][0] == cuts[j][1]["end"]:
                        j += 1
                    if z <= max(tops) + 1e-9 and cuts[i][0][2] < z - 1e-9 and cuts[j + 1][1]["end"][2] < z - 1e-9:
                        peaks += 1
                    i = j + 1
                # The passes' heights: where a level cut is entered (from a
                # plunge or a rapid), not the steps of a lowered tab.
                moves = list(steps(tp))
                levels = {round(m["end"][2], 9) for k, (frm, m) in enumerate(moves)
                          if k > 0 and m["feed"] == "cutting" and moves[k - 1][1]["feed"] != "cutting" and
                          abs(frm[2] - m["end"][2]) < 1e-9 and all(abs(m["end"][2] - t) > 1e-9 for t in tops)}
                lifted = [zl for zl in levels if zl < min(tops) - 1e-9]
                standing = sum(1 for c in chains for t in c["tabs"] for zl in lifted
                               if not any(max(z if isinstance(z, tuple) else (z,)) <= zl + 1e-9 and way_distance(t["at"], a, b) < 5e-4
                                          for a, b, z, _ in fed))
                if not standing <= peaks <= 4 * len(chains) * len(lifted):
                    fail("%s: %d tab peaks for %d parts and %d lifted passes, %d tabs standing" %
                         (name, peaks, len(chains), len(lifted), standing))
        for h in holes:
            if h["up"] and h["hits"] != 1:
                fail("%s: a 5 mm hole at %s drilled %d times" % (name, h["at"], h["hits"]))
        if abs(seconds - shown) > 1e-6 * max(1.0, shown):
            fail("%s: printed %r s, the moves take %r s" % (name, shown, seconds))
        if abs(seconds - s["printed_seconds"]) > 1e-6 * max(1.0, seconds):
            fail("%s: cam.json says %r s, the moves take %r s" % (name, s["printed_seconds"], seconds))
    if drilled == 0:
        fail("no hole was drilled")
    print("check_toolpaths: %d setups, %d holes drilled: all good" % (len(setups), drilled))


if __name__ == "__main__":
    main()
