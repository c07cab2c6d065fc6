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
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
WEB = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "web")
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def req(port, method, path, body=None, timeout=600):
    data = json.dumps(body).encode() if body is not None else None
    r = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), data=data, method=method,
                               headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(r, timeout=timeout) as f:
        return json.loads(f.read() or b"null").get("value")


def main():
    tmp = tempfile.mkdtemp(prefix="cvl-canvas-bench-")
    procs = []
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
        # Under load a starting Xvfb can lose the race for a display number and end without
        # one; a few tries give it a free one.
        display = ""
        for _ in range(5):
            r, w = os.pipe()
            xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                    pass_fds=(w,), stderr=subprocess.DEVNULL)
            procs.append(xvfb)
            os.close(w)
            with os.fdopen(r) as f:
                display = f.readline().strip()
            if display:
                break
        if not display:
            raise SystemExit("Xvfb gave no display")
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_", "WAYLAND"))}
        for sub in ("data", "config", "runtime", "cache", "home"):
            os.makedirs(os.path.join(tmp, sub), mode=0o700)
        env.update({"DISPLAY": ":" + display, "HOME": os.path.join(tmp, "home"),
                    "XDG_DATA_HOME": os.path.join(tmp, "data"), "XDG_CONFIG_HOME": os.path.join(tmp, "config"),
                    "XDG_RUNTIME_DIR": os.path.join(tmp, "runtime"), "XDG_CACHE_HOME": os.path.join(tmp, "cache")})
        port = free_port()
        drv = subprocess.Popen(["WebKitWebDriver", "--port=%d" % port, "--host=127.0.0.1"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(drv)
        end = time.monotonic() + 20
        while True:
            try:
                req(port, "GET", "/status", timeout=2)
                break
            except OSError:
                if time.monotonic() > end:
                    raise
                time.sleep(0.1)
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {
            "binary": MINIBROWSER, "args": ["--automation"]}}}}
        sid = req(port, "POST", "/session", caps)["sessionId"]
        try:
            req(port, "POST", "/session/%s/timeouts" % sid, {"script": 600000})
            req(port, "POST", "/session/%s/url" % sid, {"url": "http://127.0.0.1:%d/bench.html" % server.server_address[1]})
            out = req(port, "POST", "/session/%s/execute/async" % sid, {
                "script": "const done = arguments[arguments.length - 1];"
                          "(function wait(){ if (window.__bench) window.__bench().then(done, (e) => done({error: String(e && e.stack || e)})); else setTimeout(wait, 20); })();",
                "args": []})
            print(json.dumps(out, indent=1))
        finally:
            req(port, "DELETE", "/session/%s" % sid)
    finally:
        for p in reversed(procs):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
