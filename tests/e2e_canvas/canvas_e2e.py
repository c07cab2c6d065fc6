#!/usr/bin/env python3
"""End-to-end tests of the Canvas in the real application.

Usage: canvas_e2e.py <corvalinth> <launch_recorded.sh> <wm_close> <case> <drag_source>

Built on the private-Xvfb session and WebDriver helpers of tests/e2e/e2e.py. The Canvas is opened
from the toolbar, image files are dragged onto it from another program's window, buttons are
clicked and texts typed through XTEST (xdotool), the native file chooser is answered with keys,
and the written files are read with poppler's tools and compared with what the view shows.
"""
import base64
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e  # noqa: E402  (reads the same four arguments)
from e2e import Failure, Session, check, drag_files_in, key, open_main_window, read_png, wait_until, write_png, write_settings  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e_mainwin"))

DRAG_SOURCE = sys.argv[5]
RED = (220, 40, 40)
BLUE = (40, 80, 220)


def png_file(path, w, h, rgb):
    write_png(path, w, h, [bytes(rgb) * w] * h)


def start(s, lienzo=True):
    write_settings(s, {"eulaAccepted": "1.1", "language": "es", "lienzoEnabled": lienzo})
    return open_main_window(s)


def window_geometry(s, wid):
    geo = s.x("xdotool", "getwindowgeometry", "--shell", str(wid)).stdout
    return {k: int(v) for k, v in (line.split("=", 1) for line in geo.split() if "=" in line)}


def window_origin(s, wid):
    g = window_geometry(s, wid)
    return g["X"], g["Y"]


def page_ratio(s, d, wid):
    """Screen pixels per pixel of the page: above 1 where the page is zoomed with the display's dpi."""
    return window_geometry(s, wid)["WIDTH"] / d.run("return window.innerWidth")


def centre_of(s, d, wid, selector, fx=0.5, fy=0.5):
    """A point of an element on the screen, at a fraction of its width and height (its centre)."""
    r = wait_until(lambda: d.run("""const e = document.querySelector(arguments[0]);
        if (!e) return null; const r = e.getBoundingClientRect();
        return r.width > 0 ? [r.left + r.width * arguments[1], r.top + r.height * arguments[2]] : null""",
                                 selector, fx, fy), 10, selector)
    ox, oy = window_origin(s, wid)
    k = page_ratio(s, d, wid)
    return int(ox + r[0] * k), int(oy + r[1] * k)


def click(s, d, wid, selector):
    x, y = centre_of(s, d, wid, selector)
    s.x("xdotool", "mousemove", "--sync", str(x), str(y))
    s.x("xdotool", "click", "1")


def type_text(s, text):
    s.x("xdotool", "type", "--delay", "20", text)


def choose(d, selector, value):
    """A drop-down choice (the native list of a <select> is not an X window of its own)."""
    d.run("""const el = document.querySelector(arguments[0]); el.focus(); el.value = arguments[1];
             el.dispatchEvent(new Event('change', {bubbles: true}));""", selector, value)


def drag_onto(s, d, wid, selector, paths, fx=0.5, fy=0.5):
    """Files dragged from another program's window and released over an element of ours."""
    to = centre_of(s, d, wid, selector, fx, fy)
    drag_files_in(s, DRAG_SOURCE, paths, to)


def items_on_stage(d):
    return d.run("return document.querySelectorAll('.cv-stage .cv-item').length")


def preview_png(d):
    """The view's own render of the board or the current page, as PNG bytes."""
    url = d.run("return document.querySelector('.cv-stage canvas').toDataURL('image/png')")
    return base64.b64decode(url.split(",", 1)[1])


def preview_pixel(d, x, y):
    """One pixel of the view's render (board pixels), as (r, g, b)."""
    return tuple(d.run("""const c = document.querySelector('.cv-stage canvas');
        const p = c.getContext('2d').getImageData(arguments[0], arguments[1], 1, 1).data;
        return [p[0], p[1], p[2]]""", x, y))


def near(a, b, tol=12):
    return all(abs(p - q) <= tol for p, q in zip(a, b))


def toasts(d):
    return d.run("return [...document.querySelectorAll('.mw-toasts .toast')].map(t => t.textContent)")


