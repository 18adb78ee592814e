"""Reads a kitchen's shop documents back as the shop reads them.

Usage: check_shop_documents.py CUTDIR POSTDIR [--shaped]

CUTDIR is where the cut list was written (CSV, labels, nest map: by
`morvel-host cutlist`, or by the shop road of `morvel-host post-gcode` in
its home folder); POSTDIR where `morvel-host post-gcode` wrote its run on
that nest (the sheet DXF files and the G-code below its home folder).
--shaped: the kitchen holds L-shaped parts (an L corner cabinet's base, top
and shelves), and need not hold grooves.

Each document is read by a tool of its own: the labels by poppler's
pdftotext with word boxes, the nest map's drawing from its content stream
as qpdf writes it out plain (and its "#N" words by pdftotext with boxes), the
CSV by Python's csv, the DXF files by ezdxf, the drilling programs by
LinuxCNC's rs274 (drilling, grooves and cutouts). Then:
 - every nested part has one label and one place on the nest map with the
   same sheet, number, cabinet, name and size, and the CSV's sheet groups
   count the same parts per sheet;
 - every sheet of the map has one DXF whose part outlines are the map's,
   named by the sheet's name as the labels print it; an L-shaped part is
   the same six-corner outline on both, and its label says "L-shaped" with
   the arms of that L;
 - every L-shaped part is banded on its notch's two edges (those that face
   the room) and no other: one tick along each on the map, "notch" on its
   label, "notch" and those edges' length in the CSV's row;
 - every side panel is banded on one edge on the label and on the map, the
   hinge-plate holes the DXF places on it (the holes with no twin across
   either of the panel's middle lines) lie nearest that edge, and the G-code drills every hole of
   the panel where the DXF places it (the program's origin is read from the
   programs themselves: one shift maps a sheet's drilling onto its DXF);
 - every groove the programs cut (the cutting moves of their "Groove"
   sections) lies on a pocket the sheet's DXF draws on a DADO layer;
 - every cutting move of a "Cutout" section (but the openings') lies the cutter's radius off a
   DXF outline (up to its diagonal at a square corner), and the cutout comes
   round every corner of each six-corner (L-shaped) outline;
 - every cutting move of the openings' cutout ("Cutout [openings]": a sink's,
   a hob's) lies the cutter's radius inside a loop the DXF draws on CUTOUT,
   and it comes round every corner of every such loop;
 - the assembly sheet of each cabinet with L-shaped parts (and no other)
   draws its TOP view as the L its largest L part is cut along: its corners
   within 0.5 mm of that DXF outline's (up to how the part lies on its board);
 - RUN-ORDER.txt names that labels file and that nest map.
"""
import atexit
import collections
import csv
import glob
import io
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import ezdxf

TOL = 0.1  # mm
GROOVE_TOL = 0.5  # mm: a groove's cutter centre lies on its pocket, up to the program's rounding
OUTLINE_TOL = 0.5  # mm: the cutout's centre line off a DXF outline, less the cutter's radius


def fail(why):
    print("check_shop_documents: " + why)
    sys.exit(1)


def one(pattern, leave_out=None):
    found = [f for f in glob.glob(pattern) if not (leave_out and re.search(leave_out, os.path.basename(f)))]
    if len(found) != 1:
        fail("%d files match %s" % (len(found), pattern))
    return found[0]


def sheet_key(tag, full_tags):
    """A sheet tag as printed (the stock part maybe cut short with "…") to the
    one full tag it names."""
    m = re.match(r"^(.*?)(…?)(_Sheet\d+)$", tag)
    if not m:
        fail("not a sheet tag: %r" % tag)
    head, cut, sheet = m.groups()
    hits = [t for t in full_tags if t.endswith(sheet) and
            (t[:-len(sheet)].startswith(head) if cut else t[:-len(sheet)] == head)]
    if len(hits) != 1:
        fail("sheet tag %r names %d sheets of the CSV" % (tag, len(hits)))
    return hits[0]


def same_name(printed, full):
    return printed == full or (printed.endswith("…") and full.startswith(printed[:-1]))


# ---------------------------------------------------------------- the CSV

