"""Runs a bench page in a real WebKitGTK web view: its own Xvfb (-displayfd picks a free
display), WebKitWebDriver on a loopback port driving WebKitGTK's MiniBrowser (the engine the
program embeds), with HOME and every XDG folder in a temporary folder. Shared by the editor and
canvas benches, which bundle their page and hand its address here.
"""
import json
import os
import socket
import subprocess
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
