"""Plane geometry the CAM checks share: a point's distance to a segment and
whether it lies inside a closed outline given as (a, b) segments."""
import math


def seg_distance(p, a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    l2 = dx * dx + dy * dy
    t = 0.0 if l2 == 0 else max(0.0, min(1.0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l2))
    return math.hypot(p[0] - a[0] - dx * t, p[1] - a[1] - dy * t)


def inside(p, outline):
    # The ray runs a hair above p, so that a point level with a corner is not
    # counted twice (the points tested lie 0.3 cm off every outline).
    px, py = p[0], p[1] + 1e-7
    n = 0
    for a, b in outline:
        if (a[1] > py) != (b[1] > py):
            x = a[0] + (py - a[1]) * (b[0] - a[0]) / (b[1] - a[1])
            if x > px:
                n += 1
    return n % 2 == 1
