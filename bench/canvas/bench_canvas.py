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
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "webview"))
from webview_bench import run_bench_page  # noqa: E402  (Xvfb, WebKitWebDriver, MiniBrowser)

WEB = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "web")


def main():
    tmp = tempfile.mkdtemp(prefix="cvl-canvas-bench-")
    try:
        site = os.path.join(tmp, "site")
        subprocess.run([os.path.join(WEB, "node_modules", ".bin", "esbuild"), os.path.join(HERE, "bench.ts"),
                        "--bundle", "--format=esm", "--splitting", "--target=es2022", "--outdir=" + site,
                        "--entry-names=bench"],
                       check=True, capture_output=True)
        shutil.copy(os.path.join(HERE, "bench.html"), site)
        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *a):
                pass

        handler = functools.partial(Quiet, directory=site)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        print(json.dumps(run_bench_page(tmp, "http://127.0.0.1:%d/bench.html" % server.server_address[1]), indent=1))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
