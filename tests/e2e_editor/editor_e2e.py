#!/usr/bin/env python3
"""End-to-end tests of the editor in the main window: marks drawn with real pointer input and
keys, copied through the compositor, read back from the X clipboard.

Usage: editor_e2e.py <corvalinth> <launch_recorded.sh> <wm_close> <case> <drag_source>

Built on the private-Xvfb session and WebDriver helpers of tests/e2e/e2e.py. The capture is
opened by dragging a PNG file in from another program's window; tools are chosen with their
keys, marks drawn with the mouse (XTEST), the copy button clicked, and the PNG on the clipboard
read with xclip and decoded here.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e  # noqa: E402  (reads the same four arguments)
# (Driver and Session too: the panel suite and the stage bench reach them through this module.)
from e2e import Driver, Session, check, drag_files_in, key, open_main_window, read_png, wait_until, write_png, write_settings  # noqa: E402

DRAG_SOURCE = sys.argv[5]
ARROW = (255, 59, 48)  # the default colour, #ff3b30
REFUSAL = "composite: no 2D canvas context — refusing to output an unredacted image"
W, H, CELL = 400, 300, 2


# ---- PNG ------------------------------------------------------------------------------------

def checkerboard(x, y):
    return 0 if ((x // CELL) + (y // CELL)) % 2 == 0 else 255


def write_checkerboard(path):
    write_png(path, W, H, [bytes(v for x in range(W) for v in (checkerboard(x, y),) * 3) for y in range(H)])


def decode_png(data):
    """Width, height and RGB rows of an 8-bit, non-interlaced RGB or RGBA PNG."""
    w, h, bpp, rows = read_png(data)
    return w, h, [[tuple(line[x * bpp:x * bpp + 3]) for x in range(w)] for line in rows]


# ---- the application ------------------------------------------------------------------------

def start(s):
    write_settings(s, {"eulaAccepted": "1.1", "language": "es", "copyOnCapture": False})
    d, _ = open_main_window(s)
    return d


def drag_file_in(s, path, to):
    drag_files_in(s, DRAG_SOURCE, [path], to)


def client_offset(s, d):
    """Screen position of the page's (0, 0), from where the page sees the real pointer."""
    d.run("window.__pm = null; window.addEventListener('pointermove', (e) => { window.__pm = [e.clientX, e.clientY]; }, true);")
    s.x("xdotool", "mousemove", "--sync", "500", "400")
    s.x("xdotool", "mousemove", "--sync", "503", "402")
    pm = wait_until(lambda: d.run("return window.__pm"), 5, "the page sees the pointer")
    return 503 - pm[0], 402 - pm[1]


class Stage:
    def __init__(self, s, d):
        self.s, self.d = s, d
        self.off = client_offset(s, d)
        # The panels around the stage settle after the image shows: wait for a still layout.
        last = [None]

        def settled():
            g = self.geometry()
            same, last[0] = g == last[0], g
            return g if same else None
        self.g = wait_until(settled, 10, "the stage's layout settled", step=0.3)

    def geometry(self):
        return self.d.run("""const e = document.querySelector('.ed-stage'); const r = e.getBoundingClientRect();
                             return {x: r.left, y: r.top, scale: +e.dataset.scale, px: +e.dataset.padX, py: +e.dataset.padY}""")

    def screen(self, ix, iy):
        # Read again each time: zooming and scrolling move the image.
        g = self.g = self.geometry()
        return (round(self.off[0] + g["x"] + g["px"] + ix * g["scale"]),
                round(self.off[1] + g["y"] + g["py"] + iy * g["scale"]))

    def drag(self, a, b, steps=12):
        e2e.mouse_drag(self.s, self.screen(*a), self.screen(*b), steps, sync=False)


def marks(d):
    return d.run("const e = document.querySelector('.ed-stage'); return e ? Number(e.dataset.marks) : -1")


def status_line(d):
    return d.run("const e = document.querySelector('.mw-status-line'); return e ? e.textContent : ''")


def click_copy(s, d, off):
    r = d.run("""const b = document.querySelector('button.mw-copy'); const r = b.getBoundingClientRect();
                 return [r.left + r.width / 2, r.top + r.height / 2]""")
    d.run("""const e = document.querySelector('.mw-status-line'); if (e) e.dataset.before = e.textContent;""")
    # (--sync would wait for a motion that never comes when the pointer is already there.)
    s.x("xdotool", "mousemove", str(round(off[0] + r[0])), str(round(off[1] + r[1])))
    s.x("xdotool", "click", "1")


def clipboard_png(s):
    r = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"], env=s.env,
                       capture_output=True, timeout=20)
    return r.stdout if r.returncode == 0 and r.stdout.startswith(b"\x89PNG") else None


def copy_and_read(s, d, off, previous=None):
    """Clicks Copy and answers the decoded PNG that replaced `previous` on the clipboard."""
    click_copy(s, d, off)
    data = wait_until(lambda: (lambda b: b if b and b != previous else None)(clipboard_png(s)), 20,
                      "a new image on the clipboard")
    wait_until(lambda: "Copiado al portapapeles" in status_line(d), 10, "the copied status")
    return data, decode_png(data)


