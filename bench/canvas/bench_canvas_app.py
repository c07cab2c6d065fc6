#!/usr/bin/env python3
"""Canvas figures in the program itself, as a user meets them.

Usage: bench_canvas_app.py <corvalinth> <launch_recorded.sh> <wm_close> <drag_source> [exports]

Two sessions of the real executable on private Xvfb servers, driven as tests/e2e_canvas does:

- `chunkFirstOpen`: on a freshly started program, the PDF library's chunk (assets/es-*.js next to
  the main bundle) imported by the page from the program's own scheme: fetch, parse and
  evaluation, in ms; `chunkAgain` the same import once loaded.
- `export`: a 10-page 1080x1350 deck built through the view (three 1600x1000 screenshot-like PNG
  files dropped onto each page, the grid layout, a headline), then exported to PDF at the default
  quality through the save dialog [exports] times (default 3): ms from the Return that accepts
  the file name to the success toast; the first export also loads the chunk.
"""
import glob
import json
import os
import struct
import sys
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
EXE, WRAPPER, WM_CLOSE, DRAG = sys.argv[1:5]
EXPORTS = int(sys.argv[5]) if len(sys.argv) > 5 else 3
# The end-to-end helpers read their arguments from the command line when imported.
sys.argv = [sys.argv[0], EXE, WRAPPER, WM_CLOSE, "bench", DRAG]
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e_canvas"))
import canvas_e2e as ce  # noqa: E402
from e2e import Session, check, wait_until  # noqa: E402


def screenshot_png(path, w, h, k):
    """A screenshot-like picture: a side bar, lines of 'text' and a coloured panel."""
    bg = [(244, 245, 247), (15, 23, 42), (255, 255, 255)][k % 3]
    ink = (17, 24, 39) if k % 3 != 1 else (248, 250, 252)
    rows = []
    for y in range(h):
        row = bytearray(bytes(bg) * w)
        row[0:200 * 3] = bytes((229, 231, 235)) * 200
        if y % 30 < 14 and 40 <= y:
            for x in range(230, min(w - 520, 230 + 600 + (y * 37 + k * 101) % 500)):
                if (x * 7 + y * 3 + k) % 11 < 6:
                    row[x * 3:x * 3 + 3] = bytes(ink)
        if 100 <= y < 500:
            for x in range(w - 500, w - 50):
                row[x * 3:x * 3 + 3] = bytes(((x * 255) // w, (y * 200) // 500, 255 - (x * 255) // w))
        rows.append(b"\x00" + bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))


def chunk_first_open():
    assets = glob.glob(os.path.join(os.path.dirname(EXE), "src", "shell", "web-dist", "assets", "es-*.js"))
    check(len(assets) == 1, "the PDF chunk next to the build: %r" % assets)
    name = os.path.basename(assets[0])
    s = Session()
    try:
        d, _ = ce.start(s)
        took = d.run_async("""const done = arguments[arguments.length - 1];
            const url = new URL('./' + arguments[0], document.querySelector('script[type=module]').src).href;
            const t0 = performance.now();
            import(url).then(() => { const t1 = performance.now();
              import(url).then(() => done([t1 - t0, performance.now() - t1])); }, (e) => done(String(e)));""", name)
        check(isinstance(took, list), "the chunk did not load: %r" % (took,))
        return {"chunkFirstOpen": round(took[0], 1), "chunkAgain": round(took[1], 1)}
    finally:
        s.close()


def export_times():
    s = Session()
    try:
        d, wid = ce.start(s)
        files = os.path.join(s.tmp, "files")
        os.makedirs(files)
        shots = []
        for k in range(30):
            shots.append(os.path.join(files, "shot%02d.png" % k))
            screenshot_png(shots[-1], 1600, 1000, k)
        ce.open_canvas(s, d, wid)
        ce.click(s, d, wid, ".cv-modes button:nth-child(2)")
        wait_until(lambda: d.run("return !!document.querySelector('.cv-pagebar')"), 10, "carousel mode")
        for p in range(10):
            if p > 0:
                ce.click(s, d, wid, "[data-canvas=insert-after]")
                wait_until(lambda: d.run("return document.querySelectorAll('.cv-page').length") == p + 1, 10,
                           "page %d" % (p + 1))
            ce.drag_onto(s, d, wid, ".cv-stage", shots[p * 3:p * 3 + 3])
            wait_until(lambda: ce.items_on_stage(d) == 3, 60, "three images on page %d" % (p + 1))
            ce.choose(d, "[data-canvas=layout]", "grid")
            ce.click(s, d, wid, "[data-canvas=title]")
            ce.type_text(s, "Pagina %d" % (p + 1))
            wait_until(lambda: d.run("return document.querySelector('[data-canvas=title]').value") == "Pagina %d" % (p + 1),
                       10, "the headline of page %d" % (p + 1))
        out = os.path.join(s.tmp, "out")
        os.makedirs(out)
        times = []
        for i in range(EXPORTS):
            target = os.path.join(out, "deck%d.pdf" % i)
            ce.click(s, d, wid, "[data-canvas=export]")
            chooser = wait_until(lambda: (s.windows_titled("Guardar") or [None])[0], 20, "the file chooser")
            wait_until(lambda: s.mapped(chooser), 10, "the file chooser shown")
            s.x("xdotool", "windowfocus", "--sync", str(chooser))
            time.sleep(0.5)
            ce.key(s, "ctrl+a")
            ce.type_text(s, target)
            time.sleep(0.3)
            t0 = time.monotonic()
            ce.key(s, "Return")
            wanted = "Exportado: deck%d.pdf (10 págs.)" % i
            wait_until(lambda: wanted in ce.toasts(d), 120, "the toast %s" % wanted, step=0.01)
            times.append(round((time.monotonic() - t0) * 1000))
            size = os.path.getsize(target)
            # The next export's toast must be told apart: wait for this one to leave.
            wait_until(lambda: wanted not in ce.toasts(d), 20, "the toast gone")
        return {"export": {"first": times[0], "later": times[1:], "bytes": size}}
    finally:
        s.close()


if __name__ == "__main__":
    figures = {}
    figures.update(chunk_first_open())
    figures.update(export_times())
    print(json.dumps(figures, indent=1))
