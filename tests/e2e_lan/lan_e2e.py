#!/usr/bin/env python3
"""End-to-end tests of LAN sharing between two real instances of the program.

Usage: lan_e2e.py <corvalinth> <launch_recorded.sh> <wm_close> <case>

Each instance lives in a network namespace of its own (A and B, joined by a veth pair with
addresses in 10.231.0.0/16 that exist only inside those namespaces) with its own Xvfb, its own
XDG folders and its own WebKitWebDriver, all started inside the namespace: the driver's loopback
port is the namespace's own, so the test reaches it through a socket opened inside it (setns on
the calling thread only). The user's part is played with real clicks (xdotool on each display).
"""
import ctypes
import http.client
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e  # noqa: E402  (reads the same four arguments)
from e2e import (CASE, EXE, Failure, check, driver_capabilities, end_processes, isolated_env, read_png, read_record,  # noqa: E402
                 mouse_drag, start_x_server, wait_until, write_settings)

LAN_PORT = 49737
DRIVER_PORT = 4444
W, H = 1200, 800
ARROW_Y = 400
ARROW_RGB = (255, 59, 48)  # the arrow's default colour
CLONE_NEWNET = 0x40000000
libc = ctypes.CDLL(None, use_errno=True)


def sh(*cmd):
    r = subprocess.run(cmd, capture_output=True, text=True, timeout=30)
    if r.returncode != 0:
        raise Failure("%s: %s" % (" ".join(cmd), r.stderr.strip()))
    return r.stdout


def connect_in(ns, host, port, timeout):
    """A TCP connection made from inside the namespace `ns` (only this thread switches)."""
    own = os.open("/proc/thread-self/ns/net", os.O_RDONLY)
    target = os.open("/var/run/netns/" + ns, os.O_RDONLY)
    try:
        if libc.setns(target, CLONE_NEWNET) != 0:
            raise OSError(ctypes.get_errno(), "setns into " + ns)
        try:
            return socket.create_connection((host, port), timeout=timeout)
        finally:
            if libc.setns(own, CLONE_NEWNET) != 0:
                raise OSError(ctypes.get_errno(), "setns back")
    finally:
        os.close(own)
        os.close(target)


class NoNamespaces(Exception):
    pass


SKIPPED = 77  # CTest's SKIP_RETURN_CODE for these tests


class Net:
    """Two namespaces joined by a veth pair."""

    def __init__(self):
        tag = "%d" % os.getpid()
        self.a, self.b = "cvl-e2e-a-" + tag, "cvl-e2e-b-" + tag
        k = os.getpid() % 250 + 1
        self.addr_a, self.addr_b = "10.231.%d.1" % k, "10.231.%d.2" % k
        self.made = []
        try:
            sh("ip", "netns", "add", self.a)
        except (Failure, OSError) as e:
            raise NoNamespaces(str(e))
        self.made.append(self.a)
        try:
            sh("ip", "netns", "add", self.b)
            self.made.append(self.b)
            va, vb = "cea%d" % (os.getpid() % 100000), "ceb%d" % (os.getpid() % 100000)
            sh("ip", "link", "add", va, "netns", self.a, "type", "veth", "peer", "name", vb, "netns", self.b)
            for ns, dev, addr in ((self.a, va, self.addr_a), (self.b, vb, self.addr_b)):
                sh("ip", "-n", ns, "link", "set", "lo", "up")
                sh("ip", "-n", ns, "link", "set", dev, "up")
                sh("ip", "-n", ns, "addr", "add", addr + "/24", "dev", dev)
                sh("ip", "-n", ns, "route", "add", "default", "dev", dev)
        except BaseException:
            self.close()
            raise

    def close(self):
        for ns in self.made:
            subprocess.run(["ip", "netns", "del", ns], capture_output=True, timeout=30)


