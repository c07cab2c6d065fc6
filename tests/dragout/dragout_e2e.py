#!/usr/bin/env python3
"""End-to-end test of dragging a capture out of the real application into another program.

Usage: dragout_e2e.py <corvalinth> <launch_recorded.sh> <wm_close> <case> <drop_target>

Built on the private-Xvfb session and WebDriver helpers of tests/e2e/e2e.py. The capture is
taken with the global shortcut, its thumbnail in the file strip is dragged with the pointer
(XTEST, as a user's hand) onto another program's window that reads the dropped file, and the
program's temporary folder (TMPDIR) is a folder of the test's own.
"""
import json
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e  # noqa: E402  (reads the same four arguments)
from e2e import capture_count, check, error_text, key, open_main_window, read_png, status_text, wait_until  # noqa: E402

DROP_TARGET = sys.argv[5]
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"
DRAG_FOLDER = re.compile(r"^cvl-drag-[0-9a-f]{32}$")


def drag_folders(temp):
    return sorted(n for n in os.listdir(temp) if DRAG_FOLDER.match(n))


class DropTarget:
    """The other program: its output lines, read as they come."""

    def __init__(self, s, x, y):
        self.p = subprocess.Popen([DROP_TARGET, str(x), str(y)], env=s.env, stdout=subprocess.PIPE)
        s.procs.append(self.p)
        os.set_blocking(self.p.stdout.fileno(), False)
        self.buf = ""
        self.lines = []

    def line(self, prefix, timeout, what):
        def take():
            try:
                chunk = os.read(self.p.stdout.fileno(), 65536)
            except BlockingIOError:
                chunk = b""
            if chunk:
                self.buf += chunk.decode()
                *done, self.buf = self.buf.split("\n")
                self.lines += done
            for i, l in enumerate(self.lines):
                if l.startswith(prefix):
                    return self.lines.pop(i)
            return None
        return wait_until(take, timeout, what)


