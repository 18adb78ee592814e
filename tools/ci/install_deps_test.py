#!/usr/bin/env python3
"""scripts/install-deps.sh on machines of its own: a copy of the script in a
small tree whose PATH holds only the few programs it runs, with dpkg-query,
id, apt-get and npm stood in by stubs that log what they were asked.

- a fresh Debian machine (nothing installed, no npm) gets every reader's
  package, npm among them, and then the npm readers;
- a nodejs that brings its own npm (and conflicts with Debian's npm) is left
  as it is: no apt-get, the readers from that npm;
- an npm that cannot install the readers, or no npm at all, fails the script
  naming the readers.

    python3 tools/ci/install_deps_test.py
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "install-deps.sh")

# The Debian packages of the independent readers and tools the tests run.
READER_PACKAGES = ["nodejs", "npm", "linuxcnc-uspace", "qpdf", "poppler-utils", "python3-ezdxf", "python3-pil",
                   "pngcheck", "zbar-tools", "csvkit", "assimp-utils", "python3-jsonschema", "xauth"]

DPKG_QUERY = """#!/bin/sh
# dpkg-query -W -f=... PACKAGE: installed when listed in $STUB/installed.
grep -qx "$3" "$STUB/installed" 2>/dev/null && printf 'install ok installed'
exit 0
"""
ID = "#!/bin/sh\necho \"${STUB_UID:-0}\"\n"
APT_GET = """#!/bin/sh
echo "apt-get $*" >> "$STUB/log"
[ "$1" = install ] || exit 0
for p in "$@"; do
  echo "$p" >> "$STUB/installed"
  # Debian's npm package puts npm on PATH.
  [ "$p" = npm ] && cp "$STUB/npm.stub" "$STUB/bin/npm" && chmod +x "$STUB/bin/npm"
done
exit 0
"""
NPM = """#!/bin/sh
echo "npm $* in $(pwd)" >> "$STUB/log"
[ -n "$STUB_NPM_FAILS" ] && exit 1
for r in $STUB_NPM_GIVES; do mkdir -p "node_modules/$r"; done
exit 0
"""


def write(path, text, executable=False):
    with open(path, "w") as f:
        f.write(text)
    if executable:
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


def run(root, installed, npm_on_path, env_extra=None):
    """The script run in a tree of its own under `root`: its exit status,
    its messages and the stubs' log."""
    stub = os.path.join(root, "stub")
    binp = os.path.join(stub, "bin")
    os.makedirs(binp)
    os.makedirs(os.path.join(root, "tree", "scripts"))
    os.makedirs(os.path.join(root, "tree", "tests", "node"))
    shutil.copy(SCRIPT, os.path.join(root, "tree", "scripts", "install-deps.sh"))
    write(os.path.join(root, "tree", "tests", "node", "package.json"), "{}\n")
    for tool in ["sh", "grep", "dirname", "cp", "chmod", "mkdir", "cat", "pwd"]:
        os.symlink(shutil.which(tool), os.path.join(binp, tool))
    write(os.path.join(binp, "dpkg-query"), DPKG_QUERY, True)
    write(os.path.join(binp, "id"), ID, True)
    write(os.path.join(binp, "apt-get"), APT_GET, True)
    write(os.path.join(stub, "npm.stub"), NPM)
    if npm_on_path:
        write(os.path.join(binp, "npm"), NPM, True)
    write(os.path.join(stub, "installed"), "".join(p + "\n" for p in installed))
    env = {"PATH": binp, "STUB": stub, "STUB_NPM_GIVES": "gltf-validator gcode-toolpath", "HOME": root}
    env.update(env_extra or {})
    p = subprocess.run([shutil.which("bash"), os.path.join(root, "tree", "scripts", "install-deps.sh")],
                       env=env, capture_output=True, text=True)
    log_path = os.path.join(stub, "log")
    log = open(log_path).read() if os.path.exists(log_path) else ""
    readers = sorted(os.listdir(os.path.join(root, "tree", "tests", "node", "node_modules"))) \
        if os.path.isdir(os.path.join(root, "tree", "tests", "node", "node_modules")) else []
    return p.returncode, p.stdout + p.stderr, log, readers


def package_list():
    """Every package the script asks for on a machine with nothing installed."""
    with tempfile.TemporaryDirectory() as root:
        _, _, log, _ = run(root, [], False)
    for line in log.splitlines():
        if line.startswith("apt-get install"):
            return line.split()
    return []


def main():
    failures = []
    every = [p for p in package_list() if not p.startswith("-") and p not in ("apt-get", "install")]
    for p in READER_PACKAGES:
        if p not in every:
            failures.append(f"a fresh machine is not given {p}: {every}")

    # (what the machine holds, npm on PATH, extra environment,
    #  exit status, apt-get asked for npm, npm readers installed, words in the messages)
    cases = [
        ("a fresh machine", [], False, {}, 0, True, ["gcode-toolpath", "gltf-validator"], []),
        ("nodejs with its own npm", [p for p in every if p != "npm"], True, {}, 0, False,
         ["gcode-toolpath", "gltf-validator"], []),
        ("npm install fails", every, True, {"STUB_NPM_FAILS": "1"}, 1, False, [],
         ["gltf-validator gcode-toolpath", "npm install failed"]),
        ("npm leaves a reader out", every, True, {"STUB_NPM_GIVES": "gltf-validator"}, 1, False,
         ["gltf-validator"], ["gcode-toolpath", "left them out"]),
        ("npm installed but not on PATH", every, False, {}, 1, False, [],
         ["gltf-validator gcode-toolpath", "npm is not on PATH"]),
        ("not root on a fresh machine", [], False, {"STUB_UID": "1000"}, 1, False, [], ["nodejs", "npm"]),
    ]
    for name, installed, npm, extra, want_rc, want_npm_pkg, want_readers, words in cases:
        with tempfile.TemporaryDirectory() as root:
            rc, out, log, readers = run(root, installed, npm, extra)
        installs = [l.split() for l in log.splitlines() if l.startswith("apt-get install")]
        asked_npm = any("npm" in l for l in installs)
        if rc != want_rc:
            failures.append(f"{name}: exit {rc}, want {want_rc}: {out}")
        if asked_npm != want_npm_pkg:
            failures.append(f"{name}: apt-get asked for npm: {asked_npm}: {log}")
        if readers != want_readers:
            failures.append(f"{name}: readers {readers}, want {want_readers}: {out}")
        for w in words:
            if w not in out:
                failures.append(f"{name}: no '{w}' in: {out}")
    if failures:
        print("\n".join(failures))
        return 1
    print("install_deps_test: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
