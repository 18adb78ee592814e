#!/usr/bin/python3
"""Draws the add-in's icon set and banner as small PNG files (run from the
project root). Each command gets a rounded tile in its own colour with a
simple glyph; the banner is a wide strip in the build command's colour."""
import os
import struct
import zlib


def png(path, w, h, pixel):
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


# Glyphs on a 8x8 grid, scaled to the icon size.
GLYPHS = {
    "": ["########", "#..##..#", "#..##..#", "########", "#......#", "#.####.#", "#......#", "########"],  # cabinet
    "takeoff": ["######..", "#....#..", "#.##.#..", "#....#..", "#.##.#..", "#....#..", "######..", "........"],
    "photoshoot": ["........", "..##....", "########", "#..##..#", "#.#..#.#", "#..##..#", "########", "........"],
    "render": ["...##...", "..####..", ".######.", "########", ".######.", "..####..", "...##...", "........"],
    "theme": [".####...", "#....#..", "#.#.#.#.", "#......#", "#.##...#", "#.##..#.", ".#...##.", "..###..."],
    "cam": ["...##...", "...##...", "..####..", "..#..#..", "...##...", "...##...", "..#..#..", ".#....#."],
    "flip": ["..#.....", ".###....", "#.#.....", "..#..#..", "..#..#..", ".....#.#", "....###.", ".....#.."],
    "pricing": ["...#....", ".#####..", "#..#....", ".####...", "...#.#..", "#####...", "...#....", "........"],
    "standards": ["########", "#......#", "#.####.#", "#......#", "#.###..#", "#......#", "#.####.#", "########"],
    "gcode": ["........", ".##..##.", "#...#...", "#.#.#.##", "#..##..#", ".##..##.", "........", "........"],
}
COLOURS = {
    "": (176, 120, 64), "takeoff": (60, 120, 200), "photoshoot": (80, 80, 90), "render": (200, 90, 160),
    "theme": (220, 150, 40), "cam": (40, 150, 120), "flip": (120, 90, 200), "pricing": (40, 160, 70),
    "standards": (110, 110, 130), "gcode": (200, 70, 60),
}


def icon(name, size):
    glyph = GLYPHS[name]
    r, g, b = COLOURS[name]
    cell = size / 8.0
    radius = size / 6.0

    def pixel(x, y):
        # Rounded tile.
        cx = min(x, size - 1 - x)
        cy = min(y, size - 1 - y)
        if cx < radius and cy < radius and (radius - cx) ** 2 + (radius - cy) ** 2 > radius ** 2:
            return (0, 0, 0, 0)
        on = glyph[min(7, int(y / cell))][min(7, int(x / cell))] == "#"
        return (255, 255, 255, 255) if on else (r, g, b, 255)

    return pixel


root = os.path.join("resources", "icons")
for name in GLYPHS:
    folder = os.path.join(root, name) if name else root
    for size in (16, 32):
        png(os.path.join(folder, "%dx%d.png" % (size, size)), size, size, icon(name, size))


def banner(x, y):
    w, h = 440, 80
    t = x / w
    base = (int(176 - 60 * t), int(120 - 30 * t), int(64 + 40 * t), 255)
    # A row of stylised cabinets along the bottom.
    if 20 <= y <= 70:
        k = (x - 20) % 60
        if x >= 20 and x < 440 - 20 and k < 52:
            if y in (20, 70) or k in (0, 51) or (y == 40) or (k == 25 and y > 40):
                return (255, 255, 255, 255)
            return (235, 225, 210, 255)
    return base


png(os.path.join("resources", "banner.png"), 440, 80, banner)
