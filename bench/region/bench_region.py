#!/usr/bin/env python3
"""Whole-process figures of region selection at 1920x1080, in the real application.

Usage: bench_region.py <corvalinth> <launch_recorded.sh> <paint> [rounds]

One Xvfb screen of 1920x1080 with a window manager, the application driven as in the
end-to-end tests (tests/e2e_region). Two figures, each a median over the rounds:
  open:    from the page's `open_region_overlay` call to the overlay page showing the frozen
           screen (stamped inside the overlay page when its background is set, next frame);
  release: from the mouse button's release (xdotool) to the capture in the main window's list
           (stamped inside the main page by a mutation observer on the list).
Both clocks are the machine's wall clock (Date.now() in the pages, time.time() here).
Run with hide-on-capture on (the default, which adds the 120 ms wait) and off.
"""
import os
import runpy
import statistics
import sys
import time

EXE, WRAPPER, PAINT = sys.argv[1:4]
ROUNDS = int(sys.argv[4]) if len(sys.argv) > 4 else 15
HERE = os.path.dirname(os.path.abspath(__file__))
sys.argv = [sys.argv[0], EXE, WRAPPER, PAINT, "bench"]
e2e = runpy.run_path(os.path.join(HERE, "..", "..", "tests", "e2e_region", "region_e2e.py"), run_name="bench")
Failure, wait_until = e2e["Failure"], e2e["wait_until"]

# Runs in the overlay page: answers the wall-clock time of the first frame that shows the frozen
# screen, and whether it was already showing when the script began.
STAMP_OVERLAY = """
const done = arguments[arguments.length - 1];
const o = () => document.querySelector('.overlay');
const already = !!o() && o().dataset.frozen === '1';
const tick = () => {
  if (o() && o().dataset.frozen === '1') requestAnimationFrame(() => done({t: Date.now(), already}));
  else setTimeout(tick, 1);
};
tick();
"""

WATCH_LIST = """
window.__listStamp = null;
const list = document.querySelector('.capture-list');
new MutationObserver((m, obs) => {
  if (m.some((r) => r.addedNodes.length > 0)) { window.__listStamp = Date.now(); obs.disconnect(); }
}).observe(list, {childList: true});
"""


def overlay_handle(d):
    handles = d.req("GET", "/session/%s/window/handles" % d.sid)
    others = [h for h in handles if h != d.main_handle]
    return others[0] if others else None


def one_round(s, d):
    t0 = time.time()
    d.req("POST", "/session/%s/execute/async" % d.sid, {"script": """
        const done = arguments[arguments.length - 1];
        window.webkit.messageHandlers.cvl.postMessage({cmd: 'open_region_overlay',
          args: {legacy: true, coords: false, text: false}}).then(() => done(null), e => done(String(e)));
    """, "args": []})
    h = wait_until(lambda: overlay_handle(d), 10, "the overlay's page", step=0.002)
    d.req("POST", "/session/%s/window" % d.sid, {"handle": h})
    stamp = d.req("POST", "/session/%s/execute/async" % d.sid, {"script": STAMP_OVERLAY, "args": []})
    d.req("POST", "/session/%s/window" % d.sid, {"handle": d.main_handle})
    open_ms = (stamp["t"] / 1000.0 - t0) * 1000
    d.run(WATCH_LIST)
    s.x("xdotool", "mousemove", "100", "100")
    s.x("xdotool", "mousedown", "1")
    s.x("xdotool", "mousemove", "200", "180")
    s.x("xdotool", "mousemove", "300", "250")
    t1 = time.time()
    s.x("xdotool", "mouseup", "1")
    t_list = wait_until(lambda: d.run("return window.__listStamp"), 10, "the capture in the list")
    release_ms = (t_list / 1000.0 - t1) * 1000
    wait_until(lambda: not s.windows_titled(e2e["OVERLAY_TITLE"]), 10, "overlays closed")
    return open_ms, release_ms, stamp["already"]


def run(hide):
    s = e2e["Session"]({"hideOnCapture": hide}, single=True)
    try:
        d = e2e["Driver"](s)
        opens, releases, late = [], [], 0
        one_round(s, d)  # warm-up: first web process page load, first decode
        for _ in range(ROUNDS):
            o, r, already = one_round(s, d)
            opens.append(o)
            releases.append(r)
            late += already
            time.sleep(0.2)
        print("hideOnCapture=%s  rounds=%d" % (hide, ROUNDS))
        print("  open_region_overlay -> frozen screen shown: median %.0f ms (min %.0f, max %.0f)%s" % (
            statistics.median(opens), min(opens), max(opens),
            "; %d rounds already showing when stamped (upper bounds)" % late if late else ""))
        print("  mouse release -> capture in the list:      median %.0f ms (min %.0f, max %.0f)" % (
            statistics.median(releases), min(releases), max(releases)))
    finally:
        s.close()


if __name__ == "__main__":
    run(True)
    run(False)