def save_through_dialog(s, target, title):
    chooser = wait_until(lambda: (s.windows_titled(title) or [None])[0], 20, "the file chooser titled %r" % title)
    wait_until(lambda: s.mapped(chooser), 10, "the file chooser shown")
    s.wait_keyboard(chooser, "the file chooser")
    time.sleep(0.5)
    key(s, "ctrl+a")
    type_text(s, target)
    key(s, "Return")


def mean_difference(a, b):
    """Mean absolute difference per channel between two decoded images of one size (RGB)."""
    (wa, ha, pa, ra), (wb, hb, pb, rb) = a, b
    check((wa, ha) == (wb, hb), "sizes differ: %dx%d and %dx%d" % (wa, ha, wb, hb))
    total = 0
    count = 0
    for y in range(0, ha, 3):
        la, lb = ra[y], rb[y]
        for x in range(0, wa, 3):
            for c in range(3):
                total += abs(la[x * pa + c] - lb[x * pb + c])
            count += 3
    return total / count


def pixel(img, x, y):
    w, h, bpp, rows = img
    return tuple(rows[y][x * bpp:x * bpp + 3])


def draw_rectangle(s, d, wid):
    """Annotate mode on, a rectangle drawn across the middle of the board, annotate mode off."""
    click(s, d, wid, "[data-canvas=annotate]")
    wait_until(lambda: d.run("const e = document.querySelector('.cv-annotate .ed-stage');"
                             "return !!e && e.dataset.ready === '1'"), 20, "the board under the editor's stage")
    click(s, d, wid, ".cv-anno-tools button[aria-label='Rectángulo']")
    x, y = centre_of(s, d, wid, ".cv-annotate .ed-stage")
    s.x("xdotool", "mousemove", "--sync", str(x - 60), str(y - 40))
    s.x("xdotool", "mousedown", "1")
    for i in range(1, 11):
        s.x("xdotool", "mousemove", str(x - 60 + 12 * i), str(y - 40 + 8 * i))
        time.sleep(0.02)
    s.x("xdotool", "mouseup", "1")
    wait_until(lambda: d.run("return document.querySelector('.cv-annotate .ed-stage').dataset.marks") == "1", 10,
               "the rectangle drawn")
    click(s, d, wid, "[data-canvas=annotate]")
    wait_until(lambda: d.run("return !!document.querySelector('.cv-stage-wrap:not([hidden])')"), 10, "annotate mode off")


def open_canvas(s, d, wid):
    click(s, d, wid, "[data-canvas=open]")
    wait_until(lambda: d.run("return !!document.querySelector('.cv-root')"), 10, "the Canvas open")


# ---- cases ----------------------------------------------------------------------------------