def read_csv(path):
    """Full sheet tag -> Counter of (name, "W x H") the sheet's group lists;
    and (name, "W x H") -> set of (Banded Edges, Band Length) of the parts table."""
    rows = list(csv.reader(open(path, encoding="utf-8-sig")))
    sheets, current = collections.OrderedDict(), None
    bands = collections.defaultdict(set)
    for row in rows[1:]:
        if len(row) != 9:
            break
        bands["%s %g x %g" % (row[0], float(row[3]), float(row[4]))].add((row[7], float(row[8])))
    for row in rows:
        if len(row) == 1 and re.match(r"^Panel \d+ - ", row[0]):
            current = row[0].split(" - ", 1)[1]
            sheets[current] = collections.Counter()
        elif not row or (len(row) == 1 and row[0].startswith("---")):
            current = None
        elif current and row[0] != "Component Name":
            name, _unit, w, h, _t, qty = row[:6]
            sheets[current]["%s %g x %g" % (name, float(w), float(h))] += int(qty)
    if not sheets:
        fail("%s: no sheet groups" % path)
    return sheets, bands


# ---------------------------------------------------------------- the labels

def pdf_words(path):
    xml = subprocess.run(["pdftotext", "-bbox", path, "-"], check=True, stdout=subprocess.PIPE).stdout
    pages = []
    for page in ET.fromstring(xml).iter("{http://www.w3.org/1999/xhtml}page"):
        words = [(float(w.get("xMin")), float(w.get("yMin")), float(w.get("xMax")), float(w.get("yMax")), w.text or "")
                 for w in page.iter("{http://www.w3.org/1999/xhtml}word")]
        pages.append((float(page.get("width")), float(page.get("height")), words))
    return pages


def lines_of(words):
    out = []
    for w in sorted(words, key=lambda w: (round(w[1], 1), w[0])):
        if out and abs(out[-1][0] - w[1]) < 1.0:
            out[-1][1].append(w[4])
        else:
            out.append((w[1], [w[4]]))
    return [" ".join(ws) for _, ws in out]