class Instance:
    """One program with its display, folders and driver, all inside namespace `ns`."""

    def __init__(self, ns, name, tmp, user=None):
        """`name` None: no device name stored yet; `user` the account name the process sees."""
        self.ns, self.name, self.tmp = ns, name or "?", tmp
        self.procs, self.app_pid = [], None
        xvfb, display = start_x_server(tmp, (W, H), prefix=("ip", "netns", "exec", ns))
        self.procs.append(xvfb)
        self.env = isolated_env(tmp, display)
        if user is not None:
            self.env.update({"USER": user, "USERNAME": ""})
        self.data_dir = os.path.join(tmp, "data", "com.corvalinth.screencapture")
        settings = {"eulaAccepted": "1.1", "language": "es", "copyOnCapture": False, "lanShareEnabled": True}
        if name is not None:
            settings["lanDeviceName"] = name
        write_settings(self, settings)
        self.record = os.path.join(tmp, "record")
        os.makedirs(self.record)
        self.spawn(["WebKitWebDriver", "--port=%d" % DRIVER_PORT],
                   env=dict(self.env, CVL_EXE=EXE, CVL_RECORD_DIR=self.record),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(self._driver_up, 20, "WebKitWebDriver listening in " + ns)
        self.sid = self.req("POST", "/session", driver_capabilities())["sessionId"]
        self.app_pid = int(wait_until(lambda: self._read("pid"), 10, "the application's pid"))
        wait_until(lambda: self.run("return !!document.querySelector('.mw-root')"), 30, "the main window's layout")
        self.off = self._client_offset()

    def spawn(self, cmd, **kw):
        p = subprocess.Popen(["ip", "netns", "exec", self.ns, *cmd], **kw)
        self.procs.append(p)
        return p

    def close(self):
        end_processes([self.app_pid] if self.app_pid else [], self.procs)

    def alive(self):
        try:
            os.kill(self.app_pid, 0)
        except ProcessLookupError:
            return False
        return self._read("rc") is None

    def _read(self, name):
        return read_record(self.record, name)

    def _driver_up(self):
        try:
            connect_in(self.ns, "127.0.0.1", DRIVER_PORT, 0.2).close()
            return True
        except OSError:
            return False

    def req(self, method, path, body=None, timeout=60):
        conn = http.client.HTTPConnection("127.0.0.1", DRIVER_PORT, timeout=timeout)
        conn.sock = connect_in(self.ns, "127.0.0.1", DRIVER_PORT, timeout)
        try:
            data = json.dumps(body).encode() if body is not None else None
            conn.request(method, path, body=data, headers={"Content-Type": "application/json"})
            resp = conn.getresponse()
            payload = resp.read()
        finally:
            conn.close()
        if resp.status != 200:
            raise Failure("WebDriver %s %s: %s" % (method, path, payload.decode(errors="replace")))
        return json.loads(payload)["value"]

    def run(self, script, *args):
        return self.req("POST", "/session/%s/execute/sync" % self.sid, {"script": script, "args": list(args)})

    # ---- as a user ---------------------------------------------------------------------------
    def x(self, *cmd):
        return subprocess.run(["ip", "netns", "exec", self.ns, *cmd], env=self.env, capture_output=True,
                              text=True, timeout=20)

    def _client_offset(self):
        self.run("window.__pm = null; window.addEventListener('pointermove', (e) => { window.__pm = [e.clientX, e.clientY]; }, true);")
        self.x("xdotool", "mousemove", "--sync", "300", "300")
        self.x("xdotool", "mousemove", "--sync", "303", "302")
        pm = wait_until(lambda: self.run("return window.__pm"), 10, "the page sees the pointer")
        return 303 - pm[0], 302 - pm[1]

    def rect(self, selector):
        return self.run("""const e = document.querySelector(arguments[0]);
                           if (!e || e.disabled) return null; const r = e.getBoundingClientRect();
                           return r.width > 0 ? [r.left + r.width / 2, r.top + r.height / 2] : null""", selector)

    def click(self, selector, what, timeout=20):
        c = wait_until(lambda: self.rect(selector), timeout, what)
        # No --sync: it waits for a motion that never comes when the pointer is there already.
        self.x("xdotool", "mousemove", str(round(self.off[0] + c[0])), str(round(self.off[1] + c[1])))
        self.x("xdotool", "click", "1")

    def text(self, selector):
        return self.run("const e = document.querySelector(arguments[0]); return e ? e.textContent : null", selector)

    def exists(self, selector):
        return self.run("return !!document.querySelector(arguments[0])", selector)

    def active_image(self):
        return self.run("const e = document.querySelector('.sp-thumb'); return e ? e.getAttribute('src') : null")

    def open_send_tab(self):
        if self.exists(".sp-tab[data-tab=lan]"):
            self.click(".sp-tab[data-tab=lan]", "the send tab of " + self.name)
        else:
            self.click(".sp-receive", "the receive link of " + self.name)
        wait_until(lambda: self.exists(".lan-tab"), 10, "the send tab shown on " + self.name)

    def capture_screen(self):
        self.click("button.primary[title^='Capturar la pantalla']", "the capture screen button")
        wait_until(lambda: self.run("const e = document.querySelector('.ed-stage'); return !!e && e.dataset.ready === '1'"),
                   30, "the stage shows the screen capture")
        # The window comes back after the capture: measure the page's place again.
        time.sleep(0.5)
        self.off = self._client_offset()

    def stage_point(self, ix, iy):
        """Screen position of an image pixel on the editor's stage."""
        g = self.run("""const e = document.querySelector('.ed-stage'); const r = e.getBoundingClientRect();
                        return {x: r.left, y: r.top, scale: +e.dataset.scale, px: +e.dataset.padX, py: +e.dataset.padY}""")
        return (round(self.off[0] + g["x"] + g["px"] + ix * g["scale"]),
                round(self.off[1] + g["y"] + g["py"] + iy * g["scale"]))

    def draw_arrow(self, a, b):
        last = [None]

        def settled():
            p = self.stage_point(0, 0)
            same, last[0] = p == last[0], p
            return same
        wait_until(settled, 10, "the stage's layout settled", step=0.3)
        self.click("[data-tool=arrow]", "the arrow tool")
        wait_until(lambda: self.run("return document.querySelector('[data-tool=arrow]').getAttribute('aria-pressed') === 'true'"),
                   5, "the arrow tool chosen")
        (x0, y0), (x1, y1) = self.stage_point(*a), self.stage_point(*b)
        mouse_drag(self, (x0, y0), (x1, y1), steps=12)
        wait_until(lambda: self.run("return Number(document.querySelector('.ed-stage').dataset.marks) === 1"),
                   10, "the arrow added")

    def toasts(self):
        return self.run("return [...document.querySelectorAll('.mw-toasts .toast')].map(e => e.textContent)")


def pixels(data_url):
    """RGBA rows of a PNG data URL (RGB read as opaque)."""
    import base64
    check(data_url and data_url.startswith("data:image/png;base64,"), "not a PNG data URL: %r" % (data_url or "")[:40])
    w, h, bpp, rows = read_png(base64.b64decode(data_url.split(",", 1)[1]))
    if bpp == 3:
        rows = [b"".join(r[i:i + 3] + b"\xff" for i in range(0, len(r), 3)) for r in rows]
    return w, h, rows


def pngs_under(folder):
    out = []
    for root, _, files in os.walk(folder):
        out += [os.path.join(root, f) for f in files if f.endswith(".png")]
    return sorted(out)


class World:
    def __init__(self, b_name="Equipo B", b_user=None):
        self.tmp = tempfile.mkdtemp(prefix="cvl-lan-e2e-")
        self.net = None
        self.instances = []
        try:
            self.net = Net()
            os.makedirs(os.path.join(self.tmp, "a"))
            os.makedirs(os.path.join(self.tmp, "b"))
            self.a = self._add(self.net.a, "Equipo A", os.path.join(self.tmp, "a"))
            self.b = self._add(self.net.b, b_name, os.path.join(self.tmp, "b"), b_user)
        except BaseException:
            self.close()
            raise

    def _add(self, ns, name, tmp, user=None):
        i = Instance.__new__(Instance)
        i.procs, i.app_pid = [], None
        self.instances.append(i)
        Instance.__init__(i, ns, name, tmp, user)
        return i

    def close(self):
        for i in self.instances:
            i.close()
        if self.net is not None:
            self.net.close()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def peer_button(self):
        return ".lan-peer[data-host='%s'] .lan-send" % self.net.addr_b

    def discover(self):
        """A captures its screen and both open the send tab; A lists B."""
        self.a.capture_screen()
        self.a.open_send_tab()
        self.b.open_send_tab()
        wait_until(lambda: self.a.exists(".lan-peer[data-host='%s']" % self.net.addr_b), 20, "A lists B")
        check(self.a.text(".lan-peer[data-host='%s'] .lan-peer-name" % self.net.addr_b) == "Equipo B",
              "B's name on A: %r" % self.a.text(".lan-peer-name"))
        wait_until(lambda: self.b.exists(".lan-peer[data-host='%s']" % self.net.addr_a), 20, "B lists A")

    def send_from_a(self):
        self.a.click(self.peer_button(), "A's send button for B")


def banner_line(w):
    return "Equipo A (%s) te quiere enviar una imagen (" % w.net.addr_a


# ---- cases ----------------------------------------------------------------------------------

def case_transfer(w):
    a, b = w.a, w.b
    w.discover()
    # A marks its capture: what leaves is the image with the arrow drawn in.
    raw = pixels(a.active_image())
    a.draw_arrow((200, ARROW_Y), (1000, ARROW_Y))

    # Declined: the banner goes and nothing of it reaches B's list or disk.
    w.send_from_a()
    wait_until(lambda: b.exists(".lan-banner"), 30, "B's banner")
    check(b.text(".lan-banner-text").startswith(banner_line(w)), "banner: %r" % b.text(".lan-banner-text"))
    wait_until(lambda: a.text(w.peer_button()) == "Enviado ✓", 20, "A shows the send as done")
    b.click(".lan-reject", "B's reject button")
    wait_until(lambda: not b.exists(".lan-banner"), 10, "the banner gone after rejecting")
    check(b.active_image() is None, "a rejected image reached B's list")

    # Accepted: the same pixels become B's active capture, and only that reaches the disk.
    wait_until(lambda: a.text(w.peer_button()) == "Enviar captura", 10, "A's button back to sending")
    w.send_from_a()
    wait_until(lambda: b.exists(".lan-banner"), 30, "B's banner again")
    b.click(".lan-accept", "B's accept button")
    wait_until(lambda: not b.exists(".lan-banner"), 10, "the banner gone after accepting")
    got = pixels(wait_until(b.active_image, 10, "the accepted image in B's list"))
    check(got[:2] == raw[:2], "B's image is %dx%d, A's %dx%d" % (got[0], got[1], raw[0], raw[1]))
    # Pixel for pixel A's capture away from the arrow, the arrow's colour along its path.
    band = range(ARROW_Y - 40, ARROW_Y + 41)
    for y in range(raw[1]):
        if y not in band:
            check(got[2][y] == raw[2][y], "row %d differs from A's capture" % y)
    row = [tuple(got[2][y][x * 4:x * 4 + 3]) for y in band for x in range(300, 900, 50)]
    check(row.count(ARROW_RGB) >= 10, "the arrow's colour missing in B's image")
    check(any(got[2][y] != raw[2][y] for y in band), "B's image carries no arrow")
    history = os.path.join(b.data_dir, "history")
    wait_until(lambda: pngs_under(history), 20, "the accepted capture in B's history")
    # The data folder and the home folder (where saves go) hold images of that capture only.
    names = {os.path.basename(p) for p in pngs_under(b.data_dir) + pngs_under(os.path.join(b.tmp, "home"))}
    check(len(names) == 1, "B keeps images of more than one capture: %r" % sorted(names))
    with open(pngs_under(history)[0], "rb") as f:
        import base64
        check(pixels("data:image/png;base64," + base64.b64encode(f.read()).decode()) == got,
              "the history's image differs from the one A sent")


def case_unreachable(w):
    a, b = w.a, w.b
    w.discover()
    # B leaves the send tab: its service stops and its port closes.
    b.click(".sp-tab[data-tab=info]", "B's Info tab")
    wait_until(lambda: not b.exists(".lan-tab"), 10, "B left the send tab")

    def closed():
        try:
            connect_in(w.net.a, w.net.addr_b, LAN_PORT, 1).close()
            return False
        except ConnectionRefusedError:
            return True
        except OSError:
            return False
    wait_until(closed, 10, "B's port closed")
    check(a.exists(w.peer_button()), "B still listed on A")
    w.send_from_a()
    err = wait_until(lambda: a.text(".lan-peer[data-host='%s'] .lan-send-error" % w.net.addr_b), 20, "A's send error")
    check(err.startswith("no se pudo conectar con %s:%d: " % (w.net.addr_b, LAN_PORT)) and "(os error 111)" in err,
          "error under B: %r" % err)
    check(a.text(w.peer_button()) == "Enviar captura", "the button after a failure: %r" % a.text(w.peer_button()))
    check(not b.exists(".lan-banner"), "B offered an image while switched off")
    # Silent since it left the tab, B falls off A's list (12 s after its last announcement, swept
    # every 4 s).
    wait_until(lambda: not a.exists(".lan-peer[data-host='%s']" % w.net.addr_b), 30, "B gone from A's list")
    check(a.text(".lan-scanning") is not None, "A's tab without peers: %r" % a.text(".lan-tab"))


def case_queue(w):
    """Four images wait on B; a fifth is refused by B's receiver until B answers one of them."""
    a, b = w.a, w.b
    w.discover()

    def waiting(n):
        line = b.text(".lan-banner-text") or ""
        more = "· %d más en espera" % n
        return line.startswith(banner_line(w)) and (line.endswith(more) if n else "más en espera" not in line)

    for k in range(4):
        wait_until(lambda: a.rect(w.peer_button()), 10, "A's send button enabled")
        w.send_from_a()
        wait_until(lambda: waiting(k), 30, "B's banner with %d more waiting" % k)
    w.send_from_a()
    busy = "el receptor ya tiene varias imágenes esperando que las acepten. Probá de nuevo en un momento."
    err = ".lan-peer[data-host='%s'] .lan-send-error" % w.net.addr_b
    wait_until(lambda: a.text(err) == busy, 30, "A told that B is busy")
    want = "Se rechazó un envío de %s: hay demasiadas transferencias o imágenes esperando." % w.net.addr_a
    wait_until(lambda: want in b.toasts(), 10, "B's toast about the refused transfer")
    check(waiting(3), "B's queue after the refusal: %r" % b.text(".lan-banner-text"))
    # B answers one: its receiver hears the new count and takes the next image.
    b.click(".lan-reject", "B's reject button")
    wait_until(lambda: waiting(2), 10, "B's banner with 2 more waiting")
    w.send_from_a()
    wait_until(lambda: waiting(3), 30, "B's banner with 3 more waiting again")
    check(not a.exists(err), "A still shows an error: %r" % a.text(err))


def stored_device_name(inst):
    """The device name in the instance's settings file, or None while there is none."""
    try:
        with open(os.path.join(inst.data_dir, "settings.json")) as f:
            return json.load(f).get("lanDeviceName")
    except (OSError, ValueError):
        return None


def case_device_name(w):
    a, b = w.a, w.b
    w.discover()
    field = ".lan-name input"

    def names_at_b():
        return a.run("""return [...document.querySelectorAll(".lan-peer[data-host='" + arguments[0] + "'] .lan-peer-name")]
                        .map(e => e.textContent)""", w.net.addr_b)

    # Emptied and left, the field shows the name in force again.
    b.click(field, "B's name field")
    b.x("xdotool", "key", "--clearmodifiers", "ctrl+a", "BackSpace")
    wait_until(lambda: b.run("return document.querySelector(arguments[0]).value === ''", field), 5, "the field emptied")
    b.click(".lan-peers-title", "B's heading, out of the field")
    wait_until(lambda: b.run("return document.querySelector(arguments[0]).value", field) == "Equipo B", 5,
               "the old name back in the field")
    # A new name with blanks around it, Enter: the service restarts under the trimmed name.
    b.click(field, "B's name field")
    b.x("xdotool", "key", "--clearmodifiers", "ctrl+a", "BackSpace")
    b.x("xdotool", "type", "--delay", "20", "  Equipo Nuevo  ")
    b.x("xdotool", "key", "Return")
    wait_until(lambda: "Equipo Nuevo" in names_at_b(), 20, "A hears B under its new name")
    wait_until(lambda: stored_device_name(b) == "Equipo Nuevo", 10, "the new name stored in B's settings")
    check(b.run("return document.querySelector(arguments[0]).value", field) == "Equipo Nuevo", "B's field after Enter")


def case_default_name(w):
    """B has never stored a device name: its send tab proposes the account name, trimmed, stores
    it, and runs the service under it."""
    a, b = w.a, w.b
    a.capture_screen()
    a.open_send_tab()
    b.open_send_tab()
    field = wait_until(lambda: b.run("const e = document.querySelector('.lan-name input'); return e && e.value"), 10,
                       "B's name field filled")
    check(field == "Ana Pérez", "B's proposed name %r" % field)
    wait_until(lambda: stored_device_name(b) == "Ana Pérez", 10, "the name stored in B's settings")
    wait_until(lambda: a.text(".lan-peer[data-host='%s'] .lan-peer-name" % w.net.addr_b) == "Ana Pérez", 20,
               "A lists B under the proposed name")


GARBAGE = r"""
import json, socket, struct, sys, zlib
host, port = sys.argv[1], int(sys.argv[2])
def chunk(k, d):
    return struct.pack(">I", len(d)) + k + d + struct.pack(">I", zlib.crc32(k + d) & 0xffffffff)
def frame(body, header=None, raw_len=None):
    h = json.dumps(header if header is not None else {"filename": "x.png", "name": "basura", "size": len(body), "v": 1}).encode()
    return b"CRVL" + struct.pack(">I", len(h) if raw_len is None else raw_len) + h + body
huge = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 100000, 100000, 8, 6, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(b"\0" * 1000)) + chunk(b"IEND", b"")
cases = [
    ("not an image", frame(b"hola, esto es texto y no una imagen")),
    ("no magic", b"GET / HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("empty header", b"CRVL\0\0\0\0"),
    ("header too long", b"CRVL\xff\xff\xff\xff"),
    ("header not json", b"CRVL\0\0\0\x05{{{{{"),
    ("size too big", frame(b"", {"size": 26214401})),
    ("size fractional", frame(b"", {"size": 10.0})),
    ("truncated png", frame(b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0")),
    ("oversized png", frame(huge)),
    ("short body", frame(b"\x89PNG", {"size": 1000})),
]
out = {}
for name, data in cases:
    s = socket.create_connection((host, port), timeout=30)
    try:
        s.sendall(data)
        s.shutdown(socket.SHUT_WR)
        reply = s.recv(1)
        out[name] = reply[0] if reply else None
    except ConnectionResetError:
        out[name] = None  # closed without a reply byte while bytes were still unread
    except OSError as e:
        out[name] = "error: %s" % e
    finally:
        s.close()
print(json.dumps(out))
"""


def case_garbage(w):
    a, b = w.a, w.b
    w.discover()
    # A peer in A's namespace writes frames of every broken kind straight to B's port.
    r = subprocess.run(["ip", "netns", "exec", w.net.a, sys.executable, "-c", GARBAGE, w.net.addr_b, str(LAN_PORT)],
                       capture_output=True, text=True, timeout=120)
    check(r.returncode == 0, "the garbage sender failed: %s" % r.stderr)
    replies = json.loads(r.stdout)
    for name in ("not an image", "size too big", "size fractional", "truncated png", "oversized png"):
        check(replies[name] == 0, "%s: reply %r" % (name, replies[name]))
    for name in ("no magic", "empty header", "header too long", "header not json", "short body"):
        check(replies[name] is None, "%s: reply %r" % (name, replies[name]))
    # The first failure is told to the user; the others from that host within 5 s are not.
    want = "Se rechazó un envío de %s: no era una imagen." % w.net.addr_a
    wait_until(lambda: want in b.toasts(), 10, "B's toast about the refused transfer")
    check(b.alive(), "B died")
    check(not b.exists(".lan-banner") and b.active_image() is None, "garbage reached B's banner or list")
    # B still receives a real image afterwards.
    sent = pixels(a.active_image())
    w.send_from_a()
    wait_until(lambda: b.exists(".lan-banner"), 30, "B's banner after the garbage")
    b.click(".lan-accept", "B's accept button")
    got = wait_until(b.active_image, 10, "the accepted image in B's list")
    check(pixels(got) == sent, "B's image differs from the one A sent")
    check(b.alive(), "B died")


CASES = {"transfer": case_transfer, "unreachable": case_unreachable, "garbage": case_garbage,
         "device_name": case_device_name, "queue": case_queue, "default_name": case_default_name}


def main():
    try:
        w = World(None, "  Ana Pérez  ") if CASE == "default_name" else World()
    except NoNamespaces as e:
        # The broadcasts of these tests never run in the host's namespace.
        print("SKIP %s: cannot make network namespaces here (%s)" % (CASE, e), file=sys.stderr)
        return SKIPPED
    except Failure as e:
        print("FAIL %s: %s" % (CASE, e), file=sys.stderr)
        return 1
    try:
        CASES[CASE](w)
    except Failure as e:
        print("FAIL %s: %s" % (CASE, e), file=sys.stderr)
        return 1
    finally:
        w.close()
    print("ok", CASE)
    return 0


if __name__ == "__main__":
    sys.exit(main())