def case_deck_pdf(s):
    d, wid = start(s)
    files = os.path.join(s.tmp, "files")
    os.makedirs(files)
    photo = os.path.join(files, "foto.png")
    png_file(photo, 400, 300, RED)
    open_canvas(s, d, wid)
    click(s, d, wid, ".cv-modes button:nth-child(2)")
    wait_until(lambda: d.run("return !!document.querySelector('.cv-pagebar')"), 10, "carousel mode")

    # Page 1: the image dropped near the page's top edge lands there (held inside the page),
    # then fit below a headline.
    drag_onto(s, d, wid, ".cv-stage", [photo], 0.5, 0.15)
    wait_until(lambda: items_on_stage(d) == 1, 20, "the dropped image on page 1")
    top = d.run("""const st = document.querySelector('.cv-stage').getBoundingClientRect();
                   const it = document.querySelector('.cv-stage .cv-item').getBoundingClientRect();
                   return Math.round((it.top - st.top) / st.height * 1350)""")
    check(abs(top) <= 2, "the dropped image's top at %r, not at the page's top edge" % top)
    choose(d, "[data-canvas=layout]", "fit")
    click(s, d, wid, "[data-canvas=title]")
    type_text(s, "Hola mundo")
    wait_until(lambda: d.run("return document.querySelector('[data-canvas=title]').value") == "Hola mundo", 10, "the title typed")

    # Pages 2 and 3: two new pages after it; the middle one stays empty, the last holds text.
    click(s, d, wid, "[data-canvas=insert-after]")
    click(s, d, wid, "[data-canvas=insert-after]")
    wait_until(lambda: d.run("return document.querySelectorAll('.cv-page').length") == 3, 10, "three pages")
    check(d.run("return document.querySelector('.cv-page.on').dataset.page") == "2", "the third page is current")
    choose(d, "[data-canvas=layout]", "text")
    click(s, d, wid, "[data-canvas=title]")
    type_text(s, "Fin")

    # The first page as the view renders it.
    click(s, d, wid, ".cv-page[data-page='0']")
    wait_until(lambda: d.run("return document.querySelector('[data-canvas=title]').value") == "Hola mundo", 10, "page 1 shown")
    wait_until(lambda: near(preview_pixel(d, 540, 800), RED), 10, "page 1's image in the view")
    reference = read_png(preview_png(d))
    check(reference[:2] == (1080, 1350), "page render size %r" % (reference[:2],))

    target = os.path.join(s.tmp, "out", "deck.pdf")
    os.makedirs(os.path.dirname(target))
    click(s, d, wid, "[data-canvas=export]")
    save_through_dialog(s, target, "Exportar PDF")
    wait_until(lambda: os.path.exists(target) and os.path.getsize(target) > 0, 30, "the PDF written")
    wait_until(lambda: any(t == "Exportado: deck.pdf (2 págs.)" for t in toasts(d)), 10, lambda: "the toast: %r" % toasts(d))

    info = subprocess.run(["pdfinfo", target], capture_output=True, text=True, timeout=30).stdout
    check(re.search(r"^Pages:\s+2$", info, re.M), "pdfinfo pages: %s" % info)
    check(re.search(r"^Page size:\s+1080 x 1350 pts", info, re.M), "pdfinfo size: %s" % info)
    out = os.path.join(s.tmp, "page")
    subprocess.run(["pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-png", "-singlefile", target, out], check=True, timeout=60)
    with open(out + ".png", "rb") as f:
        page1 = read_png(f.read())
    diff = mean_difference(page1, reference)
    print("page 1 against the page render: mean difference %.2f" % diff)
    check(diff < 3, "page 1 differs from the page render by %.2f on average" % diff)
    # The image sits in the middle of the page, in its colour (JPEG at high quality).
    centre = pixel(page1, 540, 800)
    check(all(abs(a - b) <= 12 for a, b in zip(centre, RED)), "the image's pixel %r" % (centre,))


def case_board_png(s):
    d, wid = start(s)
    files = os.path.join(s.tmp, "files")
    os.makedirs(files)
    photo = os.path.join(files, "FOTO.PNG")
    png_file(photo, 400, 300, RED)
    open_canvas(s, d, wid)
    check(d.run("return document.querySelector('[data-canvas=export]').disabled"), "export enabled on an empty board")
    drag_onto(s, d, wid, ".cv-stage", [photo])
    wait_until(lambda: items_on_stage(d) == 1, 20, "the dropped image on the board")
    # The empty auto board took the image's size.
    check(d.run("const e = document.querySelector('.cv-stage'); return [e.dataset.w, e.dataset.h]") == ["400", "300"],
          "board size")
    wait_until(lambda: preview_pixel(d, 200, 150) == RED, 10, "the image in the view")
    reference = read_png(preview_png(d))
    target = os.path.join(s.tmp, "out", "tablero.png")
    os.makedirs(os.path.dirname(target))
    click(s, d, wid, "[data-canvas=export]")
    save_through_dialog(s, target, "Exportar PNG")
    wait_until(lambda: os.path.exists(target) and os.path.getsize(target) > 0, 30, "the PNG written")
    wait_until(lambda: "Exportado: tablero.png" in toasts(d), 10, lambda: "the toast: %r" % toasts(d))
    with open(target, "rb") as f:
        written = read_png(f.read())
    check(written[:2] == (400, 300), "written size %r" % (written[:2],))
    diff = mean_difference(written, reference)
    print("the PNG against the board render: mean difference %.2f" % diff)
    check(diff < 1, "the PNG differs from the board render by %.2f" % diff)
    check(pixel(written, 200, 150) == RED and pixel(written, 2, 2) == (255, 255, 255), "board pixels")
    # A rectangle drawn in annotation mode goes out with the board.
    draw_rectangle(s, d, wid)
    marked = os.path.join(s.tmp, "out", "anotado.png")
    click(s, d, wid, "[data-canvas=export]")
    save_through_dialog(s, marked, "Exportar PNG")
    wait_until(lambda: os.path.exists(marked) and os.path.getsize(marked) > 0, 30, "the annotated PNG written")
    with open(marked, "rb") as f:
        annotated = read_png(f.read())
    mark = (0xFF, 0x3B, 0x30)
    check(any(pixel(annotated, px, py) == mark for py in range(0, 300, 2) for px in range(0, 400, 2)),
          "no pixel of the rectangle's colour in the export")
    check(pixel(annotated, 2, 2) == (255, 255, 255), "the background changed")
    # Escape with nothing selected closes the Canvas; the work stays for the next opening.
    s.x("xdotool", "windowfocus", "--sync", str(wid))
    click(s, d, wid, ".cv-bar .cv-title")
    key(s, "Escape")
    key(s, "Escape")
    wait_until(lambda: not d.run("return !!document.querySelector('.cv-root')"), 10, "the Canvas closed")
    open_canvas(s, d, wid)
    wait_until(lambda: items_on_stage(d) == 1, 10, "the board kept its image")


