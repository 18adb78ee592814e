#!/usr/bin/env python3
"""Generated kitchens, built and checked as a shop checks them, on many cores.

    python3 tools/ci/kitchen_gen.py 1-300                 # seeds 1 to 300 on every core
    python3 tools/ci/kitchen_gen.py 1-300 --jobs 6 --timeout 600 --findings /tmp/findings

Runs the test case KitchenGen (src/morvel/addin_tests/kitchen_gen_test.cpp)
once per seed, each in a process of its own (MORVEL_KITCHEN_SEEDS=N), at most
--jobs at a time (default: every core) and each for at most --timeout seconds
(default 900; a seed that runs longer is stopped, its process group ended,
and counted as a finding "timeout"). A kitchen with a finding keeps its
design file in --findings (default out/kitchen_gen/) and its output beside it
(kitchen_N.log). Prints a line per seed as it ends, then the seed range, the
counts per check, the drawn profiles built, refused (for a reason the docs
give) and failed, each refusal's and failure's line, how many of the kitchens
that drew each feature show it built, and the time. Exits 0 when no seed has a finding, 1 when
one has, 2 on bad arguments or a missing test binary.
"""
import argparse
import collections
import concurrent.futures
import os
import re
import shutil
import signal
import subprocess
import tempfile
import sys
import threading
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BINARY = os.path.join(ROOT, "build", "bin", "morvel_addin_tests")
CHECKS = re.compile(r"kitchen_gen: seed (\d+) checks:(.*)")
REFUSED = re.compile(r"kitchen_gen: (build|cutlist|post-gcode|price) refused: (.*)")
PROFILES = re.compile(r"kitchen_gen: seed \d+ profiles: built=(\d+) refused=(\d+) failed=(\d+)")
PROFILE = re.compile(r"kitchen_gen: profile (refused|failed): (.*)")
DRAWN = re.compile(r"kitchen_gen: seed \d+: (.*)")
BUILT = re.compile(r"kitchen_gen: seed \d+ built: (.*)")


def parse_seeds(text):
    seeds = []
    for word in re.split(r"[\s,]+", text.strip()):
        if not word:
            continue
        m = re.fullmatch(r"(\d+)(?:-(\d+))?", word)
        if not m or (m.group(2) and int(m.group(2)) < int(m.group(1))):
            raise argparse.ArgumentTypeError("not a seed or a range of seeds: %r" % word)
        lo = int(m.group(1))
        hi = int(m.group(2)) if m.group(2) else lo
        seeds.extend(range(lo, hi + 1))
    if not seeds:
        raise argparse.ArgumentTypeError("no seed given")
    return seeds


# The seeds' processes running now, each the leader of its own group, so
# that a stopped run ends every one of them and leaves nothing behind, with
# each one's temporary folder.
RUNNING = {}
LOCK = threading.Lock()
STOPPING = threading.Event()


def remove_tree(path):
    def said(_func, name, exc):
        # Gone already (a stopped run's signal removed it first): as asked.
        if isinstance(exc[1] if isinstance(exc, tuple) else exc, FileNotFoundError):
            return
        print("kitchen_gen: warning: cannot remove %s: %s" % (name, exc[1] if isinstance(exc, tuple) else exc),
              file=sys.stderr, flush=True)
    shutil.rmtree(path, onerror=said)


def stop(signum, _frame):
    # A second signal (a terminal's hang-up after its interrupt, say) comes
    # while the first is still ending the seeds, in this same thread and
    # with LOCK held: it leaves the ending to the first.
    if STOPPING.is_set():
        return
    STOPPING.set()
    # LOCK is held to the process's end: no seed makes or leaves a folder
    # once the stop has begun, so every folder made is among RUNNING here.
    with LOCK:
        for proc, tmp in RUNNING.items():
            try:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
            except ProcessLookupError:
                pass
            remove_tree(tmp)
        print("kitchen_gen: stopped by signal %d" % signum, flush=True)
        os._exit(128 + signum)


def run_seed(seed, binary, findings, timeout):
    start = time.monotonic()
    # Each seed's temporary folders are made in a folder of its own, removed
    # when the seed ends, whichever way: a seed stopped outright cannot remove
    # its own. The folder is made and removed with LOCK held, so a stop
    # (which holds LOCK to the end) finds it among RUNNING or never made.
    with LOCK:
        if STOPPING.is_set():
            return seed, "stopped", {}, [], [], [], True, 0.0, None, []
        tmp = tempfile.mkdtemp(prefix="kitchen-gen-%d-" % seed)
        env = dict(os.environ, MORVEL_KITCHEN_SEEDS=str(seed), MORVEL_KITCHEN_FINDINGS=findings, TMPDIR=tmp)
        try:
            proc = subprocess.Popen([binary, "--gtest_filter=Seeds/KitchenGen.*"], stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, env=env, cwd=ROOT, start_new_session=True)
        except BaseException:
            remove_tree(tmp)
            raise
        RUNNING[proc] = tmp
    try:
        out, _ = proc.communicate(timeout=timeout)
        status = proc.returncode
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, _ = proc.communicate()
        status = "timeout"
    finally:
        with LOCK:
            RUNNING.pop(proc, None)
            remove_tree(tmp)
    text = out.decode("utf-8", "replace")
    checks = {}
    m = CHECKS.search(text)
    if m:
        for item in m.group(2).split():
            name, _, verdict = item.partition("=")
            checks[name] = verdict
    refused = REFUSED.findall(text)
    m = PROFILES.search(text)
    profiles = tuple(int(n) for n in m.groups()) if m else None
    verdicts = PROFILE.findall(text)
    m = DRAWN.search(text)
    drawn = m.group(1).split() if m else []
    m = BUILT.search(text)
    built = m.group(1).split() if m else []
    finding = status != 0
    if finding:
        os.makedirs(findings, exist_ok=True)
        with open(os.path.join(findings, "kitchen_%d.log" % seed), "w", encoding="utf-8") as f:
            f.write(text)
    return seed, status, checks, refused, drawn, built, finding, time.monotonic() - start, profiles, verdicts


