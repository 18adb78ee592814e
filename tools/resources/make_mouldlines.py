#!/usr/bin/python3
"""Draws the router-bit profiles of the MDF door styles as R12 DXF files.

Each profile is defined below as polyline vertices (x, y, bulge) in
millimetres, with the face of the door along y = 0 (the topmost extent), the
route path at x = 0 (the leftmost extent) and the cutter's cross-section
below (y < 0). A bulge follows the DXF convention: tan(sweep / 4), positive
when the arc runs counter-clockwise from its vertex to the next.

R12 has no lightweight polyline, so every bulged span is written as an ARC
entity (always counter-clockwise in DXF) and every straight span as a LINE.
Open profiles leave their closure along the door face to the loader.

Run with Debian's python3 (it has ezdxf):
    /usr/bin/python3 tools/resources/make_mouldlines.py resources/mouldlines
"""
import math
import sys
from pathlib import Path

import ezdxf
from ezdxf.math import Vec2, bulge_to_arc

Q = math.tan(math.radians(90) / 4)  # bulge of a quarter circle

PROFILES = {
    # Ogee groove: quarter-round in, flat floor, cove out; closed along the face.
    "AROSA": ([(0, 0, Q), (6, -6, 0), (14, -6, -Q), (20, 0, 0)], True),
    # Plain square groove, open: its closure along the face is implied.
    "EMPTYSQRT": ([(0, 0, 0), (0, -6, 0), (10, -6, 0), (10, 0, 0)], False),
    # Square groove with rounded floor corners, open.
    "RoundedShaker": ([(0, 0, 0), (0, -3, Q), (3, -6, 0), (16, -6, Q), (19, -3, 0), (19, 0, 0)], False),
    # V-groove, open; its two flanks miss each other by 0.04 mm at the tip, as
    # hand-drawn profiles do, which the loader welds.
    "Boston": ([(0, 0, 0), (4, -5, None), (4.04, -5, 0), (8, 0, 0)], False),
    # Half-round groove: one counter-clockwise half circle from (0, 0) to
    # (8, 0), bowing down into the slab; open.
    "Tokyo": ([(0, 0, 1.0), (8, 0, 0)], False),
}


def spans(vertices, closed):
    n = len(vertices)
    last = n if closed else n - 1
    for i in range(last):
        x0, y0, b = vertices[i]
        x1, y1, _ = vertices[(i + 1) % n]
        if b is None:  # a deliberate gap: no span from this vertex
            continue
        yield (x0, y0), (x1, y1), b


def draw(name, vertices, closed, folder):
    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    for p0, p1, b in spans(vertices, closed):
        if abs(b) > 1e-9:
            c, a0, a1, r = bulge_to_arc(Vec2(p0), Vec2(p1), b)
            msp.add_arc((c.x, c.y), r, math.degrees(a0), math.degrees(a1))
        else:
            msp.add_line(p0, p1)
    doc.saveas(folder / f"{name}.dxf")


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else "resources/mouldlines")
    folder.mkdir(parents=True, exist_ok=True)
    for name, (vertices, closed) in PROFILES.items():
        draw(name, vertices, closed, folder)


if __name__ == "__main__":
    main()
