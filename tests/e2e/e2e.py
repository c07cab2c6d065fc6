#!/usr/bin/env python3
"""End-to-end tests of the real executable on a private X server, driven from outside.

Usage: e2e.py <corvalinth> <launch_recorded.sh> <wm_close> <case>

Each case starts its own Xvfb (-displayfd picks a free display), points every XDG folder and
HOME at a fresh temporary folder, and drives the program as a user would: window state and
close requests through X (xdotool, xwininfo, a WM_DELETE_WINDOW sender), the page's DOM and its
bridge through WebKitWebDriver speaking the WebDriver protocol on a loopback port.
"""
import http.server
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request
import zlib

EXE, WRAPPER, WM_CLOSE, CASE = sys.argv[1:5]
TITLE = "Corvalinth Screen Capture 1.7.0"
ORIGIN = "app://localhost"


class Failure(Exception):
    pass


def check(cond, msg):
    if not cond:
        raise Failure(msg)


def wait_until(pred, timeout, msg, step=0.05):
    """Waits for `pred` to answer something true. `msg` may be a callable: it is then asked at the
    deadline, so the failure shows the state the wait ended on, not the one it started from."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        v = pred()
        if v:
            return v
        time.sleep(step)
    raise Failure("timed out: " + (msg() if callable(msg) else msg))


def isolated_env(tmp, display):
    """The environment of a program under test: its own display, folders under `tmp`, no session
    bus, and no way out of this machine."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("XDG_", "DBUS_", "WAYLAND", "WEBKIT_"))}
    for sub in ("data", "config", "runtime", "cache", "home"):
        os.makedirs(os.path.join(tmp, sub), mode=0o700)
    env.update({
        "DISPLAY": ":" + display,
        "XDG_DATA_HOME": os.path.join(tmp, "data"),
        "XDG_CONFIG_HOME": os.path.join(tmp, "config"),
        "XDG_RUNTIME_DIR": os.path.join(tmp, "runtime"),
        "XDG_CACHE_HOME": os.path.join(tmp, "cache"),
        "HOME": os.path.join(tmp, "home"),
        # No session bus, and a system bus address that leads nowhere.
        "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + os.path.join(tmp, "no-bus"),
        "NO_AT_BRIDGE": "1",
        # The main window checks for updates when its shell starts: every outgoing HTTP(S)
        # request to another host goes to a proxy on a closed loopback port and reaches
        # nothing outside; loopback itself (the driver, test servers) is reached directly.
        "https_proxy": "http://127.0.0.1:9",
        "http_proxy": "http://127.0.0.1:9",
        "no_proxy": "127.0.0.1,localhost,::1",
    })
    for name in ("NO_PROXY", "HTTPS_PROXY", "HTTP_PROXY", "ALL_PROXY", "all_proxy"):
        env.pop(name, None)
    return env


def set_xft_dpi(env, dpi):
    """The desktop's resolution as a desktop sets it: Xft.dpi in the X server's resource database
    (the root window's RESOURCE_MANAGER). Set it before the program under test starts."""
    r = subprocess.run(["xrdb", "-nocpp", "-merge"], input="Xft.dpi:\t%d\n" % dpi, env=env, text=True,
                       capture_output=True, timeout=30)
    check(r.returncode == 0, "xrdb -merge: " + r.stderr)
    db = subprocess.run(["xrdb", "-query"], env=env, text=True, capture_output=True, timeout=30).stdout
    check("Xft.dpi:\t%d\n" % dpi in db, "the server's resources: %r" % db)


def read_png(data):
    """Decodes an 8-bit RGB or RGBA PNG (any of the five row filters, not interlaced): answers
    (width, height, bytes per pixel, rows)."""
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG")
    pos, idat, width, height, bpp = 8, b"", None, None, None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        check(zlib.crc32(kind + body) == struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0],
              "PNG chunk %r with a bad CRC" % kind)
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body[:13])
            check(depth == 8 and colour in (2, 6) and interlace == 0, "PNG kind %d/%d/%d" % (depth, colour, interlace))
            bpp = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    check(width is not None and idat, "PNG without header or data")
    raw = zlib.decompress(idat)
    stride = width * bpp
    check(len(raw) == height * (stride + 1), "PNG data of %d bytes for %dx%d" % (len(raw), width, height))
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        f, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, bpp, rows


