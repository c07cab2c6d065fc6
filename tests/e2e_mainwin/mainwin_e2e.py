#!/usr/bin/env python3
"""End-to-end tests of the main window's inputs, tray icon and global shortcuts.

Usage: mainwin_e2e.py <corvalinth> <launch_recorded.sh> <wm_close> <case> <drag_source> <bus.conf>

Built on the private-Xvfb session and WebDriver helpers of tests/e2e/e2e.py. Keys are typed
through XTEST (xdotool) as a user would, files are dragged over XDND from another program's
window, and the tray's menu is read over a private session bus the test starts itself (no
activatable services), as an indicator host would read it.
"""
import json
import os
import re
import subprocess
import sys
import time
import zlib
import struct

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e  # noqa: E402  (reads the same four arguments)
from e2e import (Driver, Failure, Session, check, drag_files_in, error_text, key, status_text,  # noqa: E402
                 wait_until)

DRAG_SOURCE, BUS_CONF = sys.argv[5:7]
MENU_PATH = "/org/ayatana/NotificationItem/main_tray/Menu"


def accepted(s, **settings):
    """A profile whose agreement is accepted, so the main window's shell starts at once."""
    os.makedirs(s.data_dir, exist_ok=True)
    with open(os.path.join(s.data_dir, "settings.json"), "w") as f:
        json.dump({"eulaAccepted": "1.1", **settings}, f)


def start(s, **settings):
    accepted(s, **settings)
    d = Driver(s)
    wait_until(lambda: d.run("return !!document.querySelector('.mw-root')"), 30, "the main window's layout")
    return d


def capture_count(d):
    """The capture list's count; -1 while there is no list (the shared helper answers 0)."""
    return d.run("const e = document.querySelector('.capture-list'); return e ? Number(e.dataset.count) : -1")


def wait_status(d, pred, what, timeout=20):
    return wait_until(lambda: (lambda t: t if t is not None and pred(t) else None)(status_text(d)), timeout, what)


def png_file(path, w=40, h=30, rgb=(200, 30, 30)):
    row = b"\x00" + bytes(rgb) * w
    raw = zlib.compress(row * h)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", raw) + chunk(b"IEND", b""))


def hide_main(s):
    wid = s.main_window()
    wait_until(lambda: s.mapped(wid), 20, "main window shown")
    s.close_request(wid)
    wait_until(lambda: not s.mapped(wid), 10, "main window hidden")
    return wid


def focus_main(s):
    wid = s.main_window()
    s.x("xdotool", "windowfocus", "--sync", str(wid))
    return wid


# ---- global shortcuts -----------------------------------------------------------------------

def case_shortcut_while_hidden(s):
    d = start(s, language="es")
    # The application's icon set is the window's icon, each size drawn for it.
    icons = re.findall(r"Icon \((\d+) x (\d+)\)", s.x("xprop", "-id", str(s.main_window()), "_NET_WM_ICON").stdout)
    check({("16", "16"), ("24", "24"), ("32", "32"), ("48", "48")} <= set(icons), "window icons %r" % icons)
    wait_status(d, lambda t: t.startswith("Atajos listos"), "shortcuts registered")
    check(status_text(d) == "Atajos listos · Ctrl+Shift+2 full · Ctrl+Shift+7 región · Ctrl+Shift+8 texto",
          status_text(d))
    wid = hide_main(s)
    check(capture_count(d) == 0, "no capture yet")
    # Typed at the X server with no window of ours shown: the passive grab takes it.
    key(s, "ctrl+shift+2")
    # The screen capture runs: a capture joins the list and the window comes back.
    wait_until(lambda: capture_count(d) == 1, 30, "the screen capture reached the list")
    wait_until(lambda: s.mapped(wid), 10, "the window shown after the capture")
    # Plain Ctrl+2 is nobody's shortcut.
    hide_main(s)
    key(s, "ctrl+2")
    time.sleep(1.5)
    check(capture_count(d) == 1 and not s.mapped(wid), "Ctrl+2 captured")


# ---- tray -----------------------------------------------------------------------------------

