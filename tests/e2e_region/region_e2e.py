#!/usr/bin/env python3
"""End-to-end tests of region selection in the real application.

Usage: region_e2e.py <corvalinth> <launch_recorded.sh> <paint> <case>

Each case starts its own Xorg with the dummy driver (two RandR monitors: 1920x1080 at 0,0 and
1600x900 at 1920,0), a window manager (openbox), paints each monitor with a colour of its own,
points every XDG folder and HOME at a fresh temporary folder, and drives the program: the page's
bridge through WebKitWebDriver (the same `open_region_overlay` call the front end makes), the
mouse and keys through xdotool, the clipboard through xclip.
"""
import json
import os
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e  # noqa: E402  (the shared isolation of a program under test)
from e2e import Failure, check, read_png, wait_until  # noqa: E402

EXE, WRAPPER, PAINT, CASE = sys.argv[1:5]
PROBE = os.path.join(os.path.dirname(PAINT), "cvl_region_probe")
MAIN_TITLE = "Corvalinth Screen Capture 1.7.0"
MONITORS = [(0, 0, 1920, 1080), (1920, 0, 1600, 900)]
COLOURS = [0x2A6FB0, 0xC0552A]
OVERLAY_TITLE = "Seleccionar región"

# Two monitors need Xorg's dummy driver; the native tests' X server reads the same file.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "dummy-xorg.conf")) as f:
    XORG_CONF = f.read()


def png_colours(data):
    w, h, bpp, rows = read_png(data)
    colours = set()
    for r in rows:
        for x in range(0, len(r), bpp):
            colours.add((r[x] << 16) | (r[x + 1] << 8) | r[x + 2])
    return w, h, colours


# ---- the private world ------------------------------------------------------------------------

class Session(e2e.Session):
    """single: one 1920x1080 Xvfb screen instead of the two RandR monitors."""

    def __init__(self, settings, single=False):
        super().__init__(screen=MONITORS[0][2:], xorg_conf=None if single else XORG_CONF,
                         prefix="cvl-e2e-region-")
        self.monitors = [MONITORS[0]] if single else MONITORS
        if not single:
            self.configure_monitors()
        self.start(settings)

    def configure_monitors(self):
        self.x("xrandr", "--newmode", "1600x900", "118.25", "1600", "1696", "1856", "2112", "900",
               "903", "908", "934", "-hsync", "+vsync")
        for step in (["--output", "DUMMY0", "--mode", "1920x1080", "--pos", "0x0", "--primary"],
                     ["--addmode", "DUMMY1", "1600x900"],
                     ["--output", "DUMMY1", "--mode", "1600x900", "--pos", "1920x0"]):
            r = self.x("xrandr", *step)
            check(r.returncode == 0, "xrandr %s: %s" % (step, r.stderr))

    def start(self, settings):
        env = self.env
        # The first run's agreement is accepted; the case's settings come with it.
        # Saved captures go to a folder of this session: the cases that look at a capture's pixels
        # read the file automatic saving wrote (the strip shows only small thumbnails).
        self.saved = os.path.join(self.tmp, "saved")
        e2e.write_settings(self, dict({"eulaAccepted": "1.1", "saveFolder": self.saved}, **settings))
        paint = subprocess.Popen(
            [PAINT] + ["%d,%d,%d,%d,%06x" % (m + (c,)) for m, c in zip(self.monitors, COLOURS)],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(paint)
        check(paint.stdout.readline().strip() == "ready", "the painter did not start")
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(wm)
        wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in
                   self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout, 20, "openbox running")

    def windows_titled(self, title):
        out = self.x("xdotool", "search", "--onlyvisible", "--name", "^" + title + "$").stdout.split()
        return [int(w) for w in out]

    def geometry(self, wid):
        """The window's rectangle on the root, from xwininfo."""
        info = self.x("xwininfo", "-id", str(wid)).stdout
        val = {}
        for line in info.splitlines():
            line = line.strip()
            for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                if line.startswith(key + ":"):
                    val[key] = int(line.split(":")[1])
        return (val.get("Absolute upper-left X"), val.get("Absolute upper-left Y"),
                val.get("Width"), val.get("Height"))

    def drag(self, x0, y0, x1, y1):
        self.x("xdotool", "mousemove", str(x0), str(y0))
        time.sleep(0.05)
        self.x("xdotool", "mousedown", "1")
        for t in (0.25, 0.5, 0.75, 1.0):
            self.x("xdotool", "mousemove", str(int(x0 + (x1 - x0) * t)), str(int(y0 + (y1 - y0) * t)))
            time.sleep(0.03)
        self.x("xdotool", "mouseup", "1")

    def clipboard_png(self):
        r = self.x("xclip", "-selection", "clipboard", "-t", "image/png", "-o", binary=True)
        return r.stdout if r.returncode == 0 else None


