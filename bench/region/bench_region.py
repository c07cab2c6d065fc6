#!/usr/bin/env python3
"""Whole-process figures of region selection at 1920x1080, in the real application.

Usage: bench_region.py <corvalinth> <launch_recorded.sh> <paint> [rounds]

One 1920x1080 X screen with a window manager (openbox), the application driven as in the
end-to-end tests (tests/e2e_region), its keys and mouse through XTest (cvl_region_probe, built
beside the painter). Figures, each a median over the rounds:
  painted:  from the Ctrl+Shift+7 key press to the frozen screen painted on the monitor (a pixel
            of the screen read back from the X server turns to the dimmed frozen screen), with
            hide-on-capture on and off;
  release:  from the mouse button's release to the capture in the main window's list (stamped
            inside the main page by a mutation observer);
  stall:    the longest gap between main-loop answers (a command round trip from the main page,
            over and over) while another program pastes a copied 3840x2160 image (xclip -o),
            beside the longest gap with no paste;
  memory:   proportional set size of the program's processes before the hidden overlays are
            built, once they are, and after a selection has used them.
When flameshot is installed (Debian's, bench only), `flameshot gui` is timed the same way in the
same X server (launch to dimmed screen) and the ratio printed.
"""
import base64
import os
import runpy
import shutil
import statistics
import subprocess
import sys
import time

EXE, WRAPPER, PAINT = sys.argv[1:4]
ROUNDS = int(sys.argv[4]) if len(sys.argv) > 4 else 15
HERE = os.path.dirname(os.path.abspath(__file__))
sys.argv = [sys.argv[0], EXE, WRAPPER, PAINT, "bench"]
e2e = runpy.run_path(os.path.join(HERE, "..", "..", "tests", "e2e_region", "region_e2e.py"), run_name="bench")
wait_until = e2e["wait_until"]
PROBE = e2e["PROBE"]
SPOT = (1900, 1060)  # a corner no window of the program covers

WATCH_LIST = """
const head = () => { const li = document.querySelector('.capture-list li'); return li ? li.dataset.id : null; };
const before = head();
window.__listStamp = null;
new MutationObserver((m, obs) => {
  if (head() !== before) { window.__listStamp = Date.now(); obs.disconnect(); }
}).observe(document.body, {childList: true, subtree: true, attributes: true});
"""


def probe(s, *args):
    r = s.x(PROBE, *args)
    if r.returncode != 0:
        raise e2e["Failure"]("probe %s: exit %d" % (args, r.returncode))
    return {k: float(v) for k, v in (kv.split("=") for kv in r.stdout.split())}


def median_line(name, values, unit="ms"):
    return "  %-44s median %6.1f %s (min %.1f, max %.1f, n=%d)" % (
        name, statistics.median(values), unit, min(values), max(values), len(values))


def pss_kb(root_pid):
    """PSS of a process and its descendants (the web and network processes)."""
    pids, total = [root_pid], 0
    out = subprocess.run(["ps", "-e", "-o", "pid=,ppid="], capture_output=True, text=True).stdout
    children = {}
    for line in out.splitlines():
        pid, ppid = (int(x) for x in line.split())
        children.setdefault(ppid, []).append(pid)
    i = 0
    while i < len(pids):
        pids += children.get(pids[i], [])
        i += 1
    for pid in pids:
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def overlay_windows(s):
    return len(s.x("xdotool", "search", "--name", "^" + e2e["OVERLAY_TITLE"] + "$").stdout.split())