def write_png(path, width, height, rows):
    """Writes an 8-bit RGB PNG whose pixel rows are `rows` (3 bytes a pixel, no filter byte)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(b"".join(b"\x00" + r for r in rows))) + chunk(b"IEND", b""))


def start_x_server(tmp, screen=(1600, 1000), xorg_conf=None, prefix=()):
    """Starts a private X server on a free display; answers the process and the display number.
    An Xvfb with one screen of `screen` pixels, or with `xorg_conf` an Xorg with that configuration
    (its files under `tmp`). `prefix` runs the server through another command (a network
    namespace's `ip netns exec`)."""
    r, w = os.pipe()
    if xorg_conf is None:
        # -noreset: the server otherwise resets whenever its last client leaves (a program that
        # ends, one xdotool call), and a program connecting during the reset is refused.
        cmd = ["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % tuple(screen), "-nolisten", "tcp",
               "-noreset"]
    else:
        conf, conf_dir = os.path.join(tmp, "xorg.conf"), os.path.join(tmp, "conf.d")
        os.makedirs(conf_dir)
        with open(conf, "w") as f:
            f.write(xorg_conf)
        cmd = ["Xorg", "-displayfd", str(w), "-config", conf, "-configdir", conf_dir,
               "-logfile", os.path.join(tmp, "Xorg.log"), "-noreset", "-nolisten", "tcp", "-novtswitch", "-sharevts"]
    server = subprocess.Popen([*prefix, *cmd], pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r) as f:
        display = f.readline().strip()
    check(display, "%s gave no display" % cmd[0])
    return server, display


def stop_x_server(server):
    server.terminate()
    try:
        server.wait(10)
    except subprocess.TimeoutExpired:
        server.kill()
        server.wait()


def end_processes(pids, procs):
    """Kills the programs of these pids, then the started processes, last started first."""
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    for p in reversed(procs):
        if p.poll() is None:
            p.kill()
        p.wait()


def read_record(record, name):
    """A file the recording wrapper wrote (the application's pid, its exit code), or None yet."""
    try:
        with open(os.path.join(record, name)) as f:
            return f.read().strip() or None
    except FileNotFoundError:
        return None


def driver_capabilities(extra_args=()):
    """The WebDriver session whose browser is the application, started through the wrapper."""
    return {"capabilities": {"alwaysMatch": {
        "webkitgtk:browserOptions": {"binary": WRAPPER, "args": ["--automation", *extra_args]},
        "timeouts": {"pageLoad": 5000, "script": 30000}}}}


class Session:
    """One test's private world: an X server, temporary folders, the processes it starts.
    `screen` and `xorg_conf` choose the X server (see start_x_server)."""

    def __init__(self, screen=(1600, 1000), xorg_conf=None, prefix="cvl-e2e-"):
        self.tmp = tempfile.mkdtemp(prefix=prefix)
        self.procs = []
        self.pids = []
        self.xserver, display = start_x_server(self.tmp, screen, xorg_conf)
        self.env = isolated_env(self.tmp, display)
        self.data_dir = os.path.join(self.tmp, "data", "com.corvalinth.screencapture")

    def close(self):
        end_processes(self.pids, self.procs)
        stop_x_server(self.xserver)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def report(self):
        """What every started program said and how it ended: printed when a case fails."""
        for p in self.procs:
            state = "running" if p.poll() is None else "ended with %d" % p.returncode
            text = b""
            if p.stdout is not None:
                os.set_blocking(p.stdout.fileno(), False)
                try:
                    text = p.stdout.read() or b""
                except (OSError, TypeError):  # a text pipe's decoder fails on a would-block read
                    pass
            if isinstance(text, bytes):
                text = text.decode("utf-8", "replace")
            tail = text.splitlines()[-40:]
            print("-- %s (pid %d) %s" % (" ".join(map(str, p.args[1:])) or "(no arguments)", p.pid, state),
                  file=sys.stderr)
            for line in tail:
                print("   " + line, file=sys.stderr)

    # ---- the program -------------------------------------------------------------------------
    def launch(self, *args):
        p = subprocess.Popen([EXE, *args], env=self.env, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT)
        self.procs.append(p)
        return p

    # ---- X -----------------------------------------------------------------------------------
    def x(self, *cmd, binary=False):
        return subprocess.run(cmd, env=self.env, capture_output=True, text=not binary, timeout=30)

    def windows_titled(self, title):
        out = self.x("xdotool", "search", "--name", "^" + title + "$").stdout.split()
        return [int(w) for w in out]

    def main_window(self, timeout=20):
        return wait_until(lambda: (self.windows_titled(TITLE) or [None])[0], timeout,
                          "a window titled " + TITLE)

    def mapped(self, wid):
        return "IsViewable" in self.x("xwininfo", "-id", str(wid)).stdout

    def stays_unmapped(self, wid, what, seconds=1.5):
        """Called once the program has decided whether to show `wid` (a positive signal seen by
        the caller): from then on the window must not be mapped at any moment."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            check(not self.mapped(wid), what)
            time.sleep(0.1)

    def wait_keyboard(self, wid, what="the window"):
        """Waits until the X keyboard focus is on `wid`: a dialog the program shows must take it
        itself (there is no window manager here to give it), and keys typed before would be lost."""
        wait_until(lambda: self.x("xdotool", "getwindowfocus").stdout.strip() == str(wid), 20,
                   what + " has the keyboard")

    def close_request(self, wid):
        r = self.x(WM_CLOSE, str(wid))
        check(r.returncode == 0, "wm_close failed: " + r.stderr)


class Driver:
    """A WebDriver session whose browser is the application (through the recording wrapper)."""

    def __init__(self, s: Session, extra_args=()):
        self.s = s
        self.record = os.path.join(s.tmp, "record")
        os.makedirs(self.record)
        sock = socket.socket()
        sock.bind(("127.0.0.1", 0))
        self.port = sock.getsockname()[1]
        sock.close()
        env = dict(s.env, CVL_EXE=EXE, CVL_RECORD_DIR=self.record)
        self.proc = subprocess.Popen(["WebKitWebDriver", "--port=%d" % self.port],
                                     env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        s.procs.append(self.proc)
        wait_until(self._up, 20, "WebKitWebDriver listening")
        self.sid = self.req("POST", "/session", driver_capabilities(extra_args))["sessionId"]
        pid = wait_until(lambda: self._read("pid"), 10, "the application's pid")
        s.pids.append(int(pid))

    def _up(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=0.2):
                return True
        except OSError:
            return False

    def _read(self, name):
        return read_record(self.record, name)

    def exit_code(self, timeout=15):
        return int(wait_until(lambda: self._read("rc"), timeout, "the application's exit"))

    def req(self, method, path, body=None, timeout=60):
        data = json.dumps(body).encode() if body is not None else None
        r = urllib.request.Request("http://127.0.0.1:%d%s" % (self.port, path), data=data,
                                   method=method, headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(r, timeout=timeout) as resp:
                return json.loads(resp.read())["value"]
        except urllib.error.HTTPError as e:
            raise Failure("WebDriver %s %s: %s" % (method, path, e.read().decode(errors="replace")))

    def run(self, script, *args):
        return self.req("POST", "/session/%s/execute/sync" % self.sid, {"script": script, "args": list(args)})

    def run_async(self, script, *args):
        return self.req("POST", "/session/%s/execute/async" % self.sid, {"script": script, "args": list(args)})

    def url(self):
        return self.req("GET", "/session/%s/url" % self.sid)

    def navigate(self, url):
        try:
            self.req("POST", "/session/%s/url" % self.sid, {"url": url}, timeout=20)
        except (Failure, OSError) as e:
            return str(e)
        return None

    def invoke(self, cmd, args=None):
        """A command from the page, through the same bridge the front end's ipc module uses."""
        return self.run_async("""
            const done = arguments[arguments.length - 1];
            window.webkit.messageHandlers.cvl.postMessage({cmd: arguments[0], args: arguments[1]})
              .then(v => done({ok: true, value: v}), e => done({ok: false, error: e.message}));
        """, cmd, args if args is not None else {})

    def shell_call(self, op, args=None):
        return self.run_async("""
            const done = arguments[arguments.length - 1];
            window.webkit.messageHandlers.cvlShell.postMessage({op: arguments[0], args: arguments[1]})
              .then(v => done({ok: true, value: v}), e => done({ok: false, error: e.message}));
        """, op, args if args is not None else {})

    def wait_page(self, timeout=20):
        wait_until(lambda: self.run("return document.readyState === 'complete' && "
                                    "document.querySelector('#root').children.length > 0 && "
                                    "typeof window.__cvlEvent === 'function'"), timeout, "the page rendered")


# ---- what the suites share: the profile, the main window, keys, the status line ---------------

def write_settings(s, values):
    """Writes the profile's settings file, before the program starts."""
    os.makedirs(s.data_dir, exist_ok=True)
    with open(os.path.join(s.data_dir, "settings.json"), "w") as f:
        json.dump(values, f)


def open_main_window(s):
    """Starts the program under a driver and waits for the main window's layout and its window
    on screen; answers the driver and the window."""
    d = Driver(s)
    wait_until(lambda: d.run("return !!document.querySelector('.mw-root')"), 30, "the main window's layout")
    wid = s.main_window()
    wait_until(lambda: s.mapped(wid), 20, "main window shown")
    return d, wid


def mouse_drag(s, start, end, steps=10, pause=0.02, sync=True):
    """The left button pressed at the screen point `start`, the pointer moved to `end` in `steps`
    even steps (`pause` seconds apart) and the button released there, as a hand drags. `sync`
    waits for the pointer to reach `start` first (xdotool --sync: only where it is not there yet)."""
    (x0, y0), (x1, y1) = start, end
    s.x("xdotool", "mousemove", *(["--sync"] if sync else []), str(x0), str(y0))
    s.x("xdotool", "mousedown", "1")
    for i in range(1, steps + 1):
        s.x("xdotool", "mousemove", str(x0 + (x1 - x0) * i // steps), str(y0 + (y1 - y0) * i // steps))
        time.sleep(pause)
    s.x("xdotool", "mouseup", "1")


def drag_files_in(s, drag_source, paths, to):
    """Files dragged from another program's window (`drag_source`, near the screen's top right)
    and released at the screen point `to`, with the pointer moved in steps as a hand does."""
    src = subprocess.Popen([drag_source, "1320", "20", *paths], env=s.env, stdout=subprocess.PIPE, text=True)
    s.procs.append(src)
    check(src.stdout.readline().strip() == "ready", "drag source up")
    time.sleep(0.3)
    s.x("xdotool", "mousemove", "--sync", "1400", "100")
    s.x("xdotool", "mousedown", "1")
    for i in range(1, 21):
        s.x("xdotool", "mousemove", str(1400 + (to[0] - 1400) * i // 20), str(100 + (to[1] - 100) * i // 20))
        time.sleep(0.03)
    time.sleep(0.3)
    s.x("xdotool", "mouseup", "1")
    time.sleep(0.5)
    src.kill()
    src.wait()


def render_svg(s, name, width, height, body):
    """An SVG of `body` over a white page, rendered by rsvg-convert to <name>.png in the session's
    folder; answers the PNG's path."""
    svg = os.path.join(s.tmp, name + ".svg")
    png = os.path.join(s.tmp, name + ".png")
    with open(svg, "w") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d">'
                '<rect width="100%%" height="100%%" fill="#ffffff"/>%s</svg>' % (width, height, body))
    subprocess.run(["rsvg-convert", svg, "-o", png], check=True, timeout=60)
    return png


def text_lines_svg(lines, font_size):
    """SVG text of (y, text) lines in black DejaVu Sans, from x 80."""
    rows = "".join('<text x="80" y="%d">%s</text>' % (y, t) for y, t in lines)
    return '<g font-family="DejaVu Sans" font-size="%d" fill="#000000">%s</g>' % (font_size, rows)


def paint_root(s, painter, png):
    """The PNG becomes the root window's background at the screen's top left, through `painter`
    (the paint_png program), which stays connected so that the background stays."""
    p = subprocess.Popen([painter, png], env=s.env, stdout=subprocess.PIPE, text=True)
    s.procs.append(p)
    check(p.stdout.readline().strip() == "ready", "the background painted")


def private_bus(s, config):
    """A session bus of this session's own (dbus-daemon with the `config` file), named in the
    environment of what the session starts from now on; answers its address."""
    p = subprocess.Popen(["dbus-daemon", "--nofork", "--print-address=1", "--config-file=" + config],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    s.procs.append(p)
    address = p.stdout.readline().strip()
    check(address.startswith("unix:"), "private bus address %r" % address)
    s.env["DBUS_SESSION_BUS_ADDRESS"] = address
    return address


def key(s, *keys):
    """Key presses as a user types them (xdotool, modifiers held elsewhere released)."""
    r = s.x("xdotool", "key", "--clearmodifiers", *keys)
    check(r.returncode == 0, "xdotool key failed: " + r.stderr)


def status_text(d):
    """The main window's status line, or None before it exists."""
    return d.run("const e = document.querySelector('.mw-status-line'); return e ? e.textContent : null")


def error_text(d):
    return d.run("const e = document.querySelector('.status-error'); return e ? e.textContent : ''")


def capture_count(d):
    return d.run("const e = document.querySelector('.capture-list'); return e ? Number(e.dataset.count) : 0")


# ---- cases ----------------------------------------------------------------------------------

def case_page_from_memory(s):
    # An English locale: the page is written in English and its root element says so (the
    # packaged page starts out marked Spanish).
    s.env.update({"LANG": "en_US.UTF-8", "LANGUAGE": "", "LC_ALL": "", "LC_MESSAGES": ""})
    d = Driver(s)
    wid = s.main_window()
    wait_until(lambda: s.mapped(wid), 20, "main window shown")
    d.wait_page()
    url = d.url()
    check(url.startswith(ORIGIN + "/"), "page URL " + url)
    info = d.run("""return {title: document.title, lang: document.documentElement.lang,
                    rendered: document.querySelector('#root').children.length,
                    script: document.querySelector('script[type=module]').getAttribute('src'),
                    rules: [...document.styleSheets].map(s => s.cssRules.length)}""")
    check(info["title"] == "Corvalinth Screen Capture", "document title %r" % info)
    check(info["lang"] == "en" and info["rendered"] > 0, repr(info))
    check(info["script"].startswith("/assets/index-") and info["script"].endswith(".js"), repr(info))
    check(len(info["rules"]) >= 1 and info["rules"][0] > 0, "the packaged style sheet applies: %r" % info)
    # The page's response carries the policy; the script bundle's has the script type.
    heads = d.run_async("""
        const done = arguments[arguments.length - 1];
        Promise.all([fetch('/index.html?overlay=1&id=0'), fetch(arguments[0]), fetch('/assets/nothing-here.js')])
          .then(rs => done(rs.map(r => ({status: r.status, type: r.headers.get('content-type'),
                                        csp: r.headers.get('content-security-policy')}))),
                e => done(String(e)));
    """, info["script"])
    check(isinstance(heads, list), "fetches failed: %r" % heads)
    page, script, missing = heads
    check(page["status"] == 200 and page["type"].startswith("text/html"), repr(page))
    check("script-src 'self'" in (page["csp"] or "") and "frame-ancestors 'none'" in page["csp"], repr(page))
    check(script["type"].startswith("text/javascript"), repr(script))
    check(missing["type"].startswith("text/html"), "a missing file is answered with the page: %r" % missing)
    # The policy is enforced: an inline script does not run, an inline style does.
    inline = d.run("""const s = document.createElement('script');
                      s.textContent = 'window.__inlineRan = true';
                      document.body.appendChild(s);
                      const p = document.createElement('p'); p.style.color = 'rgb(1, 2, 3)';
                      document.body.appendChild(p);
                      return {ran: window.__inlineRan === true, color: getComputedStyle(p).color}""")
    check(inline["ran"] is False, "inline script ran under the policy")
    check(inline["color"] == "rgb(1, 2, 3)", "inline style did not apply: %r" % inline)


def case_bridge(s):
    d = Driver(s)
    d.wait_page()
    r = d.invoke("screen_capture_allowed")
    check(r == {"ok": True, "value": True}, repr(r))
    r = d.invoke("set_capture_delay", {"seconds": -1})
    check(r == {"ok": False, "error": "invalid args `seconds` for command `set_capture_delay`: "
                                      "invalid value: integer `-1`, expected u32"}, repr(r))
    r = d.invoke("foo")
    check(r == {"ok": False, "error": "Command foo not found"}, repr(r))
    r = d.invoke("QUIT_APP")
    check(r == {"ok": False, "error": "Command QUIT_APP not found"}, repr(r))
    r = d.invoke("sync_file_menu", {"canSave": True, "pending": 3, "autoSave": False})
    check(r == {"ok": True, "value": None}, repr(r))
    r = d.invoke("network_is_metered")
    check(r == {"ok": True, "value": None}, "no NetworkManager: null, got %r" % r)
    # A record answered as JSON text arrives whole; strings with and without escapes too.
    r = d.invoke("list_monitors")
    check(r["ok"] and sorted(r["value"][0]) == sorted(["id", "name", "x", "y", "width", "height",
                                                      "is_primary"]), repr(r))
    r = d.invoke("copy_text", {"text": 'comillas " y barra \\ y ñ'})
    check(r == {"ok": True, "value": None}, repr(r))
    r = d.invoke("lan_default_name")
    check(r["ok"] and isinstance(r["value"], str) and r["value"] != "", repr(r))
    # A task command answers from a worker through the main loop.
    r = d.invoke("set_native_theme", {"theme": "dark"})
    check(r == {"ok": True, "value": None}, repr(r))
    dark = wait_until(lambda: d.run("return matchMedia('(prefers-color-scheme: dark)').matches"), 10,
                      "the page follows the dark theme")
    check(dark, "dark")
    # Events: the page's broadcast comes back to its own listener through the core.
    d.run("""window.__got = []; const orig = window.__cvlEvent;
             window.__cvlEvent = (n, p) => { window.__got.push([n, p]); orig(n, p); };""")
    r = d.shell_call("event.emit", {"event": "countdown-tick", "payload": {"left": 3, "t": "ñ"}})
    check(r == {"ok": True, "value": None}, repr(r))
    got = wait_until(lambda: d.run("return window.__got.length ? window.__got : null"), 10, "event back")
    check(got == [["countdown-tick", {"left": 3, "t": "ñ"}]], repr(got))
    # The facility route checks the window's grants; main may use the settings store.
    r = d.shell_call("store.load", {"path": "settings.json"})
    check(r == {"ok": True, "value": "settings.json"}, repr(r))
    r = d.shell_call("store.set", {"path": "settings.json", "key": "language", "value": "en"})
    check(r["ok"], repr(r))
    path = os.path.join(s.data_dir, "settings.json")
    wait_until(lambda: os.path.exists(path), 5, "settings saved shortly after the change")
    with open(path) as f:
        check(json.load(f) == {"language": "en"}, "settings.json content")
    r = d.shell_call("clipboard.readText")
    check(not r["ok"] and "no permitida" in r["error"], repr(r))


def case_close_hides_and_second_launch(s):
    app = s.launch()
    wid = s.main_window()
    wait_until(lambda: s.mapped(wid), 20, "main window shown")
    s.close_request(wid)
    wait_until(lambda: not s.mapped(wid), 10, "main window hidden after the close request")
    time.sleep(0.5)
    check(app.poll() is None, "the process ended on close")
    check(s.windows_titled(TITLE) == [wid], "the window still exists")
    second = s.launch("--autostart", "/tmp/not-a-file.png")
    rc = second.wait(timeout=20)
    check(rc == 0, "second launch exit code %d" % rc)
    wait_until(lambda: s.mapped(wid), 10, "the running instance shows main again")
    check(len(s.windows_titled(TITLE)) == 1, "the second launch opened no window")
    check(app.poll() is None, "the first instance keeps running")


def case_autostart_hidden(s):
    app = s.launch("--autostart")
    # The start titles the window with the version and shows it in one step: once the title is
    # there, the decision is made.
    wid = s.main_window()
    s.stays_unmapped(wid, "an --autostart launch shows the main window")
    check(app.poll() is None, "the process runs hidden")
    second = s.launch()
    check(second.wait(timeout=20) == 0, "second launch exit code")
    wait_until(lambda: s.mapped(wid), 10, "a second launch shows it")


def case_relaunch_marker(s):
    os.makedirs(s.data_dir, exist_ok=True)
    marker = os.path.join(s.data_dir, "relaunch-hidden")
    with open(marker, "w") as f:
        f.write(str(int(time.time())))
    app = s.launch()
    wid = s.main_window()
    # The start has decided on its visibility once it has consumed the marker; from then on the
    # window must stay unmapped.
    wait_until(lambda: not os.path.exists(marker), 45, "the marker consumed")
    s.stays_unmapped(wid, "a fresh marker starts hidden")
    app.terminate()
    app.wait(timeout=10)
    app2 = s.launch()
    wid2 = wait_until(lambda: [w for w in s.windows_titled(TITLE) if s.mapped(w)], 45,
                      "the next start is visible")
    check(app2.poll() is None and wid2, "runs")
    # A stale marker (over 300 s old) does not hide, and is consumed too.
    app2.terminate()
    app2.wait(timeout=10)
    with open(marker, "w") as f:
        f.write(str(int(time.time()) - 301))
    s.launch()
    wait_until(lambda: [w for w in s.windows_titled(TITLE) if s.mapped(w)], 45, "stale marker: visible")
    check(not os.path.exists(marker), "the stale marker is deleted")


def case_quit(s):
    d = Driver(s)
    d.wait_page()
    wid = s.main_window()
    # Hidden first: quitting must not be stopped by close-hides.
    s.close_request(wid)
    wait_until(lambda: not s.mapped(wid), 10, "hidden")
    try:
        # The process may be gone before the driver hears the script's end.
        d.run("window.webkit.messageHandlers.cvl.postMessage({cmd: 'quit_app', args: {}}).catch(() => {})")
    except (Failure, OSError):
        pass
    check(d.exit_code() == 0, "quit_app exit code")


def case_foreign_origin(s):
    hits = []

    class H(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            hits.append(self.path)
            body = b"<script>window.webkit.messageHandlers.cvl.postMessage({cmd:'quit_app',args:{}})</script>"
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *a):
            pass

    srv = http.server.ThreadingHTTPServer(("127.0.0.1", 0), H)
    srv.daemon_threads = True
    threading.Thread(target=srv.serve_forever, daemon=True).start()
    foreign = "http://127.0.0.1:%d/" % srv.server_address[1]
    try:
        d = Driver(s)
        d.wait_page()
        d.navigate(foreign)
        time.sleep(1)
        check(d.url().startswith(ORIGIN + "/"), "navigated away to " + d.url())
        check(hits == [], "the foreign page was requested: %r" % hits)
        # Frames, fetches and pop-ups from our page do not reach the other origin either.
        r = d.run_async("""
            const done = arguments[arguments.length - 1];
            const f = document.createElement('iframe'); f.src = arguments[0]; document.body.appendChild(f);
            window.open(arguments[0]);
            fetch(arguments[0]).then(() => done('fetched'), () => done('refused'));
        """, foreign)
        check(r == "refused", "fetch to another origin: " + r)
        time.sleep(1)
        check(hits == [], "the foreign origin was reached: %r" % hits)
        # The application is still running and answering.
        check(d.invoke("screen_capture_allowed") == {"ok": True, "value": True}, "bridge still answers")
        check(d._read("rc") is None, "the foreign page's quit_app was never run")
    finally:
        srv.shutdown()


def case_dialogs(s):
    d = Driver(s)
    d.wait_page()
    wid = s.main_window()
    s.close_request(wid)
    wait_until(lambda: not s.mapped(wid), 10, "main hidden")
    d.run("""window.__answers = {};
             for (const t of ['Primero', 'Segundo']) {
               window.webkit.messageHandlers.cvl.postMessage({cmd: 'native_dialog', args:
                 {title: t, body: 'Cuerpo', kind: 'warning', ok: 'Sí', alt: null, cancel: 'No'}})
                 .then(v => window.__answers[t] = v, e => window.__answers[t] = 'error: ' + e.message);
             }""")
    first = wait_until(lambda: (s.windows_titled("Primero") or [None])[0], 15, "first dialog")
    second = wait_until(lambda: (s.windows_titled("Segundo") or [None])[0], 15, "second dialog")
    wait_until(lambda: s.mapped(first) and s.mapped(second), 10, "both dialogs shown while main is hidden")
    s.x("xdotool", "windowfocus", "--sync", str(second))
    s.x("xdotool", "key", "--window", str(second), "Escape")
    answers = wait_until(lambda: d.run("return window.__answers['Segundo'] ? window.__answers : null"),
                         10, "the second dialog's answer")
    check(answers == {"Segundo": "cancel"}, "second answered alone: %r" % answers)
    check(s.mapped(first), "the first dialog stays open")
    s.close_request(first)
    answers = wait_until(lambda: d.run("return window.__answers['Primero'] ? window.__answers : null"),
                         10, "the first dialog's answer")
    check(answers == {"Segundo": "cancel", "Primero": "cancel"}, repr(answers))


def case_restart_keeps_arguments(s):
    d = Driver(s, ["--autostart"])
    d.wait_page()
    wid = s.main_window()
    check(not s.mapped(wid), "--autostart: hidden")
    old_pid = int(d._read("pid"))
    try:
        d.run("window.webkit.messageHandlers.cvl.postMessage({cmd: 'restart_app', args: {}}).catch(() => {})")
    except (Failure, OSError):
        pass
    check(d.exit_code() == 0, "the old process ends with code 0")
    # The new process carries the same arguments: it starts hidden, and it is the running
    # instance, so a later launch hands over to it and shows its window.
    # (X may hand the new client the same window id: tell them apart by process.)
    def new_window():
        for w in s.windows_titled(TITLE):
            pid = s.x("xdotool", "getwindowpid", str(w)).stdout.strip()
            if pid.isdigit() and int(pid) != old_pid:
                return (w, int(pid))
        return None
    new_wid, new_pid = wait_until(new_window, 20, "the restarted process's window")
    s.pids.append(new_pid)
    s.stays_unmapped(new_wid, "the restarted instance kept --autostart and stays hidden")
    later = s.launch()
    check(later.wait(timeout=20) == 0, "a later launch hands over and exits 0")
    wait_until(lambda: s.mapped(new_wid), 10, "the restarted instance shows main")


CASES = {
    "restart_keeps_arguments": case_restart_keeps_arguments,
    "page_from_memory": case_page_from_memory,
    "bridge": case_bridge,
    "close_hides_and_second_launch": case_close_hides_and_second_launch,
    "autostart_hidden": case_autostart_hidden,
    "relaunch_marker": case_relaunch_marker,
    "quit": case_quit,
    "foreign_origin": case_foreign_origin,
    "dialogs": case_dialogs,
}


def run_case(cases, new_session=None):
    """Runs the case named on the command line in a fresh session (a Session unless
    `new_session` makes another); answers the exit code."""
    s = (new_session or Session)()
    try:
        cases[CASE](s)
    except Failure as e:
        print("FAIL %s: %s" % (CASE, e), file=sys.stderr)
        s.report()
        return 1
    finally:
        s.close()
    print("ok", CASE)
    return 0


if __name__ == "__main__":
    sys.exit(run_case(CASES))
