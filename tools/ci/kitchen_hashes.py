#!/usr/bin/env python3
"""The bundled kitchen's outputs, hashed, against the stored list.

    python3 tools/ci/kitchen_hashes.py build/bin/morvel-host            # compare
    python3 tools/ci/kitchen_hashes.py build/bin/morvel-host --update   # write the list

Runs `morvel-host build examples/kitchen.morvel.json OUT` and `morvel-host
cutlist OUT/kitchen.morvel.json CUT` in a private temporary folder (settings,
log and home folder inside it), then hashes every file the two commands wrote: the STEP,
the glTF, the built design and the cut list's CSV, PDF and design files. Then
the CAM road on the built design: `morvel-host prepare-cam OUT/kitchen.morvel.json
CAM` (its CAM dump and the DXF file of every sheet) and `morvel-host post-gcode
OUT/kitchen.morvel.json POST --laid-bodies` (its CAM dump with the laid bodies,
every G-code file and RUN-ORDER.txt).
Time stamps are masked first: the STEP header's date, the date and time in the
cut list's file names (and where RUN-ORDER.txt and the nested design name
those files) and in the G-code folder's name, RUN-ORDER.txt's heading date,
and the private folder's path inside the CAM dumps and the nested design. The list (tools/morvel_host/testdata/kitchen_outputs.sha256)
holds one "SHA-256  name" line per file, sorted by name.

A change that means to change these files writes the list again with
--update (or MORVEL_UPDATE_GOLDEN=1) and says why in its note. Exits 1 when a
hash differs, a file is missing or a file is new; 2 when a command fails.
"""
import hashlib
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
LIST = os.path.join(ROOT, "tools", "morvel_host", "testdata", "kitchen_outputs.sha256")
EXAMPLE = os.path.join(ROOT, "examples", "kitchen.morvel.json")

# The cut list's file names carry the run's date and time (_YYYYMMDD_HHMMSS).
NAME_STAMP = re.compile(r"_\d{8}_\d{6}(?=[._])")
# The STEP header's FILE_NAME date ('2026-12-28T03:43:29').
STEP_STAMP = re.compile(rb"'\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d'")
# The same stamp where a file names another (RUN-ORDER.txt's labels and nest
# map, the nested design's record of them).
NAME_STAMP_BYTES = re.compile(rb"_\d{8}_\d{6}(?=[._])")
# The G-code folder's name (GCode/YYYYMMDD_HHMM_<document>), in paths too.
FOLDER_STAMP = re.compile(rb"(?<=GCode/)\d{8}_\d{4}_")
# RUN-ORDER.txt's heading date ("... - 2026-12-28 14:05").
HEADING_STAMP = re.compile(rb"\d{4}-\d\d-\d\d \d\d:\d\d")


def masked(name, data, tmp):
    if name.lower().endswith((".step", ".stp")):
        data = STEP_STAMP.sub(b"'<time stamp>'", data, count=1)
    elif name == "RUN-ORDER.txt":
        data = NAME_STAMP_BYTES.sub(b"_<stamp>", HEADING_STAMP.sub(b"<time stamp>", data, count=1))
    elif name.endswith(".json"):
        data = FOLDER_STAMP.sub(b"<stamp>_", data.replace(tmp.encode(), b"<tmp>"))
        data = NAME_STAMP_BYTES.sub(b"_<stamp>", data)
    return data


def files_below(folder):
    """Every file below folder, as (path relative to folder, full path), sorted."""
    found = []
    for top, dirs, names in os.walk(folder):
        dirs.sort()
        for name in names:
            path = os.path.join(top, name)
            found.append((os.path.relpath(path, folder).replace(os.sep, "/"), path))
    return sorted(found)


def run(cmd, env):
    p = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if p.returncode != 0:
        sys.stdout.write(p.stdout)
        print("kitchen_hashes: %s exited %d" % (" ".join(cmd[1:3]), p.returncode))
        sys.exit(2)


