"""Writes a kitchen with an L corner: the bundled kitchen's room, and a base
run of an L-shaped corner cabinet in the room's back left corner (arms 100 cm
along each wall, 60 cm deep, its notch facing the room) beside a 60 cm base
with a door.

Usage: l_corner_kitchen.py BUNDLED_KITCHEN OUT_DESIGN
"""
import json
import sys


def main(src, out):
    design = json.load(open(src, encoding="utf-8"))
    root = design["components"][0]
    base = next(s for s in root["sketches"] if s["name"] == "Base run")
    room = next(s for s in root["sketches"] if s["name"] == "Room")
    corner = [(0, 260), (60, 260), (60, 300), (100, 300), (100, 360), (0, 360)]
    beside = [(100, 300), (160, 300), (160, 360), (100, 360)]
    base["points"] = [{"construction": False, "p": [float(x), float(y), 0.0]} for x, y in corner + beside]
    base["curves"] = ([{"construction": False, "start": i, "end": (i + 1) % 6, "type": "line"} for i in range(6)] +
                      [{"construction": False, "start": 6 + i, "end": 6 + (i + 1) % 4, "type": "line"}
                       for i in range(4)])
    base["texts"] = [{"construction": False, "corner": [104.0, 310.0, 0.0], "diagonal": [124.0, 313.0, 0.0], "h": 0,
                      "height": 2.0, "spacing": 0.0, "text": "720mm DR", "v": 2}]
    root["sketches"] = [base, room]
    with open(out, "w", encoding="utf-8") as f:
        json.dump(design, f, indent=1)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__.strip().split("\n\n")[1])
        sys.exit(2)
    main(sys.argv[1], sys.argv[2])
