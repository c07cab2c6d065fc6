#!/usr/bin/env python3
"""End-to-end tests of revealing a saved capture in the file manager from the real application.

Usage: opener_e2e.py <corvalinth> <launch_recorded.sh> <wm_close> <case> <fake_file_manager> <bus.conf>

Built on the private-Xvfb session and WebDriver helpers of tests/e2e/e2e.py. A capture is taken
with the global shortcut and saved with Ctrl+S; then the folder button of the status line is
clicked with the pointer. With a file manager on the session bus (a fake one of the test's own,
on a private bus with no activatable services) it is asked to show the file; without one, the
folder opens with the desktop's default handler for folders (a fake one named in the test's own
mimeapps.list, which logs what it was launched with).
"""
import os
import select
import subprocess
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e  # noqa: E402  (reads the same four arguments)
from e2e import check, key, open_main_window, status_text, wait_until, write_settings  # noqa: E402

FILE_MANAGER, BUS_CONF = sys.argv[5:7]


def folder_handler(s):
    """The desktop's handler for folders in the program's own XDG folders; answers its log."""
    log = os.path.join(s.tmp, "opened.log")
    script = os.path.join(s.tmp, "open-folder")
    with open(script, "w") as f:
        f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % log)
    os.chmod(script, 0o700)
    apps = os.path.join(s.env["XDG_DATA_HOME"], "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, "cvl-test-folders.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Test folders\nExec=%s %%u\n"
                "MimeType=inode/directory;\nNoDisplay=true\n" % script)
    with open(os.path.join(s.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\ninode/directory=cvl-test-folders.desktop\n")
    return log


def read_line(p, timeout, what):
    """The program's next output line, waiting at most `timeout` seconds."""
    ready, _, _ = select.select([p.stdout], [], [], timeout)
    check(ready, "timed out: " + what)
    return p.stdout.readline().strip()


def private_bus(s):
    e2e.private_bus(s, BUS_CONF)


def save_and_click_folder(s):
    """Starts the program, takes a capture, saves it with Ctrl+S and clicks the status line's
    folder button with the pointer; answers the saved file's path."""
    saved = os.path.join(s.tmp, "mis capturas ñ")
    write_settings(s, {"eulaAccepted": "1.1", "language": "es", "saveFolder": saved})
    d, wid = open_main_window(s)
    wait_until(lambda: (status_text(d) or "").startswith("Atajos listos"), 20, "the shortcuts registered")
    key(s, "ctrl+shift+2")
    wait_until(lambda: d.run("const e = document.querySelector('.capture-list');"
                             "return e ? Number(e.dataset.count) === 1 : false"), 30, "the capture in the list")
    wait_until(lambda: s.mapped(wid), 10, "the window back after the capture")
    s.x("xdotool", "windowfocus", "--sync", str(wid))
    key(s, "ctrl+s")
    path = wait_until(lambda: (lambda n: os.path.join(saved, n[0]) if n else None)(
        [n for n in os.listdir(saved) if n.endswith(".png")] if os.path.isdir(saved) else []), 20, "the saved file")
    box = wait_until(lambda: d.run("""const e = document.querySelector('.mw-status-line button.mw-linkish');
                                      if (!e) return null; const r = e.getBoundingClientRect();
                                      return [r.left, r.top, r.width, r.height, e.title];"""),
                     20, "the folder button of the status line")
    check(box[4].startswith(path + "\n"), "the button's tooltip %r names %s" % (box[4], path))
    geo = s.x("xdotool", "getwindowgeometry", "--shell", str(wid)).stdout
    pos = dict(line.split("=", 1) for line in geo.split() if "=" in line)
    x, y = int(pos["X"]) + int(box[0] + box[2] / 2), int(pos["Y"]) + int(box[1] + box[3] / 2)
    s.x("xdotool", "mousemove", "--sync", str(x), str(y))
    s.x("xdotool", "click", "1")
    return path


def case_reveal_in_the_file_manager(s):
    private_bus(s)
    log = folder_handler(s)
    manager = subprocess.Popen([FILE_MANAGER], env=s.env, stdout=subprocess.PIPE, text=True)
    s.procs.append(manager)
    check(read_line(manager, 20, "the file manager on the bus") == "ready", "the file manager on the bus")
    path = save_and_click_folder(s)
    shown = read_line(manager, 20, "the file manager asked to show the file")
    uri = "file://" + urllib.parse.quote(path)
    check(shown == "ShowItems |" + uri, "the file manager was asked %r, not for %s" % (shown, uri))
    # The answer came; a folder handler launched as well would have logged by now.
    time.sleep(0.5)
    check(not os.path.exists(log), "the folder was opened as well")


def case_reveal_without_a_file_manager(s):
    log = folder_handler(s)  # and no session bus at all
    path = save_and_click_folder(s)
    opened = wait_until(lambda: os.path.exists(log) and open(log).read(), 20, "the folder handler launched")
    check(opened == os.path.dirname(path) + "\n", "the folder handler got %r" % opened)


CASES = {
    "reveal_in_the_file_manager": case_reveal_in_the_file_manager,
    "reveal_without_a_file_manager": case_reveal_without_a_file_manager,
}


if __name__ == "__main__":
    sys.exit(e2e.run_case(CASES))