def case_drag_out_to_another_program(s):
    temp = os.path.join(s.tmp, "tmp")
    os.makedirs(temp)
    s.env["TMPDIR"] = temp
    # Left behind by an earlier run long ago, and by a drag of a few seconds ago.
    stale, recent = "cvl-drag-" + "0" * 31 + "1", "cvl-drag-" + "0" * 31 + "2"
    for name in (stale, recent):
        os.makedirs(os.path.join(temp, name))
        with open(os.path.join(temp, name, "old.png"), "wb") as f:
            f.write(b"x")
    long_ago = time.time() - 3 * 3600
    os.utime(os.path.join(temp, stale), (long_ago, long_ago))

    saved = os.path.join(s.tmp, "saved")
    os.makedirs(s.data_dir, exist_ok=True)
    with open(os.path.join(s.data_dir, "settings.json"), "w") as f:
        json.dump({"eulaAccepted": "1.1", "language": "es", "saveFolder": saved}, f)
    target = DropTarget(s, 1300, 700)
    target.line("ready", 20, "the drop target on screen")
    d, wid = open_main_window(s)
    wait_until(lambda: (status_text(d) or "").startswith("Atajos listos"), 20, "the shortcuts registered")

    # The start swept what an earlier run left, and only that.
    wait_until(lambda: drag_folders(temp) == [recent], 20, "the stale drag folder swept at start")

    key(s, "ctrl+shift+2")
    wait_until(lambda: capture_count(d) == 1, 30, "the capture in the list")
    wait_until(lambda: s.mapped(wid), 10, "the window back after the capture")

    # Press on the thumbnail and move past the drag threshold: the page writes the capture into a
    # drag folder and asks the shell for the drag, which follows the held button.
    def begin_drag(known):
        box = wait_until(lambda: d.run("""const e = document.querySelector('.capture-thumb');
                                          if (!e) return null; const r = e.getBoundingClientRect();
                                          return r.width > 0 ? [r.left, r.top, r.width, r.height] : null;"""),
                         10, "the thumbnail")
        geo = s.x("xdotool", "getwindowgeometry", "--shell", str(wid)).stdout
        pos = dict(line.split("=", 1) for line in geo.split() if "=" in line)
        x, y = int(pos["X"]) + int(box[0] + box[2] / 2), int(pos["Y"]) + int(box[1] + box[3] / 2)
        s.x("xdotool", "mousemove", "--sync", str(x), str(y))
        s.x("xdotool", "mousedown", "1")
        for i in range(1, 6):
            s.x("xdotool", "mousemove", str(x + 4 * i), str(y - 4 * i))
            time.sleep(0.03)
        new = wait_until(lambda: (lambda f: f[0] if f else None)([n for n in drag_folders(temp) if n not in known]),
                         20, "the capture written into a drag folder")
        wait_until(lambda: any(n.endswith(".png") for n in os.listdir(os.path.join(temp, new))), 20,
                   "the capture's file in the drag folder")
        return x, y, new

    def drop_hint_shown():
        return d.run("return !!document.querySelector('.mw-drop-card')")

    # Dropped back onto the program's own window, the file is not opened again, and while the
    # drag crosses the window no drop hint invites it.
    x0, y0, first = begin_drag({recent})
    hint = False
    for i in range(1, 21):
        s.x("xdotool", "mousemove", str(x0 + (550 - x0) * i // 20), str(y0 + (350 - y0) * i // 20))
        time.sleep(0.05)
        hint = hint or drop_hint_shown()
    s.x("xdotool", "mouseup", "1")
    check(not hint, "the drop hint showed for the program's own drag")

    # The same thumbnail again, now to the other program; the first drag has ended, or this one
    # would be refused on the error line.
    x0, y0, folder = begin_drag({recent, first})
    check(capture_count(d) == 1, "the drop onto the window opened the file again")
    check(error_text(d) == "", "error line: " + error_text(d))

    # Across to the other program, until it feels the drag over it; there the button goes up.
    x1, y1 = 1400, 800
    for i in range(1, 21):
        s.x("xdotool", "mousemove", str(x0 + (x1 - x0) * i // 20), str(y0 + (y1 - y0) * i // 20))
        time.sleep(0.03)

    def over():
        s.x("xdotool", "mousemove", str(x1 + int(time.monotonic() * 10) % 20), str(y1))
        try:
            return target.line("over", 0.2, "over")
        except e2e.Failure:
            return None
    wait_until(over, 20, "the drag over the drop target")
    s.x("xdotool", "mouseup", "1")

    got = target.line("received ", 20, "the drop target received the file").split(" ")
    path = got[1]
    check(os.path.dirname(path) == os.path.join(temp, folder) and path.endswith(".png"),
          "the dropped path %r is not a PNG of the drag folder %s" % (path, folder))
    later = target.line("read-later ", 10, "the drop target's later read").split(" ")
    check(later[2:] == got[2:], "the file changed or went away after the drop: %r" % later)
    # A valid PNG of the screen, as the capture was.
    with open(path, "rb") as f:
        w, h, _, _ = read_png(f.read())
    check((w, h) == (1600, 1000), "the dragged image is %dx%d" % (w, h))
    check(error_text(d) == "", "error line: " + error_text(d))
    check(os.path.exists(path), "the file was removed right after the drop")

    # Quitting removes the drag folder at once (the capture is saved first, so no question).
    key(s, "ctrl+s")
    wait_until(lambda: os.path.isdir(saved) and any(n.endswith(".png") for n in os.listdir(saved)), 20,
               "Ctrl+S saved the capture")
    wait_until(lambda: "Guardado" in (status_text(d) or ""), 10, "the status of the save")
    el = d.req("POST", "/session/%s/element" % d.sid, {"using": "css selector", "value": ".mw-menu"})
    d.req("POST", "/session/%s/element/%s/click" % (d.sid, el[ELEMENT]), {})
    time.sleep(0.8)
    key(s, "Up")
    key(s, "Return")
    check(d.exit_code(20) == 0, "the application's exit code")
    for f in (first, folder):
        check(not os.path.exists(os.path.join(temp, f)), "the drag folder %s outlived the program" % f)


CASES = {
    "drag_out_to_another_program": case_drag_out_to_another_program,
}


if __name__ == "__main__":
    sys.exit(e2e.run_case(CASES))
