#!/usr/bin/env python3
"""Reliability figures of the recovery of unsaved captures, in the real application.

Usage: bench_recovery.py <corvalinth> <launch_recorded.sh> <wm_close> <paint> [kills] [WxH]

One Xvfb screen (3840x2160 by default) painted with a screen-like picture (many small glyph-like
marks and a block of photo-like noise), the application driven as in tests/e2e_history:
  durable: from a capture's creation (its `createdAt`, the page's Date.now()) to its
           `<id>.json` appearing in the recovery folder (written last, after the image, each
           file flushed to disk and renamed into place), polled every 2 ms;
  edit:    from the mouse button's release that ends an arrow to the recovery record holding it;
  kills:   that many rounds of: start on the same profile, take a capture, wait until it is
           durable, wait a random 0-1500 ms, SIGKILL. After each start, every capture taken so
           far must be in the list (the newest ten) or, evicted, in the history.
Both clocks are the machine's wall clock.
"""
import json
import os
import random
import runpy
import statistics
import subprocess
import sys
import time

EXE, WRAPPER, WM_CLOSE, PAINT = sys.argv[1:5]
KILLS = int(sys.argv[5]) if len(sys.argv) > 5 else 50
SIZE = sys.argv[6] if len(sys.argv) > 6 else "3840x2160"
HERE = os.path.dirname(os.path.abspath(__file__))
sys.argv = [sys.argv[0], EXE, WRAPPER, WM_CLOSE, "bench"]
h = runpy.run_path(os.path.join(HERE, "..", "..", "tests", "e2e_history", "history_e2e.py"), run_name="bench")
e2e = h["e2e"]
Failure, wait_until, check = e2e.Failure, e2e.wait_until, e2e.check


def paint(s, w, hgt):
    rnd = random.Random(7)
    rects = []
    for _ in range(20000):  # glyph-like marks
        x, y = rnd.randrange(0, w - 8), rnd.randrange(0, hgt - 10)
        rects.append("%d,%d,%d,%d,%06x" % (x, y, rnd.randrange(1, 7), rnd.randrange(2, 10), rnd.choice([0xe8e8ec, 0x9a9aa6, 0x4f8cff])))
    px, py = w // 2 - 640, hgt // 3
    for by in range(0, 960, 8):  # a photo-like block
        for bx in range(0, 1280, 8):
            rects.append("%d,%d,8,8,%06x" % (px + bx, py + by, rnd.randrange(0, 1 << 24)))
    p = subprocess.Popen([PAINT, *rects], env=s.env, stdout=subprocess.PIPE, text=True)
    s.procs.append(p)
    check(p.stdout.readline().strip() == "ready", "painted")


def recovery_file_time(s, cid, want=None, timeout=20):
    path = os.path.join(s.data_dir, "recovery", cid + ".json")
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            if want is None:
                os.stat(path)
                return time.time()
            with open(path) as f:
                if want(json.load(f)):
                    return time.time()
        except (OSError, ValueError):
            pass
        time.sleep(0.002)
    raise Failure("timed out: %s in the recovery store" % cid)


def take_one(s, d):
    ids = h["strip_ids"](d)
    first = ids[0] if ids else None
    h["key"](s, "ctrl+shift+2")
    wait_until(lambda: (lambda now: bool(now) and now[0] != first)(h["strip_ids"](d)), 30, "a capture", step=0.002)
    cid = h["strip_ids"](d)[0]
    t = recovery_file_time(s, cid)
    meta = json.load(open(os.path.join(s.data_dir, "recovery", cid + ".json")))
    return cid, (t - meta["createdAt"] / 1000.0) * 1000


def kill_and_restart(s, d, taken):
    """SIGKILLs the program, starts it again on the same profile and answers its driver and the
    captures taken that are neither in the list nor in the history."""
    h["kill"](s, d)
    d = h["start"](s, ready=False)
    # Positive signal first: the newest capture taken is back at the head.
    wait_until(lambda: (h["strip_ids"](d) or [None])[0] == taken[-1], 30, "the newest capture back")
    listed = h["strip_ids"](d)
    hist = h["store"](s, "history")
    return d, [c for c in taken if c not in listed and c not in hist]


def main():
    w, hgt = (int(v) for v in SIZE.split("x"))
    s = e2e.Session(screen=(w, hgt))
    try:
        paint(s, w, hgt)
        h["write_settings"](s)
        d = h["start"](s)
        durable = []
        taken = []
        for _ in range(5):
            cid, ms = take_one(s, d)
            taken.append(cid)
            durable.append(ms)
        png = os.path.getsize(os.path.join(s.data_dir, "recovery", taken[-1] + ".png"))
        edits = []
        for _ in range(3):
            cid = h["strip_ids"](d)[0]
            n = len(json.load(open(os.path.join(s.data_dir, "recovery", cid + ".json")))["annotations"])
            h["draw_arrow"](s, d)
            t0 = time.time()
            t1 = recovery_file_time(s, cid, lambda m: len(m["annotations"]) > n)
            edits.append((t1 - t0) * 1000)
        print("screen %s, PNG %.2f MB" % (SIZE, png / 1e6))
        print("capture -> durable: median %.0f ms (min %.0f, max %.0f, n=%d)"
              % (statistics.median(durable), min(durable), max(durable), len(durable)))
        print("edit -> durable:    median %.0f ms (min %.0f, max %.0f, n=%d)"
              % (statistics.median(edits), min(edits), max(edits), len(edits)))

        rnd = random.Random()
        lost_rounds = 0
        for i in range(KILLS):
            d, missing = kill_and_restart(s, d, taken)
            if missing:
                lost_rounds += 1
                print("round %d: lost %r" % (i, missing))
            cid, _ = take_one(s, d)
            taken.append(cid)
            time.sleep(rnd.uniform(0, 1.5))
        d, missing = kill_and_restart(s, d, taken)
        print("kills: %d, captures taken: %d, lost: %d (rounds with a loss: %d)"
              % (KILLS, len(taken), len(missing), lost_rounds))
    finally:
        s.close()


if __name__ == "__main__":
    main()