def wait_message_dialog(s, title):
    dlg = wait_until(lambda: (s.windows_titled(title) or [None])[0], 20, "the dialog " + title)
    wait_until(lambda: s.mapped(dlg), 10, "the dialog shown")
    return dlg


def answer_message_dialog(s, title, keys):
    """The system message dialog titled `title`, answered with keys."""
    dlg = wait_message_dialog(s, title)
    s.wait_keyboard(dlg, "the dialog " + title)
    key(s, keys)
    wait_until(lambda: not s.windows_titled(title), 10, "the dialog gone")


def case_arrange_clear(s):
    d, wid = start(s)
    files = os.path.join(s.tmp, "files")
    os.makedirs(files)
    red, blue = os.path.join(files, "a.png"), os.path.join(files, "b.png")
    png_file(red, 400, 300, RED)
    png_file(blue, 400, 300, BLUE)
    open_canvas(s, d, wid)
    check(d.run("return document.querySelector('[data-canvas=clear]').disabled"), "clear enabled on an empty board")
    drag_onto(s, d, wid, ".cv-stage", [red, blue])
    wait_until(lambda: items_on_stage(d) == 2, 20, "both dropped images on the board")

    # A mark on the board: Arrange asks first (the marks stay where they are); Escape keeps the
    # images in place.
    draw_rectangle(s, d, wid)
    before = d.run("return [...document.querySelectorAll('.cv-stage .cv-item')].map(e => e.style.cssText)")
    click(s, d, wid, "[data-canvas=arrange]")
    answer_message_dialog(s, "Acomodar", "Escape")
    click(s, d, wid, "[data-canvas=clear]")
    answer_message_dialog(s, "Limpiar", "Escape")  # the page has handled the first answer
    check(d.run("return [...document.querySelectorAll('.cv-stage .cv-item')].map(e => e.style.cssText)") == before,
          "the images moved after a cancelled arrange")

    # Arrange: two 400x300 images side by side, gaps of 16, the board 848x332.
    click(s, d, wid, "[data-canvas=arrange]")
    answer_message_dialog(s, "Acomodar", "Return")
    wait_until(lambda: d.run("const e = document.querySelector('.cv-stage'); return [e.dataset.w, e.dataset.h]")
               == ["848", "332"], 10, "the arranged board's size")
    boxes = d.run("""const st = document.querySelector('.cv-stage').getBoundingClientRect();
        return [...document.querySelectorAll('.cv-stage .cv-item')].map(e => { const r = e.getBoundingClientRect();
          return [r.left - st.left, r.top - st.top, r.width, r.height].map(v => Math.round(v / st.width * 848)); })""")
    check(sorted(boxes) == [[16, 16, 400, 300], [432, 16, 400, 300]], "arranged boxes %r" % boxes)
    wait_until(lambda: near(preview_pixel(d, 216, 166), RED) and near(preview_pixel(d, 632, 166), BLUE)
               and preview_pixel(d, 4, 4) == (255, 255, 255), 10, "the arranged render")

    # Clear asks first through the system dialog: Escape keeps the work, the OK button clears it.
    click(s, d, wid, "[data-canvas=clear]")
    answer_message_dialog(s, "Limpiar", "Escape")
    click(s, d, wid, "[data-canvas=clear]")
    wait_message_dialog(s, "Limpiar")
    check(items_on_stage(d) == 2, "the board lost images after a cancelled clear")
    answer_message_dialog(s, "Limpiar", "Return")
    wait_until(lambda: items_on_stage(d) == 0, 10, "the board cleared")
    check(d.run("return document.querySelector('[data-canvas=export]').disabled"), "export enabled after clearing")
    # A new board: the first size again, the same background.
    check(d.run("const e = document.querySelector('.cv-stage'); return [e.dataset.w, e.dataset.h]") == ["1280", "720"],
          "the cleared board's size")