def hashes(host):
    out = {}
    with tempfile.TemporaryDirectory(prefix="morvel_kitchen_hashes_") as tmp:
        env = dict(os.environ)
        env["MORVEL_SETTINGS_DIR"] = os.path.join(tmp, "settings")
        env["MORVEL_LOG_DIR"] = os.path.join(tmp, "logs")
        env["HOME"] = os.path.join(tmp, "home")
        os.makedirs(env["HOME"])
        built = os.path.join(tmp, "kitchen")
        cut = os.path.join(tmp, "cutlist")
        cam = os.path.join(tmp, "cam")
        post = os.path.join(tmp, "post")
        design = os.path.join(built, "kitchen.morvel.json")
        run([host, "build", EXAMPLE, built], env)
        run([host, "cutlist", design, cut], env)
        # The CAM road keeps its documents in its own home folder.
        run([host, "prepare-cam", design, cam], env)
        run([host, "post-gcode", design, post, "--laid-bodies"], env)
        picked = []
        for folder, prefix in ((built, "kitchen/"), (cut, "cutlist/")):
            picked += [(prefix + name, os.path.join(folder, name)) for name in sorted(os.listdir(folder))
                       if os.path.isfile(os.path.join(folder, name))]
        takeoffs = "home/Documents/Morvel_Takeoffs/"
        picked.append(("cam/cam.json", os.path.join(cam, "cam.json")))
        picked += [("cam/" + rel, path) for rel, path in files_below(cam)
                   if rel.startswith(takeoffs) and rel.endswith(".dxf")]
        picked.append(("post/cam.json", os.path.join(post, "cam.json")))
        picked += [("post/" + rel, path) for rel, path in files_below(post)
                   if rel.startswith(takeoffs + "GCode/")]
        for rel, path in picked:
            with open(path, "rb") as f:
                data = f.read()
            key = FOLDER_STAMP.sub(b"<stamp>_", NAME_STAMP.sub("_<stamp>", rel).encode()).decode()
            if key in out:
                sys.exit("kitchen_hashes: two files are %s once their time stamps are masked" % key)
            out[key] = hashlib.sha256(masked(os.path.basename(path), data, tmp)).hexdigest()
    return out


def read_list():
    stored = {}
    with open(LIST, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = line.split(None, 1)
            if len(parts) != 2:
                sys.exit("%s:%d: expected 'SHA-256  name'" % (LIST, n))
            stored[parts[1]] = parts[0]
    return stored


def write_list(now):
    text = "# The bundled kitchen's build, cut-list and CAM-road outputs, time stamps masked\n"
    text += "# (tools/ci/kitchen_hashes.py writes this list with --update).\n"
    text += "".join("%s  %s\n" % (now[k], k) for k in sorted(now))
    tmp = LIST + ".tmp-%d" % os.getpid()
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, LIST)


def main(argv):
    args = [a for a in argv[1:] if a != "--update"]
    if len(args) != 1:
        print(__doc__.strip().split("\n\n")[1])
        return 2
    update = "--update" in argv or os.environ.get("MORVEL_UPDATE_GOLDEN") == "1"
    now = hashes(args[0])
    if update:
        write_list(now)
        print("kitchen_hashes: wrote %d hashes to %s" % (len(now), os.path.relpath(LIST, ROOT)))
        return 0
    stored = read_list()
    bad = []
    for k in sorted(set(stored) | set(now)):
        if k not in now:
            bad.append("missing: " + k)
        elif k not in stored:
            bad.append("new:     " + k)
        elif stored[k] != now[k]:
            bad.append("changed: " + k)
    for line in bad:
        print(line)
    if bad:
        print("kitchen_hashes: %d of %d outputs differ from %s" % (len(bad), len(stored), os.path.relpath(LIST, ROOT)))
        return 1
    print("kitchen_hashes: all %d outputs are as stored" % len(now))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