class Bus:
    def __init__(self, s):
        self.s = s
        self.address = e2e.private_bus(s, BUS_CONF)

    def gdbus(self, *args):
        return subprocess.run(["gdbus", *args], env=self.s.env, capture_output=True, text=True, timeout=20)

    def tray_owner(self):
        names = self.gdbus("call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                           "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.ListNames").stdout
        for name in re.findall(r"'(:\d+\.\d+)'", names):
            r = self.gdbus("introspect", "--session", "--dest", name, "--object-path", MENU_PATH)
            if r.returncode == 0 and "com.canonical.dbusmenu" in r.stdout:
                return name
        return None

    def menu(self, owner):
        """The exported menu's entries: (id, label or '—', enabled, shortcut)."""
        r = self.gdbus("call", "--session", "--dest", owner, "--object-path", MENU_PATH, "--method",
                       "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]")
        check(r.returncode == 0, "GetLayout: " + r.stderr)
        out = []
        for m in re.finditer(r"<\((\d+), \{(.*?)\}, @av \[\]\)>", r.stdout):
            props = m.group(2)
            label = re.search(r"'label': <'(.*?)'>", props)
            sep = "'type': <'separator'>" in props
            enabled = "'enabled': <false>" not in props
            shortcut = re.search(r"'shortcut': <\[\[(.*?)\]\]>", props)
            out.append((int(m.group(1)), "—" if sep else (label.group(1) if label else ""), enabled,
                        shortcut.group(1).replace("'", "") if shortcut else ""))
        return out

    def item_property(self, owner, name):
        r = self.gdbus("call", "--session", "--dest", owner, "--object-path", MENU_PATH.rsplit("/", 1)[0],
                       "--method", "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", name)
        m = re.search(r"<'(.*)'>", r.stdout)
        return m.group(1) if m else None

    def click(self, owner, item_id):
        r = self.gdbus("call", "--session", "--dest", owner, "--object-path", MENU_PATH, "--method",
                       "com.canonical.dbusmenu.Event", "--", str(item_id), "clicked", "<0>", "0")
        check(r.returncode == 0, "Event: " + r.stderr)


SPANISH = ["Mostrar ventana", "—", "Capturar pantalla", "Capturar región", "Copiar texto de una región", "—",
           "Buscar actualizaciones", "Acerca de Corvalinth Screen Capture", "Preferencias…", "—",
           "Salir de Corvalinth Screen Capture v1.7.0"]
ENGLISH_DELAYED = ["Show window", "—", "Capture screen", "Capture region", "Copy text from a region", "—",
                   "Capture screen with delay (5s)", "Capture region with delay (5s)", "—", "Check for updates",
                   "About Corvalinth Screen Capture", "Preferences…", "—", "Quit Corvalinth Screen Capture v1.7.0"]


def case_tray_menu_languages(s):
    bus = Bus(s)
    d = start(s, language="es")
    owner = wait_until(bus.tray_owner, 30, "the tray's menu on the bus")
    labels = wait_until(lambda: (lambda m: m if [e[1] for e in m] == SPANISH else None)(bus.menu(owner)), 20,
                        lambda: "the Spanish tray menu with the version: %r" % [e[1] for e in bus.menu(owner)])
    # The indicator names the application's icon by the absolute path of its PNG file (no icon
    # theme path), which indicator hosts load as it stands.
    # Each new image gets a new file and the old one goes: read whichever is published now.
    def published_icon():
        icon = bus.item_property(owner, "IconName") or ""
        if not (os.path.isabs(icon) and icon.endswith(".png")):
            return None
        try:
            with open(icon, "rb") as f:
                return f.read(24)
        except FileNotFoundError:
            return None
    head = wait_until(published_icon, 10, lambda: "tray icon file %r" % bus.item_property(owner, "IconName"))
    check(not bus.item_property(owner, "IconThemePath"), "an icon theme path %r" % bus.item_property(owner, "IconThemePath"))
    check(head[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", head[16:24]) == (32, 32), "tray icon %r" % head)
    check(bus.item_property(owner, "Title") == "Corvalinth Screen Capture", "tooltip")
    hints = {e[1]: e[3] for e in labels if e[3]}
    check(hints == {"Capturar pantalla": "Control, Shift, 2", "Capturar región": "Control, Shift, 7",
                    "Copiar texto de una región": "Control, Shift, 8"}, repr(hints))
    # English and a capture delay, through the page as a user would change them.
    d.run("""const el = document.querySelector('.mw-delay select');
             el.value = '5'; el.dispatchEvent(new Event('change', {bubbles: true}));""")
    d.run("""document.querySelectorAll('.toolbar button').forEach(b => {
               if (b.textContent.trim() === 'Preferencias') b.click(); });""")
    # The screen shows the stored language once it has read the settings; a choice made before
    # that would be overwritten.
    wait_until(lambda: d.run("const s = document.querySelector('select[data-setting=language]');"
                             "return !!s && s.value === 'es'"), 10, "Preferences with the stored language")
    d.run("""const sel = document.querySelector('select[data-setting=language]');
             sel.value = 'en'; sel.dispatchEvent(new Event('change', {bubbles: true}));""")
    menu = wait_until(lambda: (lambda m: m if [e[1] for e in m] == ENGLISH_DELAYED else None)(bus.menu(owner)), 20,
                      lambda: "the English tray menu with delayed entries: %r (page language %r, error line %r)" % (
                          [e[1] for e in bus.menu(owner)], d.run("return document.documentElement.lang"), error_text(d)))
    # The first entry shows the hidden window (an indicator has no click of its own).
    wid = hide_main(s)
    bus.click(owner, menu[0][0])
    wait_until(lambda: s.mapped(wid), 10, "Show window brought the window back")


def case_nothing_before_the_agreement(s):
    bus = Bus(s)
    d = Driver(s)
    wait_until(lambda: d.run("return !!document.querySelector('.gate-accept')"), 30, "the agreement gate")
    wid = s.main_window()
    wait_until(lambda: s.mapped(wid), 20, "shown")
    time.sleep(1)
    check(bus.tray_owner() is None, "a tray icon before the agreement")
    # Nobody holds the combination yet: another program could take it.
    key(s, "ctrl+shift+2")
    time.sleep(1)
    check(d.run("return !document.querySelector('.mw-root')"), "the main window started behind the gate")
    el = d.req("POST", "/session/%s/element" % d.sid, {"using": "css selector", "value": ".gate-check input"})
    d.req("POST", "/session/%s/element/%s/click" % (d.sid, el[ELEMENT]), {})
    el = d.req("POST", "/session/%s/element" % d.sid, {"using": "css selector", "value": ".gate-accept"})
    d.req("POST", "/session/%s/element/%s/click" % (d.sid, el[ELEMENT]), {})
    wait_until(bus.tray_owner, 30, "the tray right after accepting")
    try:
        # The page's language follows the locale here: either text will do.
        wait_status(d, lambda t: t.startswith(("Atajos listos", "Shortcuts ready")), "the shortcuts right after accepting")
    except Failure as e:
        raise Failure("%s (status %r, error %r)" % (e, status_text(d), error_text(d)))
    hide_main(s)
    key(s, "ctrl+shift+2")
    wait_until(lambda: capture_count(d) == 1, 30, "Ctrl+Shift+2 captured")


# ---- dropped files --------------------------------------------------------------------------

def start_ready(s):
    """The program in Spanish, its window shown and its shell ready; answers the driver and the
    window."""
    d = start(s, language="es")
    wid = s.main_window()
    wait_until(lambda: s.mapped(wid), 20, "shown")
    wait_status(d, lambda t: t.startswith("Atajos listos"), "the shell ready")
    return d, wid


def drag(s, paths, to=(500, 400)):
    drag_files_in(s, DRAG_SOURCE, paths, to)


def case_drop_files(s):
    d, wid = start_ready(s)
    files = os.path.join(s.tmp, "files")
    own = os.path.join(s.tmp, "cvl-drag-0042")
    os.makedirs(files)
    os.makedirs(own)
    notes = os.path.join(files, "notas.txt")
    with open(notes, "w") as f:
        f.write("hola")
    png_file(os.path.join(own, "captura.png"))
    for n in ("uno.png", "DOS.PNG"):
        png_file(os.path.join(files, n))

    # A capture dragged back from its own drag-out folder: nothing at all happens.
    drag(s, [os.path.join(own, "captura.png")])
    time.sleep(1)
    check(capture_count(d) == 0 and error_text(d) == "", "the drag-out file was opened: %r" % error_text(d))
    check(status_text(d).startswith("Atajos listos"), "the status changed: %r" % status_text(d))

    # A text file is no image.
    drag(s, [notes])
    wait_until(lambda: error_text(d), 10, "an error for the text file")
    check(error_text(d) == "Eso no es una imagen: se pueden abrir PNG, JPG, GIF, BMP, WebP o TIFF", error_text(d))
    check(capture_count(d) == 0, "the text file was opened")

    # Two images (any letter case) with a text file among them: both open, the error clears.
    drag(s, [os.path.join(files, "uno.png"), notes, os.path.join(files, "DOS.PNG")])
    wait_until(lambda: capture_count(d) == 2, 20, "two images opened")
    wait_status(d, lambda t: "2 imágenes abiertas" in t, "the status names two")
    check(error_text(d) == "", "the error stayed: %r" % error_text(d))
    # The page stayed where it was: no navigation to a dropped file.
    check(d.url().startswith(e2e.ORIGIN + "/"), "navigated to " + d.url())
    check(not d.run("return !!document.querySelector('.mw-drop')"), "the drop overlay stayed")


# ---- keyboard and the menu button -----------------------------------------------------------

def active_id(d):
    return d.run("const e = document.querySelector('.capture-thumb.active'); return e ? e.dataset.id : null")


def dialog_open(d, title):
    return d.run("""return [...document.querySelectorAll('[role=dialog]')]
                      .some(e => e.textContent.includes(arguments[0]))""", title)


def case_keyboard_and_menu(s):
    d, wid = start_ready(s)
    files = os.path.join(s.tmp, "files")
    os.makedirs(files)
    paths = []
    for i in range(3):
        paths.append(os.path.join(files, "c%d.png" % i))
        png_file(paths[-1], 30 + i, 20)
    drag(s, paths)
    wait_until(lambda: capture_count(d) == 3, 20, "three captures")
    ids = d.run("return [...document.querySelectorAll('.capture-thumb')].map(e => e.dataset.id)")
    check(active_id(d) == ids[0], "the newest is active")
    focus_main(s)

    # Arrows walk the list newest first and stop at the ends.
    key(s, "Right")
    wait_until(lambda: active_id(d) == ids[1], 5, "Right: the older one")
    key(s, "Right")
    key(s, "Right")
    wait_until(lambda: active_id(d) == ids[2], 5, "Right stops at the oldest")
    key(s, "Left")
    wait_until(lambda: active_id(d) == ids[1], 5, "Left: the newer one")

    # "?" opens the shortcuts help; Escape closes it; "?" again toggles.
    key(s, "question")
    wait_until(lambda: dialog_open(d, "Atajos de teclado"), 5, "the shortcuts help")
    key(s, "Escape")
    wait_until(lambda: not dialog_open(d, "Atajos de teclado"), 5, "Escape closed the help")
    key(s, "question")
    wait_until(lambda: dialog_open(d, "Atajos de teclado"), 5, "the help again")
    key(s, "question")
    wait_until(lambda: not dialog_open(d, "Atajos de teclado"), 5, "? closed the help")

    # Ctrl+, opens Preferences; there "?" does nothing and the arrows do not move the list.
    key(s, "ctrl+comma")
    wait_until(lambda: d.run("return !!document.querySelector('select[data-setting=language]')"), 10,
               "Ctrl+, opened Preferences")
    key(s, "question")
    key(s, "Left")
    time.sleep(0.5)
    check(not dialog_open(d, "Atajos de teclado"), "? opened the help over Preferences")
    check(active_id(d) == ids[1], "an arrow moved the list behind Preferences")
    key(s, "Escape")
    wait_until(lambda: not d.run("return !!document.querySelector('select[data-setting=language]')"), 10,
               "Escape closed Preferences")

    # The menu button's native menu: from the bottom, Up over Exit, About and Check for updates to
    # Preferences…, and Enter.
    el = d.req("POST", "/session/%s/element" % d.sid, {"using": "css selector", "value": ".mw-menu"})
    d.req("POST", "/session/%s/element/%s/click" % (d.sid, el[ELEMENT]), {})
    time.sleep(0.8)
    for _ in range(4):
        key(s, "Up")
    key(s, "Return")
    wait_until(lambda: d.run("return !!document.querySelector('select[data-setting=language]')"), 10,
               "the menu's Preferences entry opened Preferences")
    key(s, "Escape")
    wait_until(lambda: not d.run("return !!document.querySelector('select[data-setting=language]')"), 10,
               "Preferences closed again")

    # Ctrl+Enter copies the active capture and hides the window.
    focus_main(s)
    key(s, "ctrl+Return")
    wait_until(lambda: not s.mapped(wid), 10, "Ctrl+Enter hid the window")
    targets = s.x("xclip", "-selection", "clipboard", "-t", "TARGETS", "-o").stdout.split()
    check("image/png" in targets, "the clipboard holds no image: %r" % targets)


ELEMENT = "element-6066-11e4-a52e-4f735466cecf"

CASES = {
    "shortcut_while_hidden": case_shortcut_while_hidden,
    "tray_menu_languages": case_tray_menu_languages,
    "nothing_before_the_agreement": case_nothing_before_the_agreement,
    "drop_files": case_drop_files,
    "keyboard_and_menu": case_keyboard_and_menu,
}


if __name__ == "__main__":
    sys.exit(e2e.run_case(CASES))