def run_app(hide):
    s = e2e["Session"]({"hideOnCapture": hide}, single=True)
    try:
        d = e2e["Driver"](s)
        pid = int(d._read("pid"))
        memory = None
        if hide:
            before = pss_kb(pid)
            e2e["warm_overlays"](s)
            time.sleep(3)
            memory = [before, pss_kb(pid)]
        else:
            e2e["warm_overlays"](s)
            time.sleep(1)
        painted, releases, flashes = [], [], 0
        for n in range(ROUNDS + 1):
            time.sleep(0.3)
            shot = probe(s, "painted", str(SPOT[0]), str(SPOT[1]), "ctrl+shift+7")
            t = shot["painted_ms"]
            # Something other than the frozen screen showed first (a blank or stale page).
            flashes += n > 0 and shot["first"] != shot["settled"]
            d.run(WATCH_LIST)
            got = probe(s, "drag", "100", "100", "300", "250")
            stamp = wait_until(lambda: d.run("return window.__listStamp"), 10, "the capture in the list")
            wait_until(lambda: e2e["overlays_gone"](s), 10, "overlays closed")
            if n == 0:
                continue  # the first one after start-up
            painted.append(t)
            releases.append(stamp - got["released_at"])
        if memory:
            time.sleep(1)
            memory.append(pss_kb(pid))
        stall = paste_stall(s, d) if hide else None
        return painted, releases, memory, stall, flashes
    finally:
        s.close()


HEARTBEAT = e2e["HEARTBEAT"]


def paste_stall(s, d):
    noise = os.urandom(3840 * 3)
    png = e2e["write_png"](3840, 2160, lambda y: noise if 900 <= y < 1300 else bytes([y % 256, (y * 3) % 256, 90]) * 3840)
    r = d.invoke("copy_image", {"dataUrl": "data:image/png;base64," + base64.b64encode(png).decode()})
    assert r == {"ok": True, "value": None}, r
    idle, pasting = [], []
    for _ in range(ROUNDS):
        for bucket, paste in ((idle, False), (pasting, True)):
            d.run(HEARTBEAT)
            time.sleep(0.1)
            if paste:
                got = s.clipboard_png()
                assert got == png, "the paste differs from the copied PNG"
            else:
                time.sleep(0.3)
            d.run("window.__beat.run = false")
            gaps = d.run("return window.__beat.gaps")[1:]
            bucket.append(max(gaps))
    return idle, pasting


def run_flameshot():
    """`flameshot gui` in the same kind of X server, its daemon already running."""
    if not shutil.which("flameshot") or not shutil.which("dbus-run-session"):
        return None
    s = e2e["Session"]({}, single=True)
    try:
        script = ("flameshot >/dev/null 2>&1 & sleep 3; for i in $(seq %d); do "
                  "%s painted %d %d exec flameshot gui; sleep 0.5; xdotool key Escape; sleep 0.7; done; kill %%1"
                  % (ROUNDS + 1, PROBE, SPOT[0], SPOT[1]))
        r = subprocess.run(["dbus-run-session", "--", "sh", "-c", script], env=s.env, capture_output=True,
                           text=True, timeout=600)
        times = [float(line.split("=")[1]) for line in r.stdout.split() if line.startswith("painted_ms=")]
        return times[1:] if len(times) > 1 else None
    finally:
        s.close()


def main():
    results = {}
    for hide in (True, False):
        results[hide] = run_app(hide)
        painted, releases, memory, stall, flashes = results[hide]
        print("hideOnCapture=%s  rounds=%d" % (hide, ROUNDS))
        print(median_line("Ctrl+Shift+7 -> frozen screen painted:", painted))
        print("  rounds where another picture showed before the frozen screen: %d" % flashes)
        print(median_line("mouse release -> capture in the list:", releases))
        if memory:
            b, w, u = memory
            print("  memory (PSS, program and its web processes): before overlays %.0f MB, with the "
                  "hidden overlays %.0f MB (+%.0f), after a selection %.0f MB (+%.0f)" % (
                      b / 1024, w / 1024, (w - b) / 1024, u / 1024, (u - b) / 1024))
        if stall:
            idle, pasting = stall
            print(median_line("longest main-loop gap, no paste:", idle))
            print(median_line("longest main-loop gap, 4K paste by xclip:", pasting))
    fs = run_flameshot()
    if fs:
        print("flameshot gui (daemon running)  rounds=%d" % len(fs))
        print(median_line("launch -> dimmed screen painted:", fs))
        for hide in (True, False):
            print("  ratio ours/flameshot, hideOnCapture=%s: %.2f" % (
                hide, statistics.median(results[hide][0]) / statistics.median(fs)))
    else:
        print("flameshot not installed: no side-by-side figure")


if __name__ == "__main__":
    main()