def item_box(d, page_w):
    """The only item's box in board pixels (the stage's width is `page_w` board pixels)."""
    return d.run("""const st = document.querySelector('.cv-stage').getBoundingClientRect();
        const r = document.querySelector('.cv-stage .cv-item').getBoundingClientRect();
        const k = arguments[0] / st.width;
        return [(r.left - st.left) * k, (r.top - st.top) * k, r.width * k, r.height * k]""", page_w)


def case_captures_from_list(s):
    d, wid = start(s)
    files = os.path.join(s.tmp, "files")
    os.makedirs(files)
    photo = os.path.join(files, "captura.png")
    png_file(photo, 400, 300, RED)
    # A capture in the main window's list (an opened file), then the Canvas.
    drag_onto(s, d, wid, ".mw-root", [photo])
    wait_until(lambda: d.run("return document.querySelectorAll('.capture-thumb').length") == 1, 20, "the capture")
    open_canvas(s, d, wid)
    wait_until(lambda: d.run("return document.querySelectorAll('.cv-sources .cv-source').length") == 1, 10,
               "the capture beside the Canvas")

    # A click adds it centred; the empty auto board takes its size.
    click(s, d, wid, ".cv-sources .cv-source")
    wait_until(lambda: items_on_stage(d) == 1, 10, "the capture on the board")
    check(d.run("const e = document.querySelector('.cv-stage'); return [e.dataset.w, e.dataset.h]") == ["400", "300"],
          "board size")
    box = item_box(d, 400)
    check(all(abs(a - b) <= 2 for a, b in zip(box, (16, 12, 368, 276))), "the clicked capture's box %r" % box)

    # Dragged onto a carousel page, it lands centred on the release point: 92 % of the page's
    # fit (993.6 x 745.2), its centre at (540, 810).
    click(s, d, wid, ".cv-modes button:nth-child(2)")
    wait_until(lambda: d.run("return !!document.querySelector('.cv-pagebar')"), 10, "carousel mode")
    sx, sy = centre_of(s, d, wid, ".cv-sources .cv-source")
    tx, ty = centre_of(s, d, wid, ".cv-stage", 0.5, 0.6)
    s.x("xdotool", "mousemove", "--sync", str(sx), str(sy))
    s.x("xdotool", "mousedown", "1")
    for i in range(1, 11):
        s.x("xdotool", "mousemove", str(sx + (tx - sx) * i // 10), str(sy + (ty - sy) * i // 10))
        time.sleep(0.02)
    s.x("xdotool", "mouseup", "1")
    wait_until(lambda: items_on_stage(d) == 1, 10, "the capture on the page")
    box = item_box(d, 1080)
    check(abs(box[2] - 993.6) <= 3 and abs(box[3] - 745.2) <= 3, "the dragged capture's size %r" % box)
    # The release point is read back through the view's scale: a few page pixels of slack.
    check(abs(box[0] + box[2] / 2 - 540) <= 6 and abs(box[1] + box[3] / 2 - 810) <= 6,
          "the dragged capture's centre at %r" % ((box[0] + box[2] / 2, box[1] + box[3] / 2),))
    # Released outside the page, nothing is added.
    ox, oy = centre_of(s, d, wid, ".cv-bar .cv-title")
    s.x("xdotool", "mousemove", "--sync", str(sx), str(sy))
    s.x("xdotool", "mousedown", "1")
    for i in range(1, 11):
        s.x("xdotool", "mousemove", str(sx + (ox - sx) * i // 10), str(sy + (oy - sy) * i // 10))
        time.sleep(0.02)
    s.x("xdotool", "mouseup", "1")
    # A positive signal that the release was handled: a click on the capture still adds it.
    click(s, d, wid, ".cv-sources .cv-source")
    wait_until(lambda: items_on_stage(d) >= 2, 10, "the clicked capture on the page")
    check(items_on_stage(d) == 2, "a capture released outside the page was added")


def case_button_follows_setting(s):
    d, wid = start(s, lienzo=False)
    wait_until(lambda: d.run("return !!document.querySelector('.mw-right > button:last-child')"), 20, "the toolbar")
    check(not d.run("return !!document.querySelector('[data-canvas=open]')"), "a Canvas button with the setting off")
    # Preferences → Extras → the Canvas switch, as a user does.
    click(s, d, wid, ".mw-right > button:last-child")
    click(s, d, wid, ".prefs-tab[data-tab=extras]")
    click(s, d, wid, "label.prefs-check:has(input[data-setting=lienzoEnabled]) .prefs-check-label")
    wait_until(lambda: d.run("return document.querySelector('input[data-setting=lienzoEnabled]').checked"), 10,
               "the switch on")
    click(s, d, wid, ".prefs-close")
    wait_until(lambda: not d.run("return !!document.querySelector('.prefs-backdrop')"), 10, "the preferences closed")
    wait_until(lambda: d.run("return !!document.querySelector('[data-canvas=open]')"), 10, "the Canvas button")
    title = d.run("return document.querySelector('[data-canvas=open]').title")
    check(title == "Lienzo: armar una imagen (collage) con varias capturas", "the button's tooltip %r" % title)
    open_canvas(s, d, wid)
    check(d.run("return document.querySelector('.cv-root .cv-title').textContent") == "Lienzo", "the Canvas's title")


def case_drop_where_released_at_120_dpi(s):
    # A desktop at 120 dpi: the page is zoomed by 1.25 while its devicePixelRatio stays 1, and a
    # dropped image must still land where the pointer let it go.
    e2e.set_xft_dpi(s.env, 120)
    d, wid = start(s)
    k = page_ratio(s, d, wid)
    check(abs(k - 1.25) < 0.02, "the page is not zoomed by the dpi: %.3f" % k)
    # The window grows with the zoom: the page still gets the width it was laid out for.
    check(d.run("return window.innerWidth") == 1100, "the page is %r pixels wide" % d.run("return window.innerWidth"))
    files = os.path.join(s.tmp, "files")
    os.makedirs(files)
    wide, square = os.path.join(files, "wide.png"), os.path.join(files, "square.png")
    png_file(wide, 1200, 300, RED)  # the first image sizes the board
    png_file(square, 100, 100, BLUE)
    open_canvas(s, d, wid)
    drag_onto(s, d, wid, ".cv-stage", [wide])
    wait_until(lambda: items_on_stage(d) == 1, 20, "the first image on the board")
    drag_onto(s, d, wid, ".cv-stage", [square], fx=0.7, fy=0.5)
    wait_until(lambda: items_on_stage(d) == 2, 20, "the second image on the board")
    board_w = int(d.run("return document.querySelector('.cv-stage').dataset.w"))
    centre = d.run("""const st = document.querySelector('.cv-stage').getBoundingClientRect();
        const r = document.querySelectorAll('.cv-stage .cv-item')[1].getBoundingClientRect();
        return (r.left + r.width / 2 - st.left) * arguments[0] / st.width""", board_w)
    check(abs(centre - 0.7 * board_w) < 0.03 * board_w,
          "the image landed at %.0f of %d board pixels, released at %.0f" % (centre, board_w, 0.7 * board_w))


CASES = {"drop_where_released_at_120_dpi": case_drop_where_released_at_120_dpi, "button_follows_setting": case_button_follows_setting, "captures_from_list": case_captures_from_list, "deck_pdf": case_deck_pdf, "board_png": case_board_png, "arrange_clear": case_arrange_clear}

if __name__ == "__main__":
    sys.exit(e2e.run_case(CASES))