class Driver(e2e.Driver):
    """The shared driver, answering once the main page has rendered."""

    def __init__(self, s):
        super().__init__(s)
        self.main_handle = self.req("GET", "/session/%s/window" % self.sid)
        self.wait_page(30)

    def click_main(self, selector):
        """The mouse clicks the middle of the main page's first element matching the selector, at
        its place on the screen: the page's CSS pixels scaled to the window's physical ones (at
        120 dpi WebKit zooms the page, and its own synthesized clicks then miss)."""
        box = self.run("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                       "return [r.x + r.width / 2, r.y + r.height / 2, window.innerWidth]", selector)
        x, y, w, _ = self.s.geometry(main_window(self.s))
        k = w / box[2]
        self.s.x("xdotool", "mousemove", str(round(x + box[0] * k)), str(round(y + box[1] * k)), "click", "1")

    def captures(self):
        return self.run("return [...document.querySelectorAll('.capture-list li')].map(li => ({id: li.dataset.id}))")

    def notice(self):
        return self.run("const t = document.querySelector('.undo-toast'); return t ? t.textContent : null")

    def overlays_ready(self, n):
        """Every overlay page shows its frozen screen (checked in each overlay's own page)."""
        handles = self.req("GET", "/session/%s/window/handles" % self.sid)
        ready = 0
        try:
            for h in handles:
                if h == self.main_handle:
                    continue
                self.req("POST", "/session/%s/window" % self.sid, {"handle": h})
                if self.run("const o = document.querySelector('.overlay');"
                            "return !!o && o.dataset.frozen === '1'"):
                    ready += 1
        except Failure:
            ready = -1  # a window went away meanwhile
        finally:
            self.req("POST", "/session/%s/window" % self.sid, {"handle": self.main_handle})
        return ready == n


# ---- cases ----------------------------------------------------------------------------------

def overlays_on_screen(s):
    """The overlay windows lying exactly over a monitor (a staged one waits off the screen)."""
    return [w for w in s.windows_titled(OVERLAY_TITLE) if s.geometry(w) in s.monitors]


def overlays_gone(s):
    return not s.windows_titled(OVERLAY_TITLE)


def open_overlays(s, d, coords=False):
    r = d.invoke("open_region_overlay", {"legacy": True, "coords": coords, "text": False})
    check(r == {"ok": True, "value": None}, "open_region_overlay: %r" % r)
    n = len(s.monitors)
    wins = wait_until(lambda: (lambda w: w if len(w) == n else None)(overlays_on_screen(s)),
                      20, "one overlay window over each monitor")
    # Each overlay lies exactly over its monitor, whatever the window manager thinks.
    rects = sorted(s.geometry(w) for w in wins)
    check(rects == sorted(s.monitors), "overlay rectangles %r" % rects)
    # A window goes onto its monitor only once its page shows the frozen screen.
    check(d.overlays_ready(n), "an overlay on screen before its page showed the frozen screen")
    return wins


def saved_png(s):
    """The one capture automatic saving wrote, once its content is in place."""
    def read():
        names = sorted(os.listdir(s.saved)) if os.path.isdir(s.saved) else []
        if len(names) != 1 or not names[0].endswith(".png"):
            return None
        with open(os.path.join(s.saved, names[0]), "rb") as f:
            data = f.read()
        return data or None
    return wait_until(read, 20, "the automatically saved capture")


def expect_region(png, w, h, colour):
    width, height, colours = png_colours(png)
    check((width, height) == (w, h), "capture is %dx%d" % (width, height))
    check(colours == {colour}, "capture colours %s" % [hex(c) for c in colours])


def case_drag_delivers_capture(s):
    d = Driver(s)
    open_overlays(s, d)
    check(d.invoke("region_in_progress")["value"] is True, "selection in progress")
    s.drag(100, 100, 300, 250)
    caps = wait_until(lambda: d.captures() or None, 20, "a capture in the list")
    check(len(caps) == 1, "captures: %d" % len(caps))
    expect_region(saved_png(s), 200, 150, COLOURS[0])
    wait_until(lambda: overlays_gone(s), 20, "the overlays closed")
    check(d.invoke("region_in_progress")["value"] is False, "selection ended")
    # Copy-on-capture put it on the clipboard for other programs as image/png.
    png = wait_until(s.clipboard_png, 20, "an image/png on the clipboard")
    expect_region(png, 200, 150, COLOURS[0])


def case_escape_cancels(s):
    d = Driver(s)
    open_overlays(s, d)
    # No help from the test: the overlay takes the keyboard itself when it appears.
    s.x("xdotool", "key", "Escape")
    wait_until(lambda: overlays_gone(s), 20, "every overlay closed")
    check(d.invoke("region_in_progress")["value"] is False, "selection still in progress")
    # Again and again with the overlays kept ready and the user's own shortcut: the same window
    # hears Escape once more.
    warm_overlays(s)
    shortcuts_registered(d)
    for n in range(3):
        s.x("xdotool", "key", "ctrl+shift+7")
        wait_until(lambda: len(overlays_on_screen(s)) == len(s.monitors), 20, "the overlays over the monitors")
        s.x("xdotool", "key", "Escape")
        wait_until(lambda: overlays_gone(s), 20, "every overlay closed after Escape %d" % (n + 2))
        check(d.invoke("region_in_progress")["value"] is False, "selection still in progress")
    time.sleep(0.5)
    check(d.captures() == [], "a capture arrived after Escape")


def write_png(width, height, row):
    """A PNG of RGB rows made by row(y) -> bytes (width * 3)."""
    raw = b"".join(b"\0" + row(y) for y in range(height))
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))


