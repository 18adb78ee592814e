#!/usr/bin/env python3
"""The seed runner stopped: a run of slow stand-in seeds sent two signals one
after the other (an interrupt, then a hang-up, as a closing terminal sends)
exits at once with the first signal's status, says it stopped, and leaves no
seed's process or temporary folder behind.

    python3 tools/ci/kitchen_gen_test.py
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

RUNNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "kitchen_gen.py")


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


def main():
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        # The stand-in seed: writes its process id where the test reads it,
        # then waits far longer than the test does.
        pids = os.path.join(scratch, "pids")
        os.mkdir(pids)
        binary = os.path.join(scratch, "seed")
        with open(binary, "w") as f:
            f.write("#!/bin/sh\necho $$ > %s/$MORVEL_KITCHEN_SEEDS\nexec sleep 120\n" % pids)
        os.chmod(binary, 0o755)
        env = dict(os.environ, TMPDIR=scratch)
        run = subprocess.Popen([sys.executable, RUNNER, "1-6", "--jobs", "3", "--binary", binary, "--findings",
                                os.path.join(scratch, "findings")], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               env=env)
        deadline = time.monotonic() + 30
        while len(os.listdir(pids)) < 3 and time.monotonic() < deadline:
            time.sleep(0.05)
        seeds = []
        for name in os.listdir(pids):
            with open(os.path.join(pids, name)) as f:
                text = f.read().strip()
            if text:
                seeds.append(int(text))
        if len(seeds) < 3:
            failures.append("the runner did not start three seeds at once (%d)" % len(seeds))
        run.send_signal(signal.SIGINT)
        run.send_signal(signal.SIGHUP)
        try:
            out, _ = run.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            run.kill()
            out, _ = run.communicate()
            failures.append("the runner did not end within 20 s of two signals")
        text = out.decode("utf-8", "replace")
        # Either signal may be the one taken first; the other is left to it.
        statuses = {128 + signal.SIGINT, 128 + signal.SIGHUP}
        if run.returncode not in statuses:
            failures.append("exit status %s, not one of %s" % (run.returncode, sorted(statuses)))
        elif "kitchen_gen: stopped by signal %d" % (run.returncode - 128) not in text:
            failures.append("no line says the run stopped: %r" % text[-300:])
        if text.count("stopped by signal") != 1 or "warning" in text:
            failures.append("the stop is not said once and alone: %r" % text[-300:])
        for pid in seeds:
            if alive(pid):
                failures.append("seed process %d is left running" % pid)
                os.kill(pid, signal.SIGKILL)
        left = [n for n in os.listdir(scratch) if n.startswith("kitchen-gen-")]
        if left:
            failures.append("temporary folders left: %s" % ", ".join(left))
    for f in failures:
        print("kitchen_gen_test: FAIL: %s" % f)
    if failures:
        return 1
    print("kitchen_gen_test: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
