#!/usr/bin/env python3
"""The side panel's text recognition of a fresh 1920x1080 capture of dense text, in the real
application.

Usage: bench_text_tab.py <corvalinth> <launch_recorded.sh> <wm_close> <drag_source> <paint_png> [rounds]

A 1920x1080 Xvfb screen whose background shows about 5,000 characters of text rendered by
rsvg-convert; each round takes a fresh screen capture with the toolbar button, then opens the
Info tab, the Text tab and presses the extract button with real clicks. Stamped inside the page:
  tab:      from the click on the Text tab to the recognised text shown;
  extract:  from the click on the extract button to the text shown;
  alone:    the `native_ocr` command by itself from the page on the same image.
The first round loads the engines (cold); the medians are over the later rounds (pool warm).
For comparison, the same PNG through the tesseract command (one process, default settings) and
`corvalinth capture --ocr` on the same screen.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

EXE, WRAPPER, WM_CLOSE, DRAG, PAINT = sys.argv[1:6]
ROUNDS = int(sys.argv[6]) if len(sys.argv) > 6 else 8
HERE = os.path.dirname(os.path.abspath(__file__))
sys.argv = [sys.argv[0], EXE, WRAPPER, WM_CLOSE, "bench", DRAG, PAINT]
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e_panel"))
import panel_e2e as pe  # noqa: E402
import e2e  # noqa: E402

W, H = 1920, 1080
WORDS = ("captura texto panel lectura motor rapido linea columna imagen marca recorte version "
         "servidor modelo prompt webhook historial proyecto carpeta archivo").split()


def dense_text(s):
    rows, n = [], 0
    for col in range(2):
        for i in range(48):
            words = " ".join(WORDS[(n + k * 7) % len(WORDS)] for k in range(9)) + " %d" % (1000 + n)
            rows.append('<text x="%d" y="%d">%s</text>' % (30 + col * 960, 32 + i * 21, words))
            n += 1
    svg = os.path.join(s.tmp, "denso.svg")
    png = os.path.join(s.tmp, "denso.png")
    with open(svg, "w") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d">'
                '<rect width="100%%" height="100%%" fill="#ffffff"/>'
                '<g font-family="DejaVu Sans" font-size="15" fill="#000000">%s</g></svg>' % (W, H, "".join(rows)))
    subprocess.run(["rsvg-convert", svg, "-o", png], check=True, timeout=30)
    p = subprocess.Popen([PAINT, png], env=s.env, stdout=subprocess.PIPE, text=True)
    s.procs.append(p)
    e2e.check(p.stdout.readline().strip() == "ready", "painted")
    return png


STAMP = """
window.__bench = {};
document.addEventListener('click', (e) => {
  const t = e.target.closest && e.target.closest('[data-tab=text], [data-run=native]');
  if (!t) return;
  window.__bench[t.dataset.tab ? 'tab' : 'extract'] = performance.now();
  if (window.__bench.obs) return;
  const obs = new MutationObserver(() => {
    const e = document.querySelector('.sp-result[data-kind=text] .sp-text');
    if (e && e.textContent) { window.__bench.shown = performance.now(); obs.disconnect(); window.__bench.obs = null; }
  });
  window.__bench.obs = obs;
  obs.observe(document.body, {subtree: true, childList: true, characterData: true});
}, true);
"""


def ensure_peer():
    """The tesseract command is the benchmark's peer only, never a test dependency."""
    if not shutil.which("tesseract"):
        subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", "tesseract-ocr"], check=True,
                       stdout=subprocess.DEVNULL)


def timed(cmd, env):
    t = time.monotonic()
    r = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=120)
    return time.monotonic() - t, r.stdout


def main():
    ensure_peer()
    s = e2e.Session(screen=(W, H))
    try:
        png = dense_text(s)
        chars = None
        cli = []
        for _ in range(3):
            t, out = timed([EXE, "capture", "--ocr"], s.env)
            cli.append(t)
            chars = len(out)
        tess = [timed(["tesseract", png, "-", "-l", "eng+spa"], s.env)[0] for _ in range(3)]
        one = dict(s.env, OMP_THREAD_LIMIT="1")
        tess1 = [timed(["tesseract", png, "-", "-l", "eng+spa"], one)[0] for _ in range(3)]
        d = pe.start(s)
        tab, extract = [], []
        for r in range(ROUNDS):
            p = pe.capture_screen(s, d)
            p.click(".sp-tab[data-tab=info]", "the Info tab")
            d.run(STAMP)
            p.click(".sp-tab[data-tab=text]", "the Text tab")
            p.click("button[data-run=native]", "the extract button")
            b = e2e.wait_until(lambda: d.run("return window.__bench.shown ? window.__bench : null"), 60, "the text")
            tab.append(b["shown"] - b["tab"])
            extract.append(b["shown"] - b["extract"])
            shown = p.text(".sp-result[data-kind=text] .sp-text")
            print("round %d: tab→text %.0f ms, extract→text %.0f ms, %d characters" % (r, tab[-1], extract[-1], len(shown)))
        # The command alone, from the page, on the same image: what the panel adds is the rest.
        alone = []
        for _ in range(5):
            alone.append(d.run_async("""const done = arguments[arguments.length - 1];
                const url = document.querySelector('.sp-thumb').src; const t = performance.now();
                window.webkit.messageHandlers.cvl.postMessage({cmd: 'native_ocr', args: {dataUrl: url}})
                  .then(() => done(performance.now() - t), () => done(-1));"""))
        print("native_ocr command alone from the page: median %.0f ms %r" % (statistics.median(alone), [round(a) for a in alone]))
        warm_tab, warm_ex = statistics.median(tab[1:]), statistics.median(extract[1:])
        print("cold (first round): tab→text %.0f ms" % tab[0])
        print("warm median over %d rounds: tab→text %.0f ms, extract→text %.0f ms (goal < 400 ms)"
              % (len(tab) - 1, warm_tab, warm_ex))
        print("capture --ocr (whole process, %d characters): median %.0f ms" % (chars, statistics.median(cli) * 1000))
        for label, runs in (("as installed", tess), ("one thread", tess1)):
            ms = statistics.median(runs) * 1000
            print("tesseract command, eng+spa, %s: median %.0f ms (ratio panel tab→text / tesseract %.2f)"
                  % (label, ms, warm_tab / ms))
    finally:
        s.close()


if __name__ == "__main__":
    main()