def shortcuts_registered(d):
    """The user's shortcut works once the page has registered it: the status line says so."""
    wait_until(lambda: (status_line(d) or "").startswith(("Atajos listos", "Shortcuts ready")) or None, 30,
               "the shortcuts registered")


def warm_overlays(s):
    """The overlay windows are built (hidden) once the main window has settled."""
    n = len(s.monitors)
    wait_until(lambda: len(s.x("xdotool", "search", "--name", "^" + OVERLAY_TITLE + "$").stdout.split()) == n,
               20, "the hidden overlay windows, built ahead")


def probe_drag(s, x0, y0, x1, y1):
    """Ctrl+Shift+7 as the user presses it, then a drag begun the moment an overlay appears."""
    r = s.x(PROBE, "drag", str(x0), str(y0), str(x1), str(y1), "ctrl+shift+7")
    check(r.returncode == 0, "no overlay appeared over %d,%d after the shortcut" % (x0, y0))
    return dict(kv.split("=") for kv in r.stdout.split())


def main_window(s):
    return wait_until(lambda: next((w for w in s.windows_titled(MAIN_TITLE)), None), 20, "the main window shown")


def history_png(s, capture_id):
    path = os.path.join(s.tmp, "data", "com.corvalinth.screencapture", "history", capture_id + ".png")
    def read():
        try:
            with open(path, "rb") as f:
                data = f.read()
        except FileNotFoundError:
            return None
        prefix = b"data:image/png;base64,"
        if data.startswith(prefix):
            import base64
            data = base64.b64decode(data[len(prefix):])
        return data if data.startswith(b"\x89PNG") else None
    return wait_until(read, 20, "the capture in the history")


def case_quick_drag(s):
    d = Driver(s)
    warm_overlays(s)
    # The first thing here is the user's shortcut.
    shortcuts_registered(d)
    for n in (1, 2):
        got = probe_drag(s, 100 + n, 100, 300 + n, 250)
        check(float(got["pressed_after_ms"]) < 30, "the drag began %s ms after the overlay appeared" % got)
        wait_until(lambda: len(d.captures()) == n or None, 20, "capture %d in the list" % n)
        wait_until(lambda: overlays_gone(s), 20, "the overlays closed")
    # The second selection reused the windows of the first.
    check(len(s.x("xdotool", "search", "--name", "^" + OVERLAY_TITLE + "$").stdout.split()) == len(s.monitors),
          "overlay windows were built again")
    expect_region(saved_png_newest(s), 200, 150, COLOURS[0])