def completed(futures):
    """The futures as each one ends. The main thread wakes every 0.2 s while
    it waits: a signal that another thread took is handled only in the main
    thread, when it next runs."""
    pending = set(futures)
    while pending:
        done, pending = concurrent.futures.wait(pending, timeout=0.2,
                                                return_when=concurrent.futures.FIRST_COMPLETED)
        yield from done


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("seeds", type=parse_seeds, help='seeds, e.g. "1-300" or "4 9 12-20"')
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--timeout", type=float, default=900.0, help="seconds per seed")
    ap.add_argument("--findings", default=os.path.join(ROOT, "out", "kitchen_gen"))
    ap.add_argument("--binary", default=BINARY)
    ap.add_argument("--designs", help="a folder of design files an earlier generator drew (kitchen_N.morvel.json, "
                    "features.txt): each seed builds its file instead of drawing anew")
    args = ap.parse_args()
    if not os.access(args.binary, os.X_OK):
        print("kitchen_gen: no test binary at %s (build the morvel_addin_tests target first)" % args.binary)
        return 2
    if args.jobs < 1 or args.timeout <= 0:
        print("kitchen_gen: --jobs must be 1 or more and --timeout more than 0")
        return 2
    findings = os.path.abspath(args.findings)
    if args.designs:
        if not os.path.isfile(os.path.join(args.designs, "features.txt")):
            print("kitchen_gen: --designs %s holds no features.txt" % args.designs)
            return 2
        os.environ["MORVEL_KITCHEN_DESIGNS"] = os.path.abspath(args.designs)
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, stop)
    start = time.monotonic()
    counts = collections.defaultdict(collections.Counter)
    refusals = collections.Counter()
    drawn = [0, 0, 0]  # profiles built, refused, failed
    verdict_lines = collections.Counter()
    drawn_count, built_count = collections.Counter(), collections.Counter()
    found = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(run_seed, s, args.binary, findings, args.timeout) for s in args.seeds]
        for fut in completed(futures):
            seed, status, checks, refused, features, built, finding, secs, profiles, verdicts = fut.result()
            for name, verdict in checks.items():
                counts[name][verdict] += 1
            if profiles:
                drawn = [a + b for a, b in zip(drawn, profiles)]
            for verdict, line in verdicts:
                # The reason, without the cabinet's number: one count per kind.
                verdict_lines["%s: %s" % (verdict, re.sub(r"Cabinet \d+", "Cabinet N", line))] += 1
            drawn_count.update(features)
            built_count.update(built)
            for step, why in refused:
                refusals["%s: %s" % (step, why)] += 1
            failed = [n for n, v in checks.items() if v != "ok"]
            if status == "timeout":
                failed.append("timeout")
            elif not checks and status != 0:
                failed.append("crash (exit %s)" % status)
            if finding:
                found.append((seed, failed))
            print("seed %d: %s in %.0f s%s" % (seed, "FINDING " + ",".join(failed) if finding else "ok", secs,
                                                "".join("; %s refused" % s for s, _ in refused)), flush=True)
    secs = time.monotonic() - start
    print("\nkitchen_gen: seeds %d-%d (%d kitchens), %d jobs, %.0f s (%.1f min)" %
          (min(args.seeds), max(args.seeds), len(args.seeds), args.jobs, secs, secs / 60))
    for name in sorted(counts):
        c = counts[name]
        print("  %-16s %s" % (name, ", ".join("%s %d" % (v, c[v]) for v in sorted(c))))
    print("  profiles: built %d, refused %d, failed %d (%d drawn)" % (drawn[0], drawn[1], drawn[2], sum(drawn)))
    for line, n in sorted(verdict_lines.items()):
        print("  profile %s x%d" % (line, n))
    # The features the built kitchens show, of those the generator drew
    # (only the features the seed test looks for are counted as built).
    for feature in sorted(built_count):
        print("  built %-22s in %d of the %d seeds that drew it" % (feature, built_count[feature], drawn_count[feature]))
    for why, n in sorted(refusals.items()):
        print("  refused x%d: %s" % (n, why))
    for seed, failed in sorted(found):
        print("  FINDING seed %d (%s): %s" % (seed, ", ".join(failed) or "failed",
                                              os.path.join(findings, "kitchen_%d.morvel.json" % seed)))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
