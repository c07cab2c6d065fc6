"""Runs a bench page in a real WebKitGTK web view: its own Xvfb (-displayfd picks a free
display), WebKitWebDriver on a loopback port driving WebKitGTK's MiniBrowser (the engine the
program embeds), with HOME and every XDG folder in a temporary folder. Shared by the editor and
canvas benches, which bundle their page and hand its address here.
"""
import functools
import http.server
import json
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import urllib.request

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"

# Waits for the page's `window.__bench` and answers what it resolves to (or {error}).
RUN_BENCH = ("const done = arguments[arguments.length - 1];"
             "(function wait(){ if (window.__bench) window.__bench().then(done, (e) => done({error: String(e && e.stack || e)}));"
             " else setTimeout(wait, 20); })();")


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


def start_xvfb(procs):
    # Under load a starting Xvfb can lose the race for a display number and end without one; a
    # few tries give it a free one.
    for _ in range(5):
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"],
                                pass_fds=(w,), stderr=subprocess.DEVNULL)
        procs.append(xvfb)
        os.close(w)
        with os.fdopen(r) as f:
            display = f.readline().strip()
        if display:
            return display
    raise SystemExit("Xvfb gave no display")


def isolated_env(tmp, display):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_", "WAYLAND"))}
    for sub in ("data", "config", "runtime", "cache", "home"):
        os.makedirs(os.path.join(tmp, sub), mode=0o700)
    env.update({"DISPLAY": ":" + display, "HOME": os.path.join(tmp, "home"),
                "XDG_DATA_HOME": os.path.join(tmp, "data"), "XDG_CONFIG_HOME": os.path.join(tmp, "config"),
                "XDG_RUNTIME_DIR": os.path.join(tmp, "runtime"), "XDG_CACHE_HOME": os.path.join(tmp, "cache")})
    return env


def run_bench_page(tmp, url):
    """Opens `url` in MiniBrowser (its folders under `tmp`) and answers the page's figures; every
    process it starts has ended when it returns."""
    procs = []
    try:
        env = isolated_env(tmp, start_xvfb(procs))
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
            req(port, "POST", "/session/%s/url" % sid, {"url": url})
            return req(port, "POST", "/session/%s/execute/async" % sid, {"script": RUN_BENCH, "args": []})
        finally:
            req(port, "DELETE", "/session/%s" % sid)
    finally:
        for p in reversed(procs):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()


def run_bundled_page(bench_dir, web, esbuild_args, over_http=False):
    """Bundles <bench_dir>/bench.ts with the front end's esbuild (from the `web` folder; the
    output goes to the page's folder, named by `esbuild_args` relative to it), puts bench.html
    beside it and runs the page: from the folder, or over a loopback HTTP server where the
    bundle loads chunks of its own. Answers the page's figures."""
    tmp = tempfile.mkdtemp(prefix="cvl-webview-bench-")
    try:
        site = os.path.join(tmp, "site")
        os.makedirs(site)
        subprocess.run([os.path.join(web, "node_modules", ".bin", "esbuild"), os.path.join(bench_dir, "bench.ts"),
                        "--bundle", "--target=es2022", *esbuild_args], cwd=site, check=True, capture_output=True)
        shutil.copy(os.path.join(bench_dir, "bench.html"), site)
        if not over_http:
            return run_bench_page(tmp, "file://" + os.path.join(site, "bench.html"))

        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *a):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=site))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            return run_bench_page(tmp, "http://127.0.0.1:%d/bench.html" % server.server_address[1])
        finally:
            server.shutdown()
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
