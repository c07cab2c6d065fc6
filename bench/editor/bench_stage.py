#!/usr/bin/env python3
"""The editor's stage redraw while a handle is dragged, in the real application.

Usage: bench_stage.py <corvalinth> <launch_recorded.sh> <wm_close> <drag_source> [moves] [saves]

A 3840x2160 screen-like PNG is dragged into the main window (as in tests/e2e_editor); 100 marks
are drawn on it with the mouse and the tool keys (95 rectangles and arrows, 5 pixelating blur
boxes); then a rectangle is selected and its corner handle dragged across `moves` pointer
positions (XTEST), then a blur box is moved the same way (its pixels are worked out again at
every position, so the whole still layer is redrawn each frame: the worst case). The stage
records how long each of its frames took to draw (only while the page asks for it); the figures
are the median and the 95th percentile of those frames, and the interval between animation
frames during the drag. The page's clock has 1 ms steps.

Then Ctrl+S is pressed `saves` times (default 7, the first of which also names the file): each
save composites the capture with its 100 marks as the program does for everything it hands on
(decode, marks, PNG encoding in the core), and the page records how long that took; printed are
the median and the slowest of the saves after the first.
"""
import os
import runpy
import statistics
import struct
import sys
import time
import zlib

EXE, WRAPPER, WM_CLOSE, DRAG_SOURCE = sys.argv[1:5]
MOVES = int(sys.argv[5]) if len(sys.argv) > 5 else 300
SAVES = int(sys.argv[6]) if len(sys.argv) > 6 else 7
HERE = os.path.dirname(os.path.abspath(__file__))
sys.argv = [sys.argv[0], EXE, WRAPPER, WM_CLOSE, "bench", DRAG_SOURCE]
ed = runpy.run_path(os.path.join(HERE, "..", "..", "tests", "e2e_editor", "editor_e2e.py"), run_name="bench")
Session, wait_until, check = ed["Session"], ed["wait_until"], ed["check"]

W, H = 3840, 2160


def write_screen_png(path):
    """Flat panels, a gradient and rows of small dark runs that look like lines of text."""
    rows = []
    panel = bytes((236, 238, 243)) * W
    for y in range(H):
        if y % 36 < 14 and 200 < y < 2000:
            seed = (y * 2654435761) & 0xFFFFFFFF
            row = bytearray(panel)
            x = 120
            while x < W - 400:
                seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
                run = 6 + seed % 40
                row[x * 3:(x + run) * 3] = bytes((40, 40, 48)) * run
                x += run + 4 + (seed >> 8) % 12
            rows.append(b"\x00" + bytes(row))
        elif y >= 2000:
            v = 80 + (y - 2000) // 2
            rows.append(b"\x00" + bytes((v, 90, 160)) * W)
        else:
            rows.append(b"\x00" + panel)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))


def percentile(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100 * (len(s) - 1))))]


def measure(s, d, st, what, select, grab):
    sx, sy = st.screen(*select)
    s.x("xdotool", "mousemove", str(sx), str(sy))
    s.x("xdotool", "click", "1")
    time.sleep(0.5)
    d.run("""window.__cvlStageFrameTimes = []; window.__rafGaps = []; window.__rafOn = true;
             let last = performance.now();
             const tick = (t) => { if (!window.__rafOn) return; window.__rafGaps.push(t - last); last = t;
                                   requestAnimationFrame(tick); };
             requestAnimationFrame(tick);""")
    hx, hy = st.screen(*grab)
    s.x("xdotool", "mousemove", str(hx), str(hy))
    s.x("xdotool", "mousedown", "1")
    for i in range(MOVES):
        dx = (i % 60) * 4
        s.x("xdotool", "mousemove", str(hx + dx), str(hy - dx // 2))
    s.x("xdotool", "mouseup", "1")
    time.sleep(0.3)
    frames = d.run("window.__rafOn = false; const f = window.__cvlStageFrameTimes; window.__cvlStageFrameTimes = null; return f")
    gaps = d.run("return window.__rafGaps.slice(2)")
    check(len(frames) > 20, "only %d frames drawn" % len(frames))
    print("stage redraw %s, 3840x2160, 100 marks (5 blur): %d frames" % (what, len(frames)))
    print("  median %.2f ms   p95 %.2f ms   max %.2f ms" % (statistics.median(frames), percentile(frames, 95), max(frames)))
    if gaps:
        print("  animation-frame interval: median %.2f ms  p95 %.2f ms" % (statistics.median(gaps), percentile(gaps, 95)))


def measure_composite(s, d):
    """Ctrl+S composites the capture with every mark; the page keeps the last save's figure."""
    last = "const e = performance.getEntriesByName('%s'); return e.length ? [e[0].startTime, e[0].duration] : null"
    times = []
    for run in range(SAVES):
        time.sleep(0.6)  # past the keys' 400 ms repeat guard
        before = d.run(last % "cvl-save-write")
        ed["key"](s, "ctrl+s")
        wait_until(lambda: (lambda e: e if e and e != before else None)(d.run(last % "cvl-save-write")),
                   60, "save %d written" % run)
        if run > 0:
            times.append(d.run(last % "cvl-save-composite")[1])
    check(times, "no saves measured")
    print("composite on Ctrl+S, 3840x2160, 100 marks (5 blur): %d saves" % len(times))
    print("  median %.1f ms   max %.1f ms" % (statistics.median(times), max(times)))


def main():
    s = Session()
    try:
        d = ed["start"](s)
        fixture = os.path.join(s.tmp, "pantalla-4k.png")
        write_screen_png(fixture)
        ed["drag_file_in"](s, fixture, (600, 400))
        wait_until(lambda: d.run("const e = document.querySelector('.ed-stage'); return !!e && e.dataset.ready === '1'"),
                   30, "the stage shows the 4K image")
        st = ed["Stage"](s, d)
        x, y = st.screen(W - 20, H - 20)
        s.x("xdotool", "mousemove", str(x), str(y))
        s.x("xdotool", "click", "1")

        # 100 marks: a grid of 95 rectangles and arrows, and 5 blur boxes.
        n = 0
        for tool, key in (("rect", "r"), ("arrow", "a")):
            ed["key"](s, key)
            for i in range(48 if tool == "rect" else 47):
                col, row = i % 12, i // 12
                x0 = 120 + col * 300 + (150 if tool == "arrow" else 0)
                y0 = 120 + row * 480 + (240 if tool == "arrow" else 0)
                st.drag((x0, y0), (x0 + 120, y0 + 160), steps=3)
                n += 1
                wait_until(lambda: ed["marks"](d) == n, 10, "mark %d added" % n)
        ed["key"](s, "b")
        for i in range(5):
            x0 = 300 + i * 700
            st.drag((x0, 1900), (x0 + 500, 2100), steps=3)
            n += 1
            wait_until(lambda: ed["marks"](d) == n, 10, "blur %d added" % n)
        check(ed["marks"](d) == 100, "100 marks")

        # Select the first rectangle and drag its bottom-right handle around.
        ed["key"](s, "v")
        measure(s, d, st, "dragging a rectangle's handle", select=(120, 180), grab=(240, 280))
        # Move the first blur box: its pixels change with every position.
        measure(s, d, st, "moving a blur box", select=(550, 2000), grab=(550, 2000))
        measure_composite(s, d)
    finally:
        s.close()


if __name__ == "__main__":
    main()