def open_checkerboard(s, d):
    """Drags the checkerboard fixture into the main window; answers the stage once it shows it."""
    fixture = os.path.join(s.tmp, "cuadros.png")
    write_checkerboard(fixture)
    drag_file_in(s, fixture, (600, 400))
    wait_until(lambda: d.run("const e = document.querySelector('.ed-stage'); return !!e && e.dataset.ready === '1'"),
               20, "the stage shows the opened image")
    return Stage(s, d)


# ---- the case -------------------------------------------------------------------------------

def case_draw_copy_undo(s):
    d = start(s)
    st = open_checkerboard(s, d)
    check(st.g["scale"] > 0.9, "the stage scale %r" % st.g)

    # The tools by their keys, the marks by dragging. A click on the stage first, as a user
    # would, so the keys go to the page.
    x, y = st.screen(6, 6)
    s.x("xdotool", "mousemove", "--sync", str(x), str(y))
    s.x("xdotool", "click", "1")
    key(s, "v")
    wait_until(lambda: d.run("return document.querySelector('[data-tool=select]').getAttribute('aria-pressed') === 'true'"),
               5, "V chose the select tool")
    key(s, "a")
    wait_until(lambda: d.run("return document.querySelector('[data-tool=arrow]').getAttribute('aria-pressed') === 'true'"),
               5, "A chose the arrow")
    st.drag((40, 220), (360, 220))
    wait_until(lambda: marks(d) == 1, 10, "the arrow added")
    key(s, "b")
    wait_until(lambda: d.run("return document.querySelector('[data-tool=blur]').getAttribute('aria-pressed') === 'true'"),
               5, "B chose the blur")
    st.drag((100, 40), (300, 140))
    wait_until(lambda: marks(d) == 2, 10, "the blur added")

    png, (w, h, px) = copy_and_read(s, d, st.off)
    check((w, h) == (W, H), "copied size %r" % ((w, h),))
    # The arrow's colour along its path.
    for ax in range(70, 300, 10):
        column = [px[yy][ax] for yy in range(212, 229)]
        check(ARROW in column, "no arrow colour at x=%d: %r" % (ax, column))
    # Inside the blur box nothing of the sharp checkerboard is left: no pure black or white.
    sharp = [(bx, by) for by in range(46, 135) for bx in range(106, 295) if px[by][bx] in ((0, 0, 0), (255, 255, 255))]
    check(not sharp, "%d sharp pixels left in the blur box, first %r" % (len(sharp), sharp[:5]))
    # Outside every mark the image is untouched, pixel for pixel: the compositor's pixels reach
    # the PNG (encoded in the core) exactly, with no row or channel slip anywhere.
    def marked(xx, yy):
        return (95 <= xx <= 305 and 35 <= yy <= 145) or (20 <= xx <= 380 and 190 <= yy <= 250)
    changed = [(xx, yy) for yy in range(H) for xx in range(W)
               if not marked(xx, yy) and px[yy][xx] != (checkerboard(xx, yy),) * 3]
    check(not changed, "%d pixels outside the marks changed, first %r" % (len(changed), changed[:5]))

    # Undo twice: the original pixels; redo twice: exactly the first copy again.
    key(s, "ctrl+z")
    wait_until(lambda: marks(d) == 1, 5, "undo removed the blur")
    key(s, "ctrl+z")
    wait_until(lambda: marks(d) == 0, 5, "undo removed the arrow")
    plain, (_, _, px0) = copy_and_read(s, d, st.off, png)
    check(all(px0[yy][xx] == (checkerboard(xx, yy),) * 3 for yy in range(H) for xx in range(W)),
          "undo did not restore the original image")
    key(s, "ctrl+shift+z")
    wait_until(lambda: marks(d) == 1, 5, "redo brought the arrow back")
    key(s, "ctrl+shift+z")
    wait_until(lambda: marks(d) == 2, 5, "redo brought the blur back")
    again, (_, _, px2) = copy_and_read(s, d, st.off, plain)
    check(px2 == px, "redo did not restore the exact marked image")

    # No 2D context for the compositor: nothing reaches the clipboard, the refusal is shown.
    sentinel = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], env=s.env, stdin=subprocess.PIPE)
    s.procs.append(sentinel)
    sentinel.stdin.write(b"sentinela")
    sentinel.stdin.close()
    wait_until(lambda: subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=s.env, capture_output=True,
                                      timeout=10).stdout == b"sentinela", 10, "the sentinel text on the clipboard")
    d.run("""const none = () => null;
             if (typeof OffscreenCanvas !== 'undefined') OffscreenCanvas.prototype.getContext = none;
             HTMLCanvasElement.prototype.getContext = none;""")
    click_copy(s, d, st.off)
    err = wait_until(lambda: d.run("const e = document.querySelector('.status-error'); return e ? e.textContent : null"),
                     10, "the error line")
    check(err == REFUSAL, "error line %r" % err)
    time.sleep(0.5)
    out = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=s.env, capture_output=True, timeout=10).stdout
    check(out == b"sentinela", "the clipboard changed: %r" % out[:40])


