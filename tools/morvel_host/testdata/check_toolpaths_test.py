#!/usr/bin/env python3
"""The toolpath check's floor under a rapid down's whole tool, on small
cuts of a 6 mm end mill: two kerfs that hold the disc together (meeting at
a corner, or crossing a few micrometres inside the rim, which the rapid may
graze), and what they do not hold (a cusp of board where a common line ends
short of the cut that meets it, a hair deeper than the rim's, a cut too
high, a path 9 um off, beyond an arc's end); a tab's ramp holds the disc at
the lowest its tool stood while holding it, which the 8 um at the rim let
lie lower than where the tool's centre passes over the disc's.

    python3 tools/morvel_host/testdata/check_toolpaths_test.py
"""
import os
import sys

sys.dont_write_bytecode = True  # no cache beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_toolpaths import RIM_HAIR, held_whole  # noqa: E402

R = 0.3  # cm
RHO = R - RIM_HAIR


def line(a, b, z):
    return (a, b, (z, z), R)


def arc(frm, end, centre, z):
    return (((frm[0], frm[1], z), {"kind": "arc_ccw", "center": centre, "end": [end[0], end[1], z]}), None, z, R)


rim = [line((34.8, 145.35), (34.8, 160.075), -1.85), line((59.9, 145.45), (35.375, 145.45), -1.85)]
cusp = [line((61.3, 0.6), (61.3, 220.85), -1.85), line((0.7, 221.3), (61.00012, 221.3), -1.85)]
corner = [line((0, 0), (10, 0), -1.85), line((10, 0), (10, 10), -1.85)]
ramp = [((0, 0), (0, -0.714), (-1.1642, -1.7), R)]
quarter = [arc((5, 0), (0, 5), (0, 0), -1.85)]

CASES = [
    # what, cuts, where, disc's radius, floor, held
    ("two kerfs crossing 4 um inside the rim", rim, (34.82452, 145.45), RHO, -1.85, True),
    ("the same hair looked for 3 um inside the rim", rim, (34.82452, 145.45), R - 3e-4, -1.85, False),
    ("the same kerfs cut higher than the floor", rim, (34.82452, 145.45), RHO, -1.9, False),
    ("a cusp where a common line ends short", cusp, (61.3, 221.12872), RHO, -1.85, False),
    ("a corner's two kerfs together", corner, (9.95, 0.05), RHO, -1.85, True),
    ("off both kerfs", corner, (5, 5), RHO, -1.85, False),
    ("a path 7 um off the disc's centre", corner, (5, 0.0007), RHO, -1.85, True),
    ("a path 9 um off the disc's centre", corner, (5, 0.0009), RHO, -1.85, False),
    ("a ramp where its tool stood 6 um along", ramp, (0, 0), RHO, -1.1648, True),
    ("the ramp under the whole disc", ramp, (0, 0), R - 1e-5, -1.1648, False),
    ("on an arc's way", quarter, (4.0, 3.0), RHO, -1.85, True),
    ("10 um beyond the arc's end", quarter, (5, -0.001), RHO, -1.85, False),
]

failed = 0
for what, cuts, at, rho, floor, held in CASES:
    got = held_whole(at, rho, cuts, floor)
    if got != held:
        print("check_toolpaths_test: %s: held %s, expected %s" % (what, got, held))
        failed += 1
if failed:
    sys.exit(1)
print("check_toolpaths_test: passed")
