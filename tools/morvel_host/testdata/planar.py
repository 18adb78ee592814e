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


# A region a tool swept is given as (distance, r, curves): `distance(p)` how
# far p lies from the way its centre went, r the tool's radius (p lies in the
# region where distance(p) <= r), and `curves` segments ("seg", a, b) and
# circles ("circle", centre, radius) that hold every point of the region's
# outline (more is harmless).


def line_region(a, b, r):
    """The region a tool of radius r swept along the segment a-b (a point
    where a is b)."""
    curves = [("circle", a, r), ("circle", b, r)]
    dx, dy = b[0] - a[0], b[1] - a[1]
    l = math.hypot(dx, dy)
    if l > 0:
        nx, ny = -dy / l * r, dx / l * r
        for s in (1, -1):
            curves.append(("seg", (a[0] + s * nx, a[1] + s * ny), (b[0] + s * nx, b[1] + s * ny)))
    return (lambda p: seg_distance(p, a, b), r, curves)


def arc_region(distance, centre, radius, ends, r):
    """The region a tool of radius r swept along an arc of `radius` about
    `centre` from ends[0] to ends[1], `distance` its way's distance."""
    curves = [("circle", centre, radius + r), ("circle", centre, abs(radius - r))]
    curves += [("circle", e, r) for e in ends]
    return (distance, r, curves)


def _point(c, t):
    if c[0] == "seg":
        a, b = c[1], c[2]
        return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t), (a[1] - b[1], b[0] - a[0])
    o, r = c[1], c[2]
    return (o[0] + r * math.cos(t), o[1] + r * math.sin(t)), (math.cos(t), math.sin(t))


def _crossings(c, d):
    """Where curve c meets curve d, as parameters of c (t along a segment,
    the angle on a circle)."""
    if c[0] == "seg":
        a, b = c[1], c[2]
        ex, ey = b[0] - a[0], b[1] - a[1]
        if d[0] == "seg":
            p, q = d[1], d[2]
            fx, fy = q[0] - p[0], q[1] - p[1]
            den = ex * fy - ey * fx
            if den == 0:
                return []
            t = ((p[0] - a[0]) * fy - (p[1] - a[1]) * fx) / den
            u = ((p[0] - a[0]) * ey - (p[1] - a[1]) * ex) / den
            return [t] if 0 <= t <= 1 and 0 <= u <= 1 else []
        o, r = d[1], d[2]
        gx, gy = a[0] - o[0], a[1] - o[1]
        qa, qb, qc = ex * ex + ey * ey, 2 * (gx * ex + gy * ey), gx * gx + gy * gy - r * r
        disc = qb * qb - 4 * qa * qc
        if qa == 0 or disc < 0:
            return []
        w = math.sqrt(disc)
        return [t for t in ((-qb - w) / (2 * qa), (-qb + w) / (2 * qa)) if 0 <= t <= 1]
    o, r = c[1], c[2]
    if d[0] == "seg":
        ps = [_point(d, t)[0] for t in _crossings(d, c)]
        return [math.atan2(p[1] - o[1], p[0] - o[0]) % (2 * math.pi) for p in ps]
    p, s = d[1], d[2]
    dist = math.dist(o, p)
    if dist == 0 or dist > r + s or dist < abs(r - s):
        return []
    base = math.atan2(p[1] - o[1], p[0] - o[0])
    half = math.acos(max(-1.0, min(1.0, (r * r + dist * dist - s * s) / (2 * r * dist))))
    return [(base - half) % (2 * math.pi), (base + half) % (2 * math.pi)]


def disc_covered(c, rho, regions, eps=1e-7):
    """Whether the disc of radius rho about c lies whole in the union of
    `regions` (to `eps`). Where some of it lies outside them all, so does a
    stretch of an outline (the disc's rim or a region's) between two points
    where outlines cross: beside that stretch's middle, on one side, lies a
    point of the disc in no region."""
    near = [g for g in regions if g[0](c) < g[1] + rho]
    curves = [("circle", c, rho)] + [k for g in near for k in g[2]]
    for i, k in enumerate(curves):
        ts = [0.0, 1.0] if k[0] == "seg" else [0.0, 2 * math.pi]
        for j, other in enumerate(curves):
            if j != i:
                ts += _crossings(k, other)
        ts.sort()
        for t0, t1 in zip(ts, ts[1:]):
            if t1 - t0 < 1e-15:
                continue
            p, n = _point(k, (t0 + t1) / 2)
            ln = math.hypot(n[0], n[1])
            for s in (eps, -eps):
                q = (p[0] + s * n[0] / ln, p[1] + s * n[1] / ln)
                if math.dist(q, c) < rho and all(g[0](q) > g[1] for g in near):
                    return False
    return True
