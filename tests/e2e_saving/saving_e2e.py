#!/usr/bin/env python3
"""End-to-end tests of saving captures in the real application.

Usage: saving_e2e.py <corvalinth> <launch_recorded.sh> <wm_close> <case> <paint_rects> <readonly_launch.sh>
                     <drop_target>

Built on the private-Xvfb session and WebDriver helpers of tests/e2e/e2e.py. The root window is
painted with two known colours, so a screen capture's pixels are known; captures are taken with
the global shortcut, saved with the keys a user presses, and the files are read back from disk.
Native dialogs (the file chooser, the quit question) are answered with keys.
"""
import json
import os
import queue
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e  # noqa: E402  (reads the same four arguments)
from e2e import (Driver, Failure, Session, capture_count, check, error_text, key, read_png,  # noqa: E402
                 status_text, wait_until)

PAINT, READONLY_LAUNCH, DROP_TARGET = sys.argv[5:8]
LEFT, RIGHT = 0xC81E1E, 0x1E50C8  # the two halves of the 1600x1000 screen
WIDTH, HEIGHT = 1600, 1000
MARK = (0xFF, 0x3B, 0x30)  # the editor's first colour
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


def start(s, **settings):
    """A profile whose agreement is accepted and whose captures save into <tmp>/saved."""
    s.saved = settings.setdefault("saveFolder", os.path.join(s.tmp, "saved"))
    os.makedirs(s.data_dir, exist_ok=True)
    with open(os.path.join(s.data_dir, "settings.json"), "w") as f:
        json.dump({"eulaAccepted": "1.1", "language": "es", **settings}, f)
    paint = subprocess.Popen([PAINT, "0,0,800,1000,%06x" % LEFT, "800,0,800,1000,%06x" % RIGHT],
                             env=s.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    s.procs.append(paint)
    check(paint.stdout.readline().strip() == "ready", "the painter did not start")
    d = Driver(s)
    wait_until(lambda: d.run("return !!document.querySelector('.mw-root')"), 30, "the main window's layout")
    wid = s.main_window()
    wait_until(lambda: s.mapped(wid), 20, "main window shown")
    wait_until(lambda: (status_text(d) or "").startswith("Atajos listos"), 20, "the shortcuts registered")
    return d


def click_at(s, d, wid, selector):
    """A real pointer click on the middle of a page element."""
    r = wait_until(lambda: d.run("const e = document.querySelector(arguments[0]); if (!e) return null;"
                                 "const r = e.getBoundingClientRect(); return r.width > 0 ? [r.left + r.width / 2, r.top + r.height / 2] : null;",
                                 selector), 10, "the element " + selector)
    ox, oy = window_origin(s, wid)
    s.x("xdotool", "mousemove", "--sync", str(ox + int(r[0])), str(oy + int(r[1])))
    s.x("xdotool", "click", "1")


def focus(s, wid, d=None):
    """The keyboard to the window, as a user gives it: a bare X server has no window manager to
    do it. With the page's driver, a click on the strip's label puts it into the page itself."""
    s.x("xdotool", "windowfocus", "--sync", str(wid))
    if d is not None:
        click_at(s, d, wid, ".strip-label")
        wait_until(lambda: d.run("return document.hasFocus()"), 10, "the page has the keyboard")


def capture_screen(s, d):
    """The global shortcut, as a user presses it; waits for the capture and the window's return."""
    n = capture_count(d)
    key(s, "ctrl+shift+2")
    wait_until(lambda: capture_count(d) == n + 1, 30, "capture %d in the list" % (n + 1))
    wid = s.main_window()
    wait_until(lambda: s.mapped(wid), 10, "the window back after the capture")
    return wid


def saved_files(folder):
    """PNG files with content (a reserved name is an empty file until its write lands)."""
    if not os.path.isdir(folder):
        return []
    out = []
    for n in sorted(os.listdir(folder)):
        p = os.path.join(folder, n)
        if n.endswith(".png") and os.path.isfile(p) and os.path.getsize(p) > 0:
            out.append(p)
    return out


def pixel(rows, bpp, x, y):
    r = rows[y]
    return (r[x * bpp] << 16) | (r[x * bpp + 1] << 8) | r[x * bpp + 2]


def expect_screen(path, marks=False):
    """The file is a valid PNG of the painted screen; with `marks`, the editor's red is drawn on it."""
    with open(path, "rb") as f:
        w, h, bpp, rows = read_png(f.read())
    check((w, h) == (WIDTH, HEIGHT), "%s is %dx%d" % (path, w, h))
    red = 0
    for y in range(0, h, 4):
        r = rows[y]
        for x in range(0, w, 4):
            c = (r[x * bpp], r[x * bpp + 1], r[x * bpp + 2])
            if c == MARK:
                red += 1
            elif not marks:
                want = LEFT if x < 800 else RIGHT
                check(c == ((want >> 16) & 255, (want >> 8) & 255, want & 255),
                      "%s at %d,%d is %r" % (os.path.basename(path), x, y, c))
    check((red > 0) == marks, "%s: %d pixels of the mark colour" % (os.path.basename(path), red))
    # Away from the mark the capture is as taken.
    check(pixel(rows, bpp, 10, 10) == LEFT and pixel(rows, bpp, WIDTH - 10, HEIGHT - 10) == RIGHT,
          "the corners of %s" % path)


def draw_rect(s, d, wid):
    """Picks the rectangle tool in the toolbox and drags it over the middle of the stage."""
    box = wait_until(lambda: d.run("""const c = document.querySelector('.ed-scroll') || document.querySelector('.ed-canvas');
                                      if (!c) return null; const r = c.getBoundingClientRect();
                                      return r.width > 50 ? [r.left, r.top, r.width, r.height] : null;"""),
                     10, "the editor's stage")
    focus(s, wid)
    click_at(s, d, wid, ".ed-tool[data-tool=rect]")
    wait_until(lambda: d.run("const b = document.querySelector('.ed-tool[data-tool=rect]');"
                             "return !!b && b.getAttribute('aria-pressed') === 'true'"), 10, "the rectangle tool chosen")
    ox, oy = window_origin(s, wid)
    x0, y0 = ox + int(box[0] + box[2] * 0.3), oy + int(box[1] + box[3] * 0.3)
    x1, y1 = ox + int(box[0] + box[2] * 0.7), oy + int(box[1] + box[3] * 0.7)
    e2e.mouse_drag(s, (x0, y0), (x1, y1))
    # The toolbox's last button clears the marks: enabled once there is one.
    wait_until(lambda: d.run("const b = [...document.querySelectorAll('.ed-toolbox button.ed-tool')].pop();"
                             "return !!b && !b.disabled"), 10, "the mark drawn")


def unsaved_count(d):
    """What the strip's save-all button offers: the captures not on disk."""
    t = d.run("const b = document.querySelector('.strip-save-all'); return b ? b.textContent : ''")
    return int(t[t.index("(") + 1:t.index(")")]) if "(" in t else 0


# ---- cases ----------------------------------------------------------------------------------

def case_ctrl_s_writes_the_composite(s):
    d = start(s)
    wid = capture_screen(s, d)
    draw_rect(s, d, wid)
    wait_until(lambda: unsaved_count(d) == 1, 10, "the capture counted unsaved")
    focus(s, wid, d)
    key(s, "ctrl+s")
    files = wait_until(lambda: saved_files(s.saved) or None, 20, "a saved file")
    check(len(files) == 1, "files %r" % files)
    name = os.path.basename(files[0])
    check(name.startswith("captura-") and len(name) == len("captura-20260101-120000.png"), "file name " + name)
    wait_until(lambda: "Guardado en saved/" in (status_text(d) or "") and name in status_text(d), 10,
               "the status names the file: %r" % status_text(d))
    wait_until(lambda: unsaved_count(d) == 0, 10, "the capture counted saved")
    expect_screen(files[0], marks=True)
    # The same capture saved again writes the same file.
    time.sleep(0.5)
    first = os.stat(files[0]).st_mtime_ns
    key(s, "ctrl+s")
    wait_until(lambda: os.stat(files[0]).st_mtime_ns != first, 10, "the file written again")
    check(saved_files(s.saved) == files, "a second file: %r" % saved_files(s.saved))
    check(sorted(os.listdir(s.saved)) == [name], "left behind: %r" % os.listdir(s.saved))


def case_first_key_after_a_capture(s):
    # The window that comes back after a capture takes the keyboard itself: on a bare X server
    # (no window manager to hand it over) the very next key reaches the page, with no click first.
    d = start(s)
    # The page drops a file command given again within 400 ms (a held key repeats it); on a fast
    # machine a whole capture takes less than that, so each Ctrl+S here comes at least that long
    # after the one before, as any user's does.
    last = [0.0]

    def save_key():
        time.sleep(max(0.0, last[0] + 0.45 - time.monotonic()))
        key(s, "ctrl+s")
        last[0] = time.monotonic()

    for n in range(1, 4):
        wid = capture_screen(s, d)
        wait_until(lambda: unsaved_count(d) == 1, 10, "capture %d counted unsaved" % n)
        s.wait_keyboard(wid, "the window back after capture %d" % n)  # taken by the program itself
        save_key()
        wait_until(lambda: len(saved_files(s.saved)) == n, 20,
                   "capture %d saved by the first Ctrl+S (page focused: %r)" % (n, d.run("return document.hasFocus()")))
        wait_until(lambda: unsaved_count(d) == 0, 10, "capture %d counted saved" % n)
    # A region capture: the selection window had the keyboard; the window that comes back takes it.
    for n in range(4, 6):
        key(s, "ctrl+shift+7")
        wait_until(lambda: any(s.mapped(w) and window_origin(s, w) == (0, 0)
                               for w in s.windows_titled("Seleccionar región")), 20, "the selection over the screen")
        time.sleep(0.3)
        e2e.mouse_drag(s, (300, 300), (900, 700), pause=0)
        wait_until(lambda: capture_count(d) == n, 30, "region capture %d in the list" % n)
        wid = s.main_window()
        wait_until(lambda: s.mapped(wid), 10, "the window back after the region capture")
        wait_until(lambda: unsaved_count(d) == 1, 10, "region capture %d counted unsaved" % n)
        s.wait_keyboard(wid, "the window back after region capture %d" % n)
        save_key()
        wait_until(lambda: len(saved_files(s.saved)) == n, 20,
                   "region capture %d saved by the first Ctrl+S (page focused: %r)" % (n, d.run("return document.hasFocus()")))


def case_save_and_name_renames_the_file(s):
    d = start(s)
    wid = capture_screen(s, d)
    focus(s, wid, d)
    key(s, "ctrl+shift+s")
    files = wait_until(lambda: saved_files(s.saved) or None, 20, "a saved file")
    # The status line's file-name field opens on the new file with the keyboard in it.
    wait_until(lambda: d.run("const i = document.querySelector('.rename-field input');"
                             "return !!i && document.activeElement === i"), 10, "the file-name field editing")
    key(s, "ctrl+a")
    s.x("xdotool", "type", "--delay", "20", "con")
    key(s, "Return")
    # A reserved device name is refused in the field itself, which stays open.
    wait_until(lambda: d.run("const e = document.querySelector('.rename-error'); return e ? e.textContent : ''"), 10,
               "the reserved-name error")
    check(saved_files(s.saved) == files, "renamed to a reserved name")
    key(s, "ctrl+a")
    s.x("xdotool", "type", "--delay", "20", "informe: final?")
    key(s, "Return")
    renamed = os.path.join(s.saved, "informe final.png")
    wait_until(lambda: saved_files(s.saved) == [renamed], 10, lambda: "the file renamed: %r" % os.listdir(s.saved))
    wait_until(lambda: "Renombrado en saved/" in (status_text(d) or ""), 10, lambda: "the status: %r" % status_text(d))
    check(unsaved_count(d) == 0, "the renamed capture counted unsaved")
    expect_screen(renamed)


def dialog_window(s, title, timeout=20):
    return wait_until(lambda: (s.windows_titled(title) or [None])[0], timeout, "a window titled " + title)


def transient_of(s, owner):
    """A shown window that stands over `owner` (a question the owner asks)."""
    for w in s.x("xdotool", "search", "--onlyvisible", "--name", ".*").stdout.split():
        if ("window id # 0x%x" % owner) in s.x("xprop", "-id", w, "WM_TRANSIENT_FOR").stdout:
            return int(w)
    return None


def case_save_as_through_the_dialog(s):
    d = start(s)
    wid = capture_screen(s, d)
    target_dir = os.path.join(s.tmp, "elsewhere")
    os.makedirs(target_dir)
    target = os.path.join(target_dir, "elegida.png")
    with open(target, "wb") as f:
        f.write(b"an older file")
    focus(s, wid, d)
    key(s, "ctrl+alt+shift+s")
    chooser = dialog_window(s, "Guardar como…")  # titled with the command's own name
    wait_until(lambda: s.mapped(chooser), 10, "the file chooser shown")
    s.wait_keyboard(chooser, "the file chooser")
    time.sleep(0.5)
    key(s, "ctrl+a")
    s.x("xdotool", "type", "--delay", "20", target)
    key(s, "Return")
    # The chooser asks before replacing the existing file; the user confirms.
    time.sleep(1)
    check(open(target, "rb").read() == b"an older file", "replaced without asking")
    confirm = wait_until(lambda: transient_of(s, chooser), 10, "the question about replacing the file")
    s.wait_keyboard(confirm, "the question about replacing")
    key(s, "alt+r")
    wait_until(lambda: open(target, "rb").read()[:8] == b"\x89PNG\r\n\x1a\n", 20, "the chosen file written")
    expect_screen(target)
    check(saved_files(s.saved) == [], "a file in the default folder too: %r" % saved_files(s.saved))
    wait_until(lambda: "elegida.png" in (status_text(d) or ""), 10, "the status names the chosen file")
    # Later saves write to the chosen file.
    draw_rect(s, d, wid)
    focus(s, wid, d)
    key(s, "ctrl+s")
    wait_until(lambda: unsaved_count(d) == 0 and "elegida.png" in (status_text(d) or ""), 20, "saved again")
    expect_screen(target, marks=True)


def case_save_all_and_quit(s):
    # A history folder that cannot be made: the history cannot keep the captures, so quitting
    # asks about them.
    os.makedirs(s.data_dir, exist_ok=True)
    with open(os.path.join(s.data_dir, "history"), "w") as f:
        f.write("not a folder")
    d = start(s)
    for _ in range(3):
        capture_screen(s, d)
    wait_until(lambda: unsaved_count(d) == 3, 10, "three unsaved captures")
    check(saved_files(s.saved) == [], "saved before quitting")
    # The menu button's menu, its last entry (Salir), as a user opens it.
    el = d.req("POST", "/session/%s/element" % d.sid, {"using": "css selector", "value": ".mw-menu"})
    d.req("POST", "/session/%s/element/%s/click" % (d.sid, el[ELEMENT]), {})
    time.sleep(0.8)
    key(s, "Up")
    key(s, "Return")
    dlg = dialog_window(s, "Salir de Corvalinth Screen Capture")
    wait_until(lambda: s.mapped(dlg), 10, "the quit question shown")
    s.wait_keyboard(dlg, "the quit question")
    # The focus starts on the first button, "Guardar todas y salir".
    key(s, "Return")
    rc = d.exit_code(timeout=60)
    check(rc == 0, "exit code %d" % rc)
    files = saved_files(s.saved)
    check(len(files) == 3, "files on disk after quitting: %r" % files)
    check(len(os.listdir(s.saved)) == 3, "left behind: %r" % os.listdir(s.saved))
    expect_screen(files[0])


def case_read_only_folder(s):
    ro = os.path.join(s.tmp, "read-only")
    os.makedirs(ro)
    s.env["CVL_READONLY"] = ro
    probe = subprocess.run([READONLY_LAUNCH, "--probe"], env=s.env, capture_output=True, text=True)
    if probe.returncode != 0:
        print("SKIP: no private mount namespace here: " + probe.stderr.strip())
        sys.exit(77)
    e2e.WRAPPER = READONLY_LAUNCH
    d = start(s, saveFolder=ro)
    wid = capture_screen(s, d)
    focus(s, wid, d)
    key(s, "ctrl+s")
    err = wait_until(lambda: error_text(d) or None, 20, "the error line")
    check(err == "Read-only file system (os error 30)", "error %r" % err)
    check(unsaved_count(d) == 1, "the capture counted saved")
    check(os.listdir(ro) == [], "something was written: %r" % os.listdir(ro))
    check(not d.run("return !!document.querySelector('.strip-badge.saved')"), "a saved badge")


def case_auto_save_writes_the_capture_as_taken(s):
    d = start(s, autoSave=True)
    capture_screen(s, d)
    files = wait_until(lambda: saved_files(s.saved) or None, 20, "the automatically saved file")
    wait_until(lambda: (status_text(d) or "").startswith("Autoguardado en saved/"), 10,
               "the status of automatic saving: %r" % status_text(d))
    check(len(files) == 1, "files %r" % files)
    expect_screen(files[0])
    wait_until(lambda: unsaved_count(d) == 0, 10, "the capture counted saved")
    check(d.run("return !!document.querySelector('.strip-badge.saved')"), "the saved badge")


def window_origin(s, wid):
    geo = s.x("xdotool", "getwindowgeometry", "--shell", str(wid)).stdout
    pos = dict(line.split("=", 1) for line in geo.split() if "=" in line)
    return int(pos["X"]), int(pos["Y"])


def case_drag_out_gives_a_file(s):
    temp = os.path.join(s.tmp, "temp")
    os.makedirs(temp)
    s.env["TMPDIR"] = temp
    d = start(s)
    wid = capture_screen(s, d)
    target = subprocess.Popen([DROP_TARGET, "1300", "700"], env=s.env, stdout=subprocess.PIPE, text=True)
    s.procs.append(target)
    said = queue.Queue()
    threading.Thread(target=lambda: [said.put(line.strip()) for line in target.stdout], daemon=True).start()
    check(said.get(timeout=20) == "ready", "the drop target did not start")
    thumb = wait_until(lambda: d.run("""const t = document.querySelector('.capture-thumb img');
                                        if (!t) return null; const r = t.getBoundingClientRect();
                                        return [r.left + r.width / 2, r.top + r.height / 2];"""),
                       10, "the capture's thumbnail")
    ox, oy = window_origin(s, wid)
    x0, y0 = ox + int(thumb[0]), oy + int(thumb[1])
    s.x("xdotool", "mousemove", "--sync", str(x0), str(y0))
    s.x("xdotool", "mousedown", "1")
    for i in range(1, 6):
        s.x("xdotool", "mousemove", str(x0 + 4 * i), str(y0 - 4 * i))
        time.sleep(0.05)
    # The capture is written to its drag folder while the button is held; then across to the target.
    time.sleep(1.5)
    for i in range(1, 21):
        s.x("xdotool", "mousemove", str(x0 + (1400 - x0) * i // 20), str(y0 + (800 - y0) * i // 20))
        time.sleep(0.05)
    time.sleep(0.3)
    s.x("xdotool", "mouseup", "1")
    lines = []

    def heard(prefix, timeout=20):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            try:
                line = said.get(timeout=max(0.01, end - time.monotonic()))
            except queue.Empty:
                break
            lines.append(line)
            if line.startswith(prefix):
                return line
        return ""
    got = heard("received")
    check(got.startswith("received "), "the drop target received nothing: %r" % lines)
    path, size = got.split()[1:3]
    folder = os.path.dirname(path)
    check(os.path.dirname(folder) == temp and os.path.basename(folder).startswith("cvl-drag-")
          and len(os.path.basename(folder)) == len("cvl-drag-") + 32
          and all(c in "0123456789abcdef" for c in os.path.basename(folder)[len("cvl-drag-"):]),
          "drag folder %r" % folder)
    check(os.path.basename(path).startswith("captura-") and int(size) > 0, "dropped file %r" % got)
    expect_screen(path)
    # Drop targets on X11 often read after the drag has ended: the file is still there.
    later = heard("read-later")
    check(later.startswith("read-later " + path + " " + size), "read later: %r" % later)
    check(error_text(d) == "", "error %r" % error_text(d))


CASES = {
    "ctrl_s_writes_the_composite": case_ctrl_s_writes_the_composite,
    "save_as_through_the_dialog": case_save_as_through_the_dialog,
    "save_all_and_quit": case_save_all_and_quit,
    "read_only_folder": case_read_only_folder,
    "auto_save_writes_the_capture_as_taken": case_auto_save_writes_the_capture_as_taken,
    "drag_out_gives_a_file": case_drag_out_gives_a_file,
    "save_and_name_renames_the_file": case_save_and_name_renames_the_file,
    "first_key_after_a_capture": case_first_key_after_a_capture,
}


if __name__ == "__main__":
    sys.exit(e2e.run_case(CASES))
