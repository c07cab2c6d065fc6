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
import tempfile
import time

TITLE = "Corvalinth Screen Capture 1.7.0"


def start_x():
    r, w = os.pipe()
    x = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"],
                         pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r) as f:
        return x, ":" + f.readline().strip()


def fresh_env(display):
    tmp = tempfile.mkdtemp(prefix="cvl-bench-")
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_", "WEBKIT_"))}
    for sub in ("data", "config", "runtime", "cache", "home"):
        os.makedirs(os.path.join(tmp, sub), mode=0o700)
    env.update(DISPLAY=display, XDG_DATA_HOME=tmp + "/data", XDG_CONFIG_HOME=tmp + "/config",
               XDG_RUNTIME_DIR=tmp + "/runtime", XDG_CACHE_HOME=tmp + "/cache", HOME=tmp + "/home",
               DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + tmp + "/no-bus", NO_AT_BRIDGE="1")
    return tmp, env


def descendants(pid):
    children = {}
    for p in os.listdir("/proc"):
        if p.isdigit():
            try:
                with open("/proc/%s/stat" % p) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(p))
            except (OSError, ValueError, IndexError):
                pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def pss_kb(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def comm(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return "?"


def main():
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    exe = os.path.join(build, "corvalinth")
    x, display = start_x()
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
