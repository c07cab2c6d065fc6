#!/usr/bin/env python3
"""Canvas figures in a real WebKitGTK web view: the carousel PDF of a 10-page 1080x1350 deck with
3 screenshot-like 1600x1000 images per page (JPEG "high" and lossless "png" pages), and the first
load of the PDF library's own chunk.

Usage: bench_canvas.py [web-dir]

Bundles bench.ts with the front end's esbuild as ES modules with code splitting (so the PDF
library lands in a chunk of its own, as in the program's build), serves them from a loopback HTTP
server, starts its own Xvfb and WebKitWebDriver driving WebKitGTK's MiniBrowser (the engine the
program embeds), and prints the figures (ms) as JSON: `chunkFirstLoad` (fetch, parse and
evaluation of the chunk on first use), `pdf_high` and `pdf_png` (whole `buildCarouselPdf` calls:
decoding the images, drawing the pages, encoding, building the document) with the PDF's size.
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "webview"))
from webview_bench import run_bundled_page  # noqa: E402  (Xvfb, WebKitWebDriver, MiniBrowser)

WEB = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "web")


def main():
    figures = run_bundled_page(HERE, WEB, ["--format=esm", "--splitting", "--outdir=.", "--entry-names=bench"],
                               over_http=True)
    print(json.dumps(figures, indent=1))


if __name__ == "__main__":
    main()
