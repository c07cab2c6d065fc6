#!/usr/bin/env python3
"""Whole-process figures of the lean paths, with their peers measured in the same run, on a
private 1920x1080 Xvfb showing a dense screen of text in three columns.

Usage: bench_lean.py <build dir> [runs]      (runs: default 15; installs scrot, maim and
                                               tesseract-ocr when missing: they are peers, not
                                               dependencies)
  --version          median wall time against `scrot --version` and `maim --version`
  capture --out      median wall time against `scrot -M 0` and `maim` (the whole screen, which is
                     the one monitor here) on the same pixels, pair by pair
  capture --ocr      wall time, peak memory (largest process) and character error with reading
                     order counted, against the `tesseract` command on the same PNG (as installed,
                     and limited to one thread: its OpenMP threads suffer most on a busy machine)
  text capture       resident memory of the application's main process before a text capture
                     (Ctrl+Shift+8 and a drag over the screen), right after it, and 15 s later;
                     the same for one recognition in a process of its own (bench_native_ocr --idle)
  idle PSS           every process of the application 10 s after start, windowed and hidden
                     (--autostart)
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bench_support import comm, descendants, fresh_env, start_x, status_kb  # noqa: E402


def fresh_profile(display):
    """A fresh profile whose agreement is accepted: the main window starts its shell (shortcuts,
    the capture list)."""
    return fresh_env(display, '{"eulaAccepted": "1.1", "language": "es"}')

TITLE = "Corvalinth Screen Capture 1.7.0"
OVERLAY_TITLE = "Seleccionar región"


def ensure_peers():
    missing = [p for p, exe in (("scrot", "scrot"), ("maim", "maim"), ("tesseract-ocr", "tesseract")) if not shutil.which(exe)]
    if missing:
        subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", *missing], check=True,
                       stdout=subprocess.DEVNULL)


def timed(cmd, env, cwd=None):
    """Wall seconds, peak resident KB of the process, its standard output."""
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    return time.perf_counter() - t0, usage.ru_maxrss, out


def pairs(a, b, env, runs, cwd=None):
    ta, tb = [], []
    for _ in range(runs):
        ta.append(timed(a, env, cwd)[0])
        tb.append(timed(b, env, cwd)[0])
    ratios = [x / y for x, y in zip(ta, tb)]
    return statistics.median(ta), statistics.median(tb), statistics.median(ratios)


def private_kb(pid, fields=("Private_Clean:", "Private_Dirty:")):
    """Pages of the process alone (what PSS holds besides its share of pages other processes of
    the machine also map: that share moves with whatever else runs). With only
    "Private_Dirty:", the pages the process wrote itself (heaps, stacks, the pages' script heaps):
    library pages that no other process happens to map count as private clean, so the first
    figure still grows on a machine where nothing else runs."""
    total = 0
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith(fields):
                    total += int(line.split()[1])
    except OSError:
        pass
    return total


def pss_report(pid):
    per = [(comm(p), status_kb(p, "Pss:"), private_kb(p), private_kb(p, ("Private_Dirty:",)))
           for p in descendants(pid)]
    pss = sum(k for _, k, _, _ in per)
    private = sum(k for _, _, k, _ in per)
    written = sum(k for _, _, _, k in per)
    return "%.1f MB PSS, %.1f MB private, %.1f MB written (%s)" % (
        pss / 1024, private / 1024, written / 1024,
        ", ".join("%s %.1f/%.1f/%.1f" % (n, k / 1024, u / 1024, w / 1024) for n, k, u, w in per if k))


def wait_until(fn, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        v = fn()
        if v:
            return v
        time.sleep(0.05)
    raise RuntimeError("timed out: " + what)


def visible(env, title):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"], env=env,
                       capture_output=True, text=True)
    return r.stdout.split()


def x(env, *cmd):
    return subprocess.run(list(cmd), env=env, capture_output=True, text=True, timeout=30)


def text_capture(exe, env):
    app = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_until(lambda: visible(env, TITLE), 60, "the main window")
        time.sleep(10)
        before = status_kb(app.pid, "VmRSS:")
        before_split = (status_kb(app.pid, "RssAnon:"), status_kb(app.pid, "RssFile:"), status_kb(app.pid, "RssShmem:"))
        # The text capture a user makes: the shortcut, then a drag over the text.
        def overlay():
            x(env, "xdotool", "key", "--clearmodifiers", "ctrl+shift+8")
            return wait_until_quiet(lambda: visible(env, OVERLAY_TITLE), 3)
        wait_until(overlay, 60, "the region overlay")
        time.sleep(0.5)
        x(env, "xdotool", "mousemove", "10", "60")
        x(env, "xdotool", "mousedown", "1")
        for t in (0.25, 0.5, 0.75, 1.0):
            x(env, "xdotool", "mousemove", str(int(10 + 1890 * t)), str(int(60 + 960 * t)))
            time.sleep(0.03)
        x(env, "xdotool", "mouseup", "1")
        t0 = time.monotonic()
        wait_until(lambda: "quarterly" in x(env, "xclip", "-o", "-selection", "clipboard").stdout, 120,
                   "the recognised text on the clipboard")
        took = time.monotonic() - t0
        after = status_kb(app.pid, "VmRSS:")
        time.sleep(15)
        later = status_kb(app.pid, "VmRSS:")
        later_split = (status_kb(app.pid, "RssAnon:"), status_kb(app.pid, "RssFile:"), status_kb(app.pid, "RssShmem:"))
        print("text capture: %.2f s to the clipboard; main process RSS %.1f MB before, %.1f MB right "
              "after, %.1f MB 15 s later (%+.1f MB: private data %+.1f, mapped files %+.1f, shared "
              "memory %+.1f)" % (took, before / 1024, after / 1024, later / 1024, (later - before) / 1024,
                                 *((l - b) / 1024 for l, b in zip(later_split, before_split))))
    finally:
        app.terminate()
        app.wait()


def wait_until_quiet(fn, seconds):
    try:
        return wait_until(fn, seconds, "")
    except RuntimeError:
        return None


def idle_pss(exe, env, args, label, seconds=10):
    app = subprocess.Popen([exe, *args], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not args:
            wait_until(lambda: visible(env, TITLE), 60, "the main window")
        else:
            wait_until(lambda: any(comm(p).startswith("WebKitWeb") for p in descendants(app.pid)) or
                       time.sleep(0.2), 60, "the web process")
        time.sleep(seconds)
        print("idle %s, %d s: %s" % (label, seconds, pss_report(app.pid)))
    finally:
        app.terminate()
        app.wait()


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    exe = os.path.join(build, "corvalinth")
    screen_tool = os.path.join(build, "bench", "cli", "bench_screen")
    ensure_peers()
    x_server, display = start_x()
    work = tempfile.mkdtemp(prefix="cvl-lean-")
    shown = None
    try:
        tmp, env = fresh_profile(display)
        subprocess.run([screen_tool, "write", work], check=True)
        shown = subprocess.Popen([screen_tool, "show", os.path.join(work, "columns.png")], env=env,
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if shown.stdout.readline().strip() != "shown":
            raise RuntimeError("the text screen could not be shown")
        print("load average at start: %s" % open("/proc/loadavg").read().split()[0])

        a, b, r = pairs([exe, "--version"], ["scrot", "--version"], env, runs * 2)
        print("--version: %.1f ms; scrot --version %.1f ms (ratio %.2f)" % (a * 1e3, b * 1e3, r))
        a, b, r = pairs([exe, "--version"], ["maim", "--version"], env, runs * 2)
        print("--version: %.1f ms; maim --version %.1f ms (ratio %.2f)" % (a * 1e3, b * 1e3, r))

        a, b, r = pairs([exe, "capture", "--out", "a.png"], ["scrot", "-o", "-M", "0", "b.png"], env, runs, work)
        print("capture --out: %.1f ms; scrot -M 0 %.1f ms; median pair ratio %.2f" % (a * 1e3, b * 1e3, r))
        a, b, r = pairs([exe, "capture", "--out", "a.png"], ["maim", "c.png"], env, runs, work)
        print("capture --out: %.1f ms; maim %.1f ms; median pair ratio %.2f" % (a * 1e3, b * 1e3, r))

        png = os.path.join(work, "columns.png")
        truth = os.path.join(work, "columns.txt")
        ours, theirs, single = [], [], []
        one_thread = dict(env, OMP_THREAD_LIMIT="1")
        for _ in range(3):
            ours.append(timed([exe, "capture", "--ocr"], env))
            theirs.append(timed(["tesseract", png, "stdout"], env))
            single.append(timed(["tesseract", png, "stdout"], one_thread))
        for name, res in (("ours", ours), ("tesseract", theirs)):
            with open(os.path.join(work, name + ".txt"), "wb") as f:
                f.write(res[-1][2])
        cer = {n: subprocess.run([screen_tool, "score", truth, os.path.join(work, n + ".txt")],
                                 capture_output=True, text=True).stdout.strip() for n in ("ours", "tesseract")}
        wo, wt = statistics.median(r[0] for r in ours), statistics.median(r[0] for r in theirs)
        print("capture --ocr: %.2f s, peak %.0f MB, character error %s%%; tesseract %.2f s, peak %.0f MB, "
              "character error %s%%; wall ratio %.2f" % (
                  wo, max(r[1] for r in ours) / 1024, cer["ours"], wt, max(r[1] for r in theirs) / 1024,
                  cer["tesseract"], wo / wt))
        ws = statistics.median(r[0] for r in single)
        print("  tesseract on one thread (OMP_THREAD_LIMIT=1): %.2f s, peak %.0f MB; wall ratio %.2f" % (
            ws, max(r[1] for r in single) / 1024, wo / ws))
        shutil.rmtree(tmp, ignore_errors=True)

        tmp, env = fresh_profile(display)
        try:
            text_capture(exe, env)
        except RuntimeError as e:
            print("text capture: not measured (%s)" % e)
        shutil.rmtree(tmp, ignore_errors=True)
        idle = subprocess.run([os.path.join(build, "bench", "native_ocr", "bench_native_ocr"), "--idle"],
                              capture_output=True, text=True).stdout.strip()
        print("recognition of the dense screen in one process: " + idle)
        for args, label in (([], "windowed"), (["--autostart"], "hidden")):
            tmp, env = fresh_profile(display)
            idle_pss(exe, env, args, label)
            shutil.rmtree(tmp, ignore_errors=True)
    finally:
        if shown:
            shown.stdin.close()
            shown.wait()
        x_server.terminate()
        x_server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