def saved_png_newest(s):
    names = sorted(os.listdir(s.saved), key=lambda n: os.path.getmtime(os.path.join(s.saved, n)))
    with open(os.path.join(s.saved, names[-1]), "rb") as f:
        return f.read()


def case_main_returns_in_place(s):
    d = Driver(s)
    warm_overlays(s)
    shortcuts_registered(d)
    wid = main_window(s)
    s.x("xdotool", "windowmove", "--sync", str(wid), "333", "211")
    before = wait_until(lambda: (lambda g: g if g[:2] != (0, 0) else None)(s.geometry(wid)), 10, "main moved")
    probe_drag(s, 1000, 700, 1200, 850)  # hide-on-capture takes main off the screen meanwhile
    wait_until(lambda: d.captures() or None, 20, "the capture in the list")
    wait_until(lambda: wid in s.windows_titled(MAIN_TITLE), 20, "main shown again")
    after = wait_until(lambda: (lambda g: g if g == before else None)(s.geometry(wid)), 5,
                       "main back at %r (now %r)" % (before, s.geometry(wid)))
    check(after == before, "main moved")


HEARTBEAT = """
window.__beat = {gaps: [], run: true};
(async () => {
  let last = performance.now();
  while (window.__beat.run) {
    await window.webkit.messageHandlers.cvl.postMessage({cmd: 'region_in_progress', args: {}});
    const t = performance.now();
    window.__beat.gaps.push(t - last);
    last = t;
  }
})();
"""


def case_paste_elsewhere_keeps_loop_alive(s):
    d = Driver(s)
    # A 3840x2160 screen-like picture: flat areas, gradients and a noisy band.
    noise = os.urandom(3840 * 3)
    png = write_png(3840, 2160, lambda y: noise if 900 <= y < 1300 else bytes([y % 256, (y * 3) % 256, 90]) * 3840)
    url = "data:image/png;base64," + __import__("base64").b64encode(png).decode()
    r = d.invoke("copy_image", {"dataUrl": url})
    check(r == {"ok": True, "value": None}, "copy_image: %r" % r)
    d.run(HEARTBEAT)
    time.sleep(0.3)
    pasted = [None]
    for _ in range(3):  # every paste is served the same way
        pasted[0] = s.clipboard_png()
    d.run("window.__beat.run = false")
    gaps = d.run("return window.__beat.gaps")
    check(pasted[0] == png, "the pasted bytes are not the copied PNG (%s bytes)" %
          (len(pasted[0]) if pasted[0] else None))
    # The main loop answered all along (a re-encoding paste stalled it for about half a second).
    check(len(gaps) > 20 and max(gaps[1:]) < 250, "heartbeat: %d beats, longest gap %.0f ms" %
          (len(gaps), max(gaps[1:]) if len(gaps) > 1 else -1))