def read_labels(path, full_tags):
    """(full tag, N) -> {name, cabinet, size, bands} for every nested part's label."""
    labels = {}
    for width, _h, words in pdf_words(path):
        pitch = width / 3.0
        for i, w in enumerate(words):
            if not re.match(r"^_Sheet\d+$", w[4]) or i + 1 >= len(words) or not re.match(r"^#\d+$", words[i + 1][4]):
                continue
            col, top = int(w[0] // pitch), w[1]
            cell = [v for v in words if int(v[0] // pitch) == col and top - 60 <= v[1] <= top + 35]
            lines = lines_of(cell)
            at = lines.index("%s %s" % (w[4], words[i + 1][4]))
            band = [ln for ln in lines[at:] if ln.startswith("Band:")]
            size = re.match(r"^(\d+(?:\.\d+)?) x (\d+(?:\.\d+)?) x", lines[2])
            if not size:
                fail("label %s %s: no size line in %r" % (w[4], words[i + 1][4], lines))
            key = (sheet_key(lines[at - 1] + w[4], full_tags), int(words[i + 1][4][1:]))
            if key in labels:
                fail("two labels for %s #%d" % key)
            shape = [re.match(r"^L-shaped: (\d+(?:\.\d+)?) x (\d+(?:\.\d+)?) and (\d+(?:\.\d+)?) x (\d+(?:\.\d+)?)$", ln)
                     for ln in lines[3:at]]
            shape = [m for m in shape if m]
            labels[key] = {"name": lines[0], "cabinet": lines[1],
                           "size": "%g x %g" % (float(size.group(1)), float(size.group(2))),
                           "bands": band[0].split(None, 1)[1].strip() if band else "",
                           "arms": sorted([(float(shape[0].group(1)), float(shape[0].group(2))),
                                           (float(shape[0].group(3)), float(shape[0].group(4)))]) if shape else None}
    if not labels:
        fail("%s: no label names a sheet" % path)
    return labels


# ---------------------------------------------------------------- the nest map

PDF_ESC = re.compile(rb"\\([0-7]{1,3}|.)")


def pdf_string(raw):
    def unescape(m):
        e = m.group(1)
        if e[:1].isdigit():
            return bytes([int(e, 8)])
        return {b"n": b"\n", b"r": b"\r", b"t": b"\t"}.get(e, e)
    return PDF_ESC.sub(unescape, raw).decode("cp1252")


def read_map(path, full_tags):
    """One entry per board page: its full tag, board size and parts, each with
    its number, cabinet, name, size, rectangle and band edges in board mm."""
    with tempfile.TemporaryDirectory() as tmp:
        plain = os.path.join(tmp, "map.pdf")
        subprocess.run(["qpdf", "--qdf", "--object-streams=disable", path, plain], check=True)
        data = open(plain, "rb").read()
    streams = re.findall(rb"%% Contents for page \d+.*?stream\n(.*?)endstream", data, re.S)
    boxes = pdf_words(path)
    if len(streams) != len(boxes):
        fail("nest map: %d content streams for %d pages" % (len(streams), len(boxes)))
    RECT = re.compile(rb"^([\d.]+) g [\d.]+ G ([\d.]+) w ([-\d.]+) ([-\d.]+) ([-\d.]+) ([-\d.]+) re B$")
    # An L-shaped part: its outline as one filled and stroked path.
    POLY = re.compile(rb"^([\d.]+) g [\d.]+ G ([\d.]+) w ((?:[-\d.]+ [-\d.]+ [ml] ?)+)h B$")
    TICK = re.compile(rb"^[\d.]+ G 2\.4 w ([-\d.]+) ([-\d.]+) m ([-\d.]+) ([-\d.]+) l S$")
    TEXT = re.compile(rb"^BT .* Tm \((.*)\) Tj ET$")
    pages = []
    for stream, (_pw, ph, words) in zip(streams, boxes):
        rects, ticks, texts, rings = [], [], [], []
        for line in stream.splitlines():
            m = RECT.match(line)
            if m:
                rects.append(tuple(float(v) for v in m.groups()[2:]))
                rings.append(None)
            m = POLY.match(line)
            if m:
                toks = m.group(3).split()
                pts = [(float(toks[k]), float(toks[k + 1])) for k in range(0, len(toks), 3)]
                xs, ys = [p[0] for p in pts], [p[1] for p in pts]
                rects.append((min(xs), min(ys), max(xs) - min(xs), max(ys) - min(ys)))
                rings.append(pts)
            m = TICK.match(line)
            if m:
                ticks.append(tuple(float(v) for v in m.groups()))
            m = TEXT.match(line)
            if m:
                texts.append(pdf_string(m.group(1)))
        title = [t for t in texts if t.startswith("Nest Map — ")]
        sizes = [t for t in texts if re.match(r"^\d+ x \d+ mm$", t)]
        if not title or not sizes or not rects:
            continue  # not a board page
        tag = sheet_key(title[0][len("Nest Map — "):], full_tags)
        bw_mm, bh_mm = (float(v) for v in sizes[0][:-3].split(" x "))
        bx, by, bw, bh = rects[0]
        sx, sy = bw / bw_mm, bh / bh_mm
        if abs(sx - sy) > 1e-3 * sx:
            fail("%s: the board is drawn at two scales" % tag)

        def mm(px, py):
            return ((px - bx) / sx, (py - by) / sy)

        parts = []
        captions = [t for t in texts if re.match(r"^#\d+ ", t)]
        dims = [t for t in texts if re.match(r"^\d+(\.\d+)? x \d+(\.\d+)?$", t)]
        if len(captions) != len(rects) - 1 or len(dims) != len(rects) - 1:
            fail("%s: %d parts drawn, %d captions, %d sizes" % (tag, len(rects) - 1, len(captions), len(dims)))
        for (x, y, w, h), ring, cap, dim in zip(rects[1:], rings[1:], captions, dims):
            m = re.match(r"^#(\d+) (.*) / (.*)$", cap)
            x0, y0 = mm(x, y)
            x1, y1 = mm(x + w, y + h)
            part = {"n": int(m.group(1)), "cabinet": m.group(2), "name": m.group(3), "size": dim,
                    "rect": (x0, y0, x1, y1), "bands": [], "ring": [mm(px, py) for px, py in ring] if ring else None}
            # The caption's "#N" word, as pdftotext boxes it, lies on its own part.
            hits = [v for v in words if v[4] == "#%d" % part["n"]
                    and x <= (v[0] + v[2]) / 2 <= x + w and y <= ph - (v[1] + v[3]) / 2 <= y + h]
            if len(hits) != 1:
                fail("%s #%d: %d \"#%d\" words boxed on the part" % (tag, part["n"], len(hits), part["n"]))
            for tx0, ty0, tx1, ty1 in ticks:
                (ax, ay), (cx, cy) = mm(tx0, ty0), mm(tx1, ty1)
                mx, my = (ax + cx) / 2, (ay + cy) / 2
                if not (x0 - 1 <= mx <= x1 + 1 and y0 - 1 <= my <= y1 + 1):
                    continue
                if part["ring"] and not inside(part["ring"], mx, my):
                    continue  # in an L's notch: another part's tick
                near = min((abs(mx - x0), "left"), (abs(x1 - mx), "right"), (abs(my - y0), "bottom"), (abs(y1 - my), "top"))
                if part["ring"]:
                    # Along a side of the notch and nearer to it than to the
                    # rectangle's sides: the notch's band, named by the axis
                    # that side runs along.
                    runs = "x" if abs(ay - cy) < TOL else "y"
                    for a, b in notch_sides(part["ring"], part["rect"]):
                        along = "x" if abs(a[1] - b[1]) < TOL else "y"
                        d = ring_distance([a, b], mx, my)
                        if along == runs and d < near[0]:
                            near = (d, "notch " + along)
                part["bands"].append(near[1])
            parts.append(part)
        pages.append({"tag": tag, "parts": parts})
    if not pages:
        fail("%s: no board page" % path)
    return pages


# ---------------------------------------------------------------- the assembly sheets

def read_assembly_tops(cutdir):
    """Cabinet -> the corners (mm) of the TOP view's outline of each assembly
    sheet that draws it as a path (an L corner's), not a rectangle."""
    PATH = re.compile(rb"^[\d.]+ G 1\.1 w ((?:[-\d.]+ [-\d.]+ [ml] ?)+)h S$")
    FRONT = re.compile(rb"^[\d.]+ G 1\.1 w [-\d.]+ [-\d.]+ ([\d.]+) [\d.]+ re S$")
    TEXT = re.compile(rb"^BT .* Tm \((.*)\) Tj ET$")
    tops = {}
    for path in sorted(glob.glob(os.path.join(cutdir, "assembly_*.pdf"))):
        with tempfile.TemporaryDirectory() as tmp:
            plain = os.path.join(tmp, "sheet.pdf")
            subprocess.run(["qpdf", "--qdf", "--object-streams=disable", path, plain], check=True)
            data = open(plain, "rb").read()
        stream = re.findall(rb"%% Contents for page \d+.*?stream\n(.*?)endstream", data, re.S)[0].splitlines()
        texts = [pdf_string(m.group(1)) for m in map(TEXT.match, stream) if m]
        paths = [m.group(1).split() for m in map(PATH.match, stream) if m]
        fronts = [float(m.group(1)) for m in map(FRONT.match, stream) if m]
        overall = [re.match(r"^Overall  (\d+(?:\.\d+)?) x", t) for t in texts]
        overall = [m for m in overall if m]
        if not paths:
            continue
        if len(paths) != 1 or not fronts or not overall:
            fail("%s: %d outline paths, FRONT %s, overall %s" % (path, len(paths), fronts[:1], texts[:3]))
        scale = fronts[0] / float(overall[0].group(1))  # points per mm, FRONT's width is W
        toks = paths[0]
        tops[texts[0]] = [(float(toks[k]) / scale, float(toks[k + 1]) / scale) for k in range(0, len(toks), 3)]
    return tops


def same_shape(a, b):
    """Whether two rings have the same corners within OUTLINE_TOL, each moved to
    its lowest x and y, up to a quarter turn or a mirror (a part lies on its
    board turned, or the other face up)."""
    def low(pts):
        mx, my = min(p[0] for p in pts), min(p[1] for p in pts)
        return [(x - mx, y - my) for x, y in pts]
    nb = low(b)
    for k in range(4):
        for mirror in (False, True):
            pts = a
            for _ in range(k):
                pts = [(-y, x) for x, y in pts]
            if mirror:
                pts = [(-x, y) for x, y in pts]
            na = low(pts)
            if len(na) == len(nb) and all(any(math.hypot(p[0] - q[0], p[1] - q[1]) <= OUTLINE_TOL for q in nb)
                                          for p in na):
                return True
    return False


# ---------------------------------------------------------------- the DXF files

def read_dxf(path):
    """The outlines' boxes, the drill points, the DADO pockets' boxes, the
    outlines' rings (their vertices in order) and the CUTOUT openings' rings."""
    doc = ezdxf.readfile(path, errors="strict")
    outlines, holes, pockets, rings, openings = [], [], [], [], []
    for e in doc.modelspace():
        if e.dxftype() == "POLYLINE" and e.dxf.layer == "CUTOUT":
            openings.append([(v.dxf.location.x, v.dxf.location.y) for v in e.vertices])
        elif e.dxftype() == "POLYLINE" and (e.dxf.layer == "OUTLINE" or e.dxf.layer.startswith("DADO_")):
            xs = [v.dxf.location.x for v in e.vertices]
            ys = [v.dxf.location.y for v in e.vertices]
            (outlines if e.dxf.layer == "OUTLINE" else pockets).append((min(xs), min(ys), max(xs), max(ys)))
            if e.dxf.layer == "OUTLINE":
                rings.append(list(zip(xs, ys)))
        elif e.dxftype() == "POINT" and e.dxf.layer.startswith("DRILL"):
            holes.append((e.dxf.location.x, e.dxf.location.y))
    return outlines, holes, pockets, rings, openings


def same_rect(a, b):
    return all(abs(p - q) <= TOL for p, q in zip(a, b))


# ---------------------------------------------------------------- the G-code

FEED = re.compile(r"STRAIGHT_(FEED|TRAVERSE)\(([-\d.]+), ([-\d.]+), ([-\d.]+),")


COMMENT = re.compile(r'COMMENT\("(.*)"\)')


def canon_moves(nc_files, table, home):
    """What rs274 reads in the files: the plunge bottoms (x, y of every feed
    straight down) of the drilling programs, the cutting moves below the top
    (x, y) of every section headed "Groove", and (x, y, tool) of those of the
    parts' cutout and of the openings' ("Cutout [openings]")."""
    points, grooves, cutout, openings = [], [], [], []
    for nc in nc_files:
        tool = re.search(r"_T(\d+)_", os.path.basename(nc))
        canon = os.path.join(home, "canon.txt")
        run = subprocess.run(["rs274", "-t", table, "-g", nc, canon], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, cwd=home, env=dict(os.environ, HOME=home), timeout=120)
        text = open(canon, encoding="utf-8", errors="replace").read()
        if run.returncode != 0 or "PROGRAM_END()" not in text:
            fail("rs274 refuses %s: %s" % (nc, run.stdout.decode(errors="replace")[-300:]))
        at, section = None, ""
        drilling = "drill" in os.path.basename(nc)
        for line in text.splitlines():
            c = COMMENT.search(line)
            if c and not c.group(1).startswith("interpreter:"):
                section = c.group(1)
                continue
            m = FEED.search(line)
            if not m:
                continue
            p = (float(m.group(2)), float(m.group(3)), float(m.group(4)))
            if drilling and m.group(1) == "FEED" and at and abs(p[0] - at[0]) < 1e-6 and abs(p[1] - at[1]) < 1e-6 \
                    and p[2] < at[2]:
                points.append(p[:2])
            if m.group(1) == "FEED" and section.startswith("Groove") and p[2] < -0.05:
                grooves.append(p[:2])
            # The openings (a sink's, a hob's) are cut along inner loops the
            # DXF draws on CUTOUT, the parts along their outlines.
            if m.group(1) == "FEED" and section.startswith("Cutout") and p[2] < -0.05 and tool:
                (openings if section.startswith("Cutout [openings]") else cutout).append(p[:2] + (tool.group(1),))
            at = p
    return points, grooves, cutout, openings


def inside(ring, x, y):
    """Whether (x, y) lies inside the closed ring (even-odd rule)."""
    hit = False
    for (ax, ay), (bx, by) in zip(ring, ring[1:] + ring[:1]):
        if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
            hit = not hit
    return hit


def notch_sides(ring, rect):
    """The two sides of an L's ring that meet its inner corner (the one
    vertex inside its rectangle): the notch's edges."""
    x0, y0, x1, y1 = rect
    n = len(ring)
    for k, (vx, vy) in enumerate(ring):
        if x0 + TOL < vx < x1 - TOL and y0 + TOL < vy < y1 - TOL:
            return [(ring[k - 1], ring[k]), (ring[k], ring[(k + 1) % n])]
    return []


def ring_distance(ring, x, y):
    """The distance from (x, y) to the closed ring's nearest side."""
    best = float("inf")
    for (ax, ay), (bx, by) in zip(ring, ring[1:] + ring[:1]):
        dx, dy = bx - ax, by - ay
        t = 0.0 if dx == dy == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        best = min(best, math.hypot(x - ax - t * dx, y - ay - t * dy))
    return best


def shift_onto(gcode, dxf):
    """The one shift that lays every drilled point on a DXF hole, or None."""
    if not gcode:
        return (0.0, 0.0)
    g0 = gcode[0]
    for d in dxf:
        t = (d[0] - g0[0], d[1] - g0[1])
        if all(any(abs(g[0] + t[0] - h[0]) <= TOL and abs(g[1] + t[1] - h[1]) <= TOL for h in dxf) for g in gcode):
            return t
    return None


# ---------------------------------------------------------------- the checks

def main(cutdir, postdir, shaped=False):
    sheets, csv_bands = read_csv(one(os.path.join(cutdir, "*_[0-9]*_[0-9]*.csv"), "_order_"))
    tags = list(sheets)
    labels_pdf = one(os.path.join(cutdir, "*_labels_*.pdf"))
    map_pdf = one(os.path.join(cutdir, "*_nestmap_*.pdf"))
    labels = read_labels(labels_pdf, tags)
    pages = read_map(map_pdf, tags)

    # Labels, map and CSV name the same parts on the same sheets.
    on_map = {}
    for page in pages:
        for p in page["parts"]:
            if (page["tag"], p["n"]) in on_map:
                fail("%s #%d drawn twice" % (page["tag"], p["n"]))
            on_map[(page["tag"], p["n"])] = p
    if set(on_map) != set(labels):
        fail("labels without a place on the map: %s; places without a label: %s"
             % (sorted(set(labels) - set(on_map))[:5], sorted(set(on_map) - set(labels))[:5]))
    counted = collections.defaultdict(collections.Counter)
    for key, lab in labels.items():
        p = on_map[key]
        if not (same_name(p["name"], lab["name"]) and p["cabinet"] == lab["cabinet"] and p["size"] == lab["size"]):
            fail("%s #%d: label %s / %s %s, map %s / %s %s" % (key + (lab["cabinet"], lab["name"], lab["size"],
                                                                      p["cabinet"], p["name"], p["size"])))
        counted[key[0]]["%s %s" % (lab["name"], lab["size"])] += 1
    for tag in tags:
        if counted[tag] != sheets[tag]:
            fail("%s: the CSV lists %s, the labels %s" % (tag, dict(sheets[tag]), dict(counted[tag])))

    # The DXF files and the programs of each sheet.
    home = os.path.join(postdir, "home", "Documents", "Morvel_Takeoffs")
    dxfs = [(f,) + read_dxf(f) for f in sorted(glob.glob(os.path.join(home, "*", "sheets", "*.dxf")))]
    folder = one(os.path.join(home, "GCode", "*"))
    run_order = open(os.path.join(folder, "RUN-ORDER.txt"), encoding="utf-8").read()
    tools = dict(re.findall(r"\bT(\d+) Ø([\d.]+) mm", run_order))
    # The run sheet names the labels and nest map whose sheets its programs cut.
    named = re.findall(r"^Labels: (.*)  Nest map: (.*)$", run_order, re.M)
    if len(named) != 1 or [os.path.realpath(os.path.join(folder, f)) for f in named[0]] != \
            [os.path.realpath(labels_pdf), os.path.realpath(map_pdf)]:
        fail("RUN-ORDER.txt names %s, not the labels and nest map read" % named)
    scratch = tempfile.mkdtemp(prefix="check_shop_documents_")
    atexit.register(shutil.rmtree, scratch, ignore_errors=True)  # on a failure too
    table = os.path.join(scratch, "tools.tbl")
    with open(table, "w") as f:
        f.write("".join("T%s P%s D%s ;tool %s\n" % (n, n, d, n) for n, d in sorted(tools.items())))

    n_sides = n_plates = n_holes = n_groove_moves = n_shaped = n_map_shaped = n_notch_bands = n_openings = 0
    cut_ls = collections.defaultdict(list)  # cabinet -> the DXF outlines of its L parts
    for page in pages:
        tag = page["tag"]
        rects = [p["rect"] for p in page["parts"]]
        match = [d for d in dxfs if len(d[1]) == len(rects) and all(any(same_rect(o, r) for o in d[1]) for r in rects)]
        if len(match) != 1:
            fail("%s: %d DXF files hold the map's parts" % (tag, len(match)))
        path, _outlines, holes, pockets, rings, opening_rings = match[0]
        if os.path.basename(path) != tag + ".dxf":
            fail("%s: its DXF is named %s" % (tag, os.path.basename(path)))
        # An L-shaped part is the same L on the map as in the DXF: every
        # corner of the map's outline within 0.5 mm of a corner of one
        # six-corner DXF outline.
        for p in page["parts"]:
            if not p["ring"]:
                continue
            same = [r for r in rings if len(r) == len(p["ring"]) == 6 and all(
                    any(math.hypot(ax - bx, ay - by) <= OUTLINE_TOL for bx, by in r) for ax, ay in p["ring"])]
            if not same:
                fail("%s #%d %s: the map's L %s is no outline of %s" % (tag, p["n"], p["name"], p["ring"], path))
            n_map_shaped += 1
            cut_ls[p["cabinet"]].append(same[0])
            # The label says "L-shaped" with the arms the map's L has.
            x0, y0, x1, y1 = p["rect"]
            inner = [(ax, ay) for ax, ay in p["ring"] if x0 + TOL < ax < x1 - TOL and y0 + TOL < ay < y1 - TOL]
            gone = [c for c in ((x0, y0), (x1, y0), (x0, y1), (x1, y1))
                    if not any(math.hypot(c[0] - ax, c[1] - ay) <= TOL for ax, ay in p["ring"])]
            if len(inner) != 1 or len(gone) != 1:
                fail("%s #%d %s: the map's outline %s is no L" % (tag, p["n"], p["name"], p["ring"]))
            nw, nh = abs(gone[0][0] - inner[0][0]), abs(gone[0][1] - inner[0][1])
            want = sorted(tuple(sorted(a, reverse=True)) for a in ((x1 - x0, y1 - y0 - nh), (x1 - x0 - nw, y1 - y0)))
            got = labels[(tag, p["n"])]["arms"]
            if not got or any(abs(a - b) > 1.0 for ga, wa in zip(got, want) for a, b in zip(ga, wa)):
                fail("%s #%d %s: the label's arms %s, the map's L %s" % (tag, p["n"], p["name"], got, want))
            # The band lies on the edges that face the room, the notch's two:
            # one tick along each on the map and none on the outer edges,
            # "notch" on the label, and the CSV's row bands the notch with
            # the length of those two edges.
            lab = labels[(tag, p["n"])]
            if sorted(p["bands"]) != ["notch x", "notch y"] or lab["bands"] != "notch":
                fail("%s #%d %s: banded %s on the map, %r on the label, not along its notch"
                     % (tag, p["n"], p["name"], p["bands"], lab["bands"]))
            edge = sum(math.hypot(a[0] - b[0], a[1] - b[1]) for a, b in notch_sides(p["ring"], p["rect"]))
            rows = set().union(*[v for k, v in csv_bands.items()
                                 if same_name(lab["name"], k.rsplit(" ", 3)[0]) and k.endswith(" " + lab["size"])])
            if len(rows) != 1 or next(iter(rows))[0] != "notch" or abs(next(iter(rows))[1] - edge) > 1.0:
                fail("%s #%d %s: the CSV bands %s, the notch's edges are %.1f mm"
                     % (tag, p["n"], p["name"], sorted(rows), edge))
            n_notch_bands += 1
        ncs = sorted(glob.glob(os.path.join(folder, tag + "_[0-9]*_T*.nc")))
        gcode, grooves, cutout, opening_moves = canon_moves(ncs, table, scratch)
        shift = shift_onto(gcode, holes)
        if shift is None:
            fail("%s: no one shift lays the drilling of %s on the holes of %s" % (tag, ncs, path))
        done = [(x + shift[0], y + shift[1]) for x, y in gcode]
        for gx, gy in grooves:
            x, y = gx + shift[0], gy + shift[1]
            if not any(x0 - GROOVE_TOL <= x <= x1 + GROOVE_TOL and y0 - GROOVE_TOL <= y <= y1 + GROOVE_TOL
                       for x0, y0, x1, y1 in pockets):
                fail("%s: the programs cut a groove at %.1f %.1f that %s draws on no DADO layer" % (tag, x, y, path))
        n_groove_moves += len(grooves)
        # The cutout follows the outlines the DXF draws: every cutting move of
        # a "Cutout" section ends the cutter's radius off one of them (up to
        # r * sqrt(2) where the path turns a square corner), and the cutter
        # comes round every corner of an L-shaped outline (its notch corner
        # among them). A square drawn round an L fails both.
        cut = [(x + shift[0], y + shift[1], float(tools[t]) / 2.0) for x, y, t in cutout]
        for x, y, r in cut:
            off = min(ring_distance(ring, x, y) for ring in rings)
            if not r - OUTLINE_TOL <= off <= r * math.sqrt(2.0) + OUTLINE_TOL:
                fail("%s: the cutout passes %.1f %.1f, %.1f mm off every outline of %s (the cutter's radius %.1f mm)"
                     % (tag, x, y, min(ring_distance(ring, x, y) for ring in rings), path, r))
        for ring in rings:
            if len(ring) != 6:
                continue  # a rectangle, or a panel with gola notches whose edge a common line may cut
            n_shaped += 1
            for vx, vy in ring:
                if not any(math.hypot(x - vx, y - vy) <= r * math.sqrt(2.0) + OUTLINE_TOL for x, y, r in cut):
                    fail("%s: the cutout never comes round the corner %.1f %.1f of a shaped outline of %s"
                         % (tag, vx, vy, path))
        # The openings the programs cut are the ones the DXF draws: every
        # cutting move of the openings' cutout the cutter's radius inside a
        # CUTOUT loop, and the cutter round every corner of each such loop.
        ocut = [(x + shift[0], y + shift[1], float(tools[t]) / 2.0) for x, y, t in opening_moves]
        if ocut and not opening_rings:
            fail("%s: the programs cut openings that %s draws on no CUTOUT layer" % (tag, path))
        for x, y, r in ocut:
            off, near = min((ring_distance(ring, x, y), ring) for ring in opening_rings)
            if not r - OUTLINE_TOL <= off <= r * math.sqrt(2.0) + OUTLINE_TOL or not inside(near, x, y):
                fail("%s: the openings' cutout passes %.1f %.1f, %.1f mm off every CUTOUT loop of %s" % (tag, x, y, off, path))
        for ring in opening_rings:
            for vx, vy in ring:
                if not any(math.hypot(x - vx, y - vy) <= r * math.sqrt(2.0) + OUTLINE_TOL for x, y, r in ocut):
                    fail("%s: no program cuts the corner %.1f %.1f of an opening %s draws" % (tag, vx, vy, path))
        n_openings += len(opening_rings)
        for p in page["parts"]:
            if not p["name"].endswith("_Side"):
                continue
            lab = labels[(tag, p["n"])]
            where = "%s #%d %s / %s" % (tag, p["n"], p["cabinet"], p["name"])
            n_sides += 1
            if len(lab["bands"]) != 1 or len(p["bands"]) != 1:
                fail("%s: banded %r on the label, on %s on the map" % (where, lab["bands"], p["bands"]))
            x0, y0, x1, y1 = p["rect"]
            mine = [h for h in holes if x0 < h[0] < x1 and y0 < h[1] < y1]
            for h in mine:
                if not any(abs(h[0] - d[0]) <= TOL and abs(h[1] - d[1]) <= TOL for d in done):
                    fail("%s: the hole at %.1f %.1f of %s is never drilled" % (where, h[0], h[1], path))
            n_holes += len(mine)
            for hx, hy in mine:
                edge = min((hx - x0, "left"), (x1 - hx, "right"), (hy - y0, "bottom"), (y1 - hy, "top"))[1]
                twins = ((x0 + x1 - hx, hy), (hx, y0 + y1 - hy))
                if any(abs(t[0] - h[0]) <= TOL and abs(t[1] - h[1]) <= TOL for t in twins for h in mine):
                    continue  # a shelf-pin row, drilled alike from both edges
                n_plates += 1
                if edge != p["bands"][0]:
                    fail("%s: a plate hole at %.1f %.1f lies nearest the %s edge, the band is on the %s edge"
                         % (where, hx, hy, edge, p["bands"][0]))
    if n_sides == 0 or n_plates == 0 or (n_groove_moves == 0 and not shaped):
        fail("%d side panels, %d plate holes, %d groove moves: nothing to check" % (n_sides, n_plates, n_groove_moves))
    # The assembly sheet of a cabinet with L parts draws, as its TOP view, the
    # L its largest L part is cut along (a square there fails), and no other
    # sheet draws an L.
    tops = read_assembly_tops(cutdir)
    if set(tops) != set(cut_ls):
        fail("assembly sheets with an L TOP view: %s; cabinets with L parts: %s" % (sorted(tops), sorted(cut_ls)))
    for cabinet, top in tops.items():
        def area(r):
            return abs(sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(r, r[1:] + r[:1]))) / 2.0
        largest = max(cut_ls[cabinet], key=area)
        if not same_shape(top, largest):
            fail("%s: the assembly TOP view's outline %s is not the L %s its largest L part is cut along"
                 % (cabinet, [(round(x, 1), round(y, 1)) for x, y in top], largest))
    if shaped and (n_shaped == 0 or n_map_shaped != n_shaped or n_notch_bands != n_shaped):
        fail("%d L-shaped outlines in the DXF files, %d on the map, %d banded along their notch"
             % (n_shaped, n_map_shaped, n_notch_bands))
    print("check_shop_documents: %d labels, %d sheets, %d side panels, %d plate holes, %d holes drilled, "
          "%d groove moves, %d shaped outlines, %d L top views, %d openings: all agree"
          % (len(labels), len(pages), n_sides, n_plates, n_holes, n_groove_moves, n_shaped, len(tops), n_openings))


if __name__ == "__main__":
    args = [a for a in sys.argv[1:] if a != "--shaped"]
    if len(args) != 2:
        print(__doc__.strip().split("\n\n")[1])
        sys.exit(2)
    main(os.path.abspath(args[0]), os.path.abspath(args[1]), shaped="--shaped" in sys.argv[1:])
