#!/usr/bin/env python3
"""Whole-process figures of the shell, each on a private Xvfb with temporary XDG folders.

Usage: bench_shell.py <build dir> [runs]
  start to window shown: median over <runs> starts (default 7), each with a fresh data folder
  idle PSS: the application and every process it started (web, network, sandbox helpers), 5 s
            after the window was shown
  bridge:   bench_shell_bridge (no-op round trip, an 8 MB reply), timed inside the page
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bench_support import comm, descendants, fresh_env, pss_kb, start_x  # noqa: E402

TITLE = "Corvalinth Screen Capture 1.7.0"


def main():
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    exe = os.path.join(build, "corvalinth")
    x, display = start_x((1600, 1000))
    try:
        starts = []
        for i in range(runs):
            tmp, env = fresh_env(display)
            t0 = time.monotonic()
            app = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # xdotool's own --sync polls only twice a second; poll every 5 ms instead.
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline:
                found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + TITLE + "$"],
                                       env=env, capture_output=True, timeout=10)
                if found.returncode == 0 and found.stdout.strip():
                    break
                time.sleep(0.005)
            starts.append((time.monotonic() - t0) * 1000)
            if i == runs - 1:
                time.sleep(5)
                procs = descendants(app.pid)
                per = [(comm(p), pss_kb(p)) for p in procs]
                total = sum(k for _, k in per)
                print("idle PSS: %.1f MB  (%s)" % (total / 1024, ", ".join(
                    "%s %.1f" % (n, k / 1024) for n, k in per if k)))
            app.terminate()
            app.wait()
            shutil.rmtree(tmp, ignore_errors=True)
        print("start to window shown: median %.0f ms, min %.0f, max %.0f over %d starts" % (
            statistics.median(starts), min(starts), max(starts), runs))
        tmp, env = fresh_env(display)
        out = subprocess.run([os.path.join(build, "bench", "shell", "bench_shell_bridge")], env=env,
                             capture_output=True, text=True, timeout=300).stdout.strip().splitlines()
        shutil.rmtree(tmp, ignore_errors=True)
        print("bridge:", out[-1] if out else "(no output)")
    finally:
        x.terminate()
        x.wait()


if __name__ == "__main__":
    main()