def case_ctrl_v_adds_image(s):
    d = Driver(s)
    png = write_png(320, 200, lambda y: bytes([0x12, 0x9A, 0x4C]) * 320)
    path = os.path.join(s.tmp, "other.png")
    with open(path, "wb") as f:
        f.write(png)
    # Another program owns the clipboard and offers only image/png.
    s.procs.append(subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", path],
                                    env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    wait_until(lambda: "image/png" in s.x("xclip", "-selection", "clipboard", "-t", "TARGETS", "-o").stdout,
               10, "xclip owns the clipboard")
    wid = main_window(s)
    s.x("xdotool", "windowactivate", "--sync", str(wid))  # the user clicks into the main window
    s.x("xdotool", "key", "ctrl+v")
    caps = wait_until(lambda: d.captures() or None, 20, "the pasted image in the list")
    check(len(caps) == 1, "captures: %d" % len(caps))
    expect_region(history_png(s, caps[0]["id"]), 320, 200, 0x129A4C)


def countdown_window(s, side):
    """The program's countdown window: a square of 152 page pixels (`side` on the screen)."""
    for wid in s.x("xdotool", "search", "--onlyvisible", "--class", "corvalinth").stdout.split():
        g = s.geometry(int(wid))
        if g[2:] == (side, side):
            return g
    return None


def case_delay_shows_countdown(s, scale=1.0):
    side = round(152 * scale)
    d = Driver(s)
    open_overlays(s, d, coords=True)
    last = len(s.monitors) - 1
    mx, my, mw, mh = s.monitors[last]
    s.drag(mx + 100, my + 100, mx + 300, my + 250)
    t0 = time.monotonic()
    g = wait_until(lambda: countdown_window(s, side), 10, "the countdown window")
    # Centred on the monitor under the pointer.
    check(g[:2] == (mx + mw // 2 - side // 2, my + mh // 2 - side // 2), "countdown at %r" % (g,))
    check(d.captures() == [], "captured before the countdown ended")
    caps = wait_until(lambda: d.captures() or None, 20, "the delayed capture")
    check(time.monotonic() - t0 > 2.5, "captured after %.2f s" % (time.monotonic() - t0))
    check(countdown_window(s, side) is None, "the countdown window is still open")
    check(len(caps) == 1, "captures: %d" % len(caps))
    expect_region(saved_png(s), 200, 150, COLOURS[last])
    return d


def case_eleventh_evicts(s):
    d = Driver(s)
    first_ids = []
    for n in range(1, 12):
        open_overlays(s, d)
        s.drag(100 + n, 100, 300 + n, 250)
        caps = wait_until(lambda: (lambda c: c if len(c) == min(n, 10) and
                                   (not first_ids or c[0]["id"] != first_ids[-1]) else None)(d.captures()),
                          20, "capture %d in the list" % n)
        first_ids.append(caps[0]["id"])
        wait_until(lambda: overlays_gone(s), 20, "the overlays closed")
    caps = d.captures()
    ids = [c["id"] for c in caps]
    check(len(caps) == 10, "the list holds %d" % len(caps))
    check(first_ids[0] not in ids, "the oldest capture is still listed")
    check(ids == list(reversed(first_ids[1:])), "newest first, the oldest gone: %r" % ids)
    # It is not lost: it went to the history.
    history = os.path.join(s.tmp, "data", "com.corvalinth.screencapture", "history")
    wait_until(lambda: os.path.exists(os.path.join(history, first_ids[0] + ".png")), 10,
               "the capture that did not fit, in the history")


def history_scale(s, capture_id):
    """The scale the capture record keeps (its description in the history, beside its image)."""
    path = os.path.join(s.tmp, "data", "com.corvalinth.screencapture", "history", capture_id + ".json")
    def read():
        try:
            with open(path) as f:
                return json.load(f)
        except (FileNotFoundError, ValueError):
            return None
    return wait_until(read, 20, "the capture's description in the history").get("scale")


DPI = 120  # the desktop says 1.25; GTK, without a scale of its own, still draws at 1


def case_scaled_desktop_agrees(s):
    # At 120 dpi the monitors the page lists, the overlays, a drag and both kinds of capture
    # agree: physical pixels everywhere, and one scale (Xft.dpi / 96) for monitor and region.
    e2e.set_xft_dpi(s.env, DPI)
    d = Driver(s)
    want = ["%d×%d @ (%d, %d)" % (w, h, x, y) for x, y, w, h in s.monitors]
    titles = wait_until(lambda: d.run("return [...document.querySelectorAll('.mw-monitors .mw-chip')]"
                                      ".map(b => b.title)") or None, 20, "the monitor buttons")
    check(titles == want, "the page lists %r" % titles)
    warm_overlays(s)
    shortcuts_registered(d)
    mx, my, mw, mh = s.monitors[1]
    # The user's button for the second monitor.
    d.click_main(".mw-monitors .mw-chip:nth-of-type(2)")
    shot = wait_until(lambda: d.captures() or None, 20, "the monitor capture in the list")[0]["id"]
    w, h, colours = png_colours(history_png(s, shot))
    check((w, h) == (mw, mh) and colours == {COLOURS[1]}, "monitor capture %dx%d %r" % (w, h, colours))
    check(history_scale(s, shot) == DPI / 96, "monitor capture scale %r" % history_scale(s, shot))
    wait_until(lambda: main_window(s), 20, "the main window back")
    # The user's shortcut: each overlay lies exactly over its monitor.
    s.x("xdotool", "key", "ctrl+shift+7")
    wins = wait_until(lambda: (lambda w: w if len(w) == len(s.monitors) else None)(overlays_on_screen(s)), 20,
                      "one overlay over each monitor")
    check(sorted(s.geometry(w) for w in wins) == sorted(s.monitors), "overlays %r" % [s.geometry(w) for w in wins])
    # A drag delivers exactly the physical pixels under it, on the monitor right of the primary.
    s.drag(mx + 100, my + 100, mx + 300, my + 250)
    caps = wait_until(lambda: (lambda c: c if len(c) == 2 else None)(d.captures()), 20, "the region in the list")
    region = caps[0]["id"]
    expect_region(history_png(s, region), 200, 150, COLOURS[1])
    check(history_scale(s, region) == DPI / 96, "region capture scale %r" % history_scale(s, region))


def case_scaled_desktop_countdown(s):
    # The countdown window stays centred on the monitor at 120 dpi (placed by GTK's own units,
    # not by the monitor's scale) and holds its whole page (152 page pixels, zoomed by the dpi),
    # and the delayed region, grabbed again from the shell's monitor list, carries that list's
    # scale: the display's, as every capture.
    e2e.set_xft_dpi(s.env, DPI)
    d = case_delay_shows_countdown(s, DPI / 96)
    region = d.captures()[0]["id"]
    check(history_scale(s, region) == DPI / 96, "delayed region scale %r" % history_scale(s, region))


def status_line(d):
    return d.run("return document.querySelector('.mw-status-line')?.textContent ?? null")


def case_cancel_leaves_no_stale_status(s):
    # A region captured, then the user's shortcut and Escape: the status line no longer claims a
    # region was captured.
    d = Driver(s)
    # The user's shortcut comes later.
    shortcuts_registered(d)
    open_overlays(s, d)
    s.drag(100, 100, 300, 250)
    wait_until(lambda: len(d.captures()) == 1, 20, "a capture in the list")
    wait_until(lambda: status_line(d) == "Región capturada", 10, lambda: "the capture's status: %r" % status_line(d))
    wait_until(lambda: overlays_gone(s), 20, "the overlays closed")
    s.x("xdotool", "key", "ctrl+shift+7")
    wait_until(lambda: len(overlays_on_screen(s)) == len(s.monitors), 20, "the overlays over the monitors")
    s.x("xdotool", "key", "Escape")
    wait_until(lambda: overlays_gone(s), 20, "every overlay closed")
    wait_until(lambda: d.invoke("region_in_progress")["value"] is False, 10, "the selection ended")
    check("Región capturada" not in (status_line(d) or ""), "stale status %r" % status_line(d))
    check(len(d.captures()) == 1, "a capture arrived after Escape")


CASES = {
    "cancel_leaves_no_stale_status": ({"language": "es"}, case_cancel_leaves_no_stale_status),
    "drag_delivers_capture": ({"autoSave": True}, case_drag_delivers_capture),
    "escape_cancels": ({}, case_escape_cancels),
    "delay_shows_countdown": ({"captureDelay": 3, "autoSave": True}, case_delay_shows_countdown),
    "eleventh_evicts": ({}, case_eleventh_evicts),
    "quick_drag": ({"autoSave": True}, case_quick_drag),
    "main_returns_in_place": ({}, case_main_returns_in_place),
    "paste_elsewhere_keeps_loop_alive": ({}, case_paste_elsewhere_keeps_loop_alive),
    "ctrl_v_adds_image": ({}, case_ctrl_v_adds_image),
    "scaled_desktop_agrees": ({}, case_scaled_desktop_agrees),
    "scaled_desktop_countdown": ({"captureDelay": 3, "autoSave": True}, case_scaled_desktop_countdown),
}


if __name__ == "__main__":
    settings, fn = CASES[CASE]
    sys.exit(e2e.run_case({CASE: fn}, lambda: Session(settings)))