def zoom_label(d):
    return d.run("const e = document.querySelector('.ed-zoom-pct'); return e ? e.textContent : null")


def click_at(s, x, y):
    s.x("xdotool", "mousemove", str(x), str(y))
    s.x("xdotool", "click", "1")


def has_colour(px, x, y0, y1, colour):
    return any(px[y][x] == colour for y in range(y0, y1))


def case_nudge_crop_zoom(s):
    d = start(s)
    st = open_checkerboard(s, d)
    fit_label = zoom_label(d)
    check(fit_label == "%d%%" % int(st.g["scale"] * 100 + 0.5), "zoom label %r for %r" % (fit_label, st.g))
    click_at(s, *st.screen(6, 6))

    # A rectangle, selected, nudged ten times in a row: one undo puts it back.
    key(s, "r")
    st.drag((60, 60), (160, 140))
    wait_until(lambda: marks(d) == 1, 10, "the rectangle added")
    key(s, "v")
    click_at(s, *st.screen(60, 100))
    r = s.x("xdotool", "key", "--delay", "60", *(["Right"] * 10))
    check(r.returncode == 0, r.stderr)
    png, (_, _, moved) = copy_and_read(s, d, st.off)
    check(has_colour(moved, 70, 95, 105, ARROW) and not has_colour(moved, 56, 95, 105, ARROW),
          "the rectangle's left edge did not move 10 px: %r" % [moved[100][x] for x in range(54, 74)])
    key(s, "ctrl+z")
    back, (_, _, px) = copy_and_read(s, d, st.off, png)
    check(has_colour(px, 60, 95, 105, ARROW) and not has_colour(px, 70, 95, 105, ARROW),
          "one undo did not take back the ten nudges: %r" % [px[100][x] for x in range(54, 74)])

    # Ctrl+D duplicates the selected mark; Delete removes the copy, which is selected.
    key(s, "ctrl+d")
    wait_until(lambda: marks(d) == 2, 5, "Ctrl+D duplicated the rectangle")
    key(s, "Delete")
    wait_until(lambda: marks(d) == 1, 5, "Delete removed the copy")

    # Crop with the crop tool's bar; undo brings back the whole image and the mark.
    key(s, "c")
    wait_until(lambda: d.run("return !!document.querySelector('.ed-crop-bar')"), 5, "the crop bar")
    check(zoom_label(d) is None, "the zoom buttons show with the crop tool")
    st.drag((40, 30), (240, 180))
    bar = wait_until(lambda: d.run("""const b = document.querySelector('.ed-crop-apply');
                                       if (!b) return null; const r = b.getBoundingClientRect();
                                       return [r.left + r.width / 2, r.top + r.height / 2]"""), 5, "the apply button")
    click_at(s, round(st.off[0] + bar[0]), round(st.off[1] + bar[1]))
    wait_until(lambda: "Recortado" in status_line(d), 10, "the cropped status")
    wait_until(lambda: marks(d) == 0, 5, "the marks burnt into the cropped image")
    cropped, (cw, ch, cpx) = copy_and_read(s, d, st.off, back)
    check(abs(cw - 200) <= 1 and abs(ch - 150) <= 1, "cropped size %dx%d" % (cw, ch))
    # The rectangle is now pixels of the cropped image, 40 px further left.
    check(has_colour(cpx, 20, 65, 75, ARROW), "the rectangle is not in the cropped pixels")
    key(s, "ctrl+z")
    wait_until(lambda: marks(d) == 1, 5, "undo brought the mark back")
    _, (uw, uh, _) = copy_and_read(s, d, st.off, cropped)
    check((uw, uh) == (W, H), "undo did not bring back the whole image: %dx%d" % (uw, uh))

    # Ctrl + wheel over the stage zooms in; the minus button zooms back out to the fit.
    key(s, "v")
    x, y = st.screen(200, 150)
    s.x("xdotool", "mousemove", str(x), str(y))
    s.x("xdotool", "keydown", "ctrl")
    for _ in range(4):
        s.x("xdotool", "click", "4")
    s.x("xdotool", "keyup", "ctrl")
    wait_until(lambda: zoom_label(d) not in (None, fit_label), 5, "Ctrl + wheel zoomed in")
    check(int(zoom_label(d)[:-1]) > int(fit_label[:-1]), "zoomed %r from %r" % (zoom_label(d), fit_label))
    pct = d.run("""const b = document.querySelector('.ed-zoom-pct'); const r = b.getBoundingClientRect();
                   return [r.left + r.width / 2, r.top + r.height / 2]""")
    click_at(s, round(st.off[0] + pct[0]), round(st.off[1] + pct[1]))
    wait_until(lambda: zoom_label(d) == fit_label, 5, "the percentage button went back to the fit")


CASES = {
    "draw_copy_undo": case_draw_copy_undo,
    "nudge_crop_zoom": case_nudge_crop_zoom,
}

if __name__ == "__main__":
    sys.exit(e2e.run_case(CASES))
