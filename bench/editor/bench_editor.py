#!/usr/bin/env python3
"""Editor figures in a real WebKitGTK web view: the compositor and a stage-like redraw at
3840x2160 with 100 marks (5 of them blur marks).

Usage: bench_editor.py [web-dir]

Bundles bench.ts with the front end's esbuild, starts its own Xvfb (-displayfd picks a free
display) and WebKitWebDriver on a loopback port driving WebKitGTK's MiniBrowser (the same engine
the program embeds), opens the bench page from a temporary folder and prints the figures (ms)
as JSON: `composite` (whole call: decode, marks, PNG encode) with its parts, and `stageFrame`
(image and every mark drawn on a scaled 1600x900 canvas with the render cache, one arrow moving
each frame) with the interval between animation frames.
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "webview"))
from webview_bench import run_bundled_page  # noqa: E402  (Xvfb, WebKitWebDriver, MiniBrowser)

WEB = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "web")


def main():
    print(json.dumps(run_bundled_page(HERE, WEB, ["--format=iife", "--outfile=bench.js"]), indent=1))


if __name__ == "__main__":
    main()
