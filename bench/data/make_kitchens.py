#!/usr/bin/env python3
"""Writes the generated kitchen cut lists of the nesting benchmark.

Deterministic (fixed seed): run it again and the files come out the same.
Each file holds lines `width,height,quantity,may_rotate,name` in millimetres:
carcass sides, bottoms, tops, shelves and backs, doors, drawer fronts and
drawer boxes of a run of base, wall and tall cabinets, cut to the requested
part count. Doors, drawer fronts and carcass sides keep their grain
(may_rotate 0, listed long side first, along the board's grain); the
rest may turn.

    python3 bench/data/make_kitchens.py   # from the project root
"""
import os
import random

SIZES = [20, 40, 60, 100, 150, 200, 300, 400]
BOARDS = [(2440, 1220), (2800, 2070)]
T = 18  # board thickness


def cabinet(rng, kind):
    w = rng.choice([300, 400, 450, 500, 600, 800, 900, 1000]) if kind != "tall" else rng.choice([450, 600])
    h, d = {"base": (720, 560), "wall": (rng.choice([720, 900]), 320), "tall": (rng.choice([2100, 2200]), 580)}[kind]
    inner = w - 2 * T
    parts = [(d, h, 2, 0, f"{kind} side"), (inner, d, 1, 1, f"{kind} bottom")]
    parts.append((inner, d if kind != "base" else 100, 1 if kind != "base" else 2, 1, f"{kind} top"))
    parts.append((w - 4, h - 4, 1, 1, f"{kind} back"))
    drawers = kind == "base" and rng.random() < 0.4
    if drawers:
        n = rng.choice([2, 3, 4])
        fh = (h - 4 * (n - 1)) // n
        parts.append((w - 4, fh, n, 0, "drawer front"))
        parts.append((d - 60, fh - 60, 2 * n, 1, "drawer side"))
        parts.append((inner - 50, fh - 80, n, 1, "drawer back"))
    else:
        shelves = {"base": 1, "wall": 2, "tall": 4}[kind]
        parts.append((inner - 2, d - 20, shelves, 1, f"{kind} shelf"))
        leaves = 2 if w > 600 else 1
        parts.append(((w - 4 * leaves) // leaves, h - 4, leaves, 0, "door"))
    return parts


def job(rng, count):
    lines, total = [], 0
    while total < count:
        kind = rng.choices(["base", "wall", "tall"], [5, 4, 1])[0]
        for (w, h, q, rot, name) in cabinet(rng, kind):
            q = min(q, count - total)
            if q <= 0:
                break
            lines.append((w, h, q, rot, name))
            total += q
    return lines


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for bw, bh in BOARDS:
        for n in SIZES:
            rng = random.Random(f"{bw}x{bh}-{n}")
            path = os.path.join(here, f"kitchen_{bw}x{bh}_{n:03d}.csv")
            with open(path, "w", encoding="ascii", newline="\n") as f:
                for (w, h, q, rot, name) in job(rng, n):
                    if not rot:
                        # Grain runs along the board's length and along the
                        # part's long side: a locked part is listed long side first.
                        w, h = max(w, h), min(w, h)
                    f.write(f"{w},{h},{q},{rot},{name}\n")
    with open(os.path.join(here, "kitchens.csv"), "w", encoding="ascii", newline="\n") as f:
        f.write("instance,sheet_width,sheet_height,cut_gap,edge_margin\n")
        for bw, bh in BOARDS:
            for n in SIZES:
                f.write(f"kitchen_{bw}x{bh}_{n:03d},{bw},{bh},4,10\n")


if __name__ == "__main__":
    main()
