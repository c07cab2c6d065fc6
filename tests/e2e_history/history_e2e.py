#!/usr/bin/env python3
"""End-to-end tests of the capture history and the recovery of unsaved captures.

Usage: history_e2e.py <corvalinth> <launch_recorded.sh> <wm_close> <case>

Built on the private-Xvfb session and WebDriver helpers of tests/e2e/e2e.py. Captures are taken
with the global shortcut typed through XTEST, marks are drawn with the pointer, the program is
killed with SIGKILL and started again on the same profile, and the stores are read from the
profile's own data folder.
"""
import glob
import json
import os
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e  # noqa: E402  (reads the same four arguments)
from e2e import check, key, open_main_window, wait_until  # noqa: E402

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


# ---- the program ------------------------------------------------------------------------------

def write_settings(s, **settings):
    e2e.write_settings(s, {"eulaAccepted": "1.1", "language": "es", "hideOnCapture": False, **settings})


def start(s, ready=True):
    """Starts the program on the session's profile (again, after a kill) and waits for its shell."""
    record = os.path.join(s.tmp, "record")
    if os.path.exists(record):
        os.rename(record, "%s-%d" % (record, time.monotonic_ns()))
    d, _ = open_main_window(s)
    if ready:
        wait_until(lambda: status_text(d).startswith("Atajos listos"), 20, "the shortcuts registered")
    return d


def kill(s, d):
    pid = int(d._read("pid"))
    os.kill(pid, signal.SIGKILL)
    wait_until(lambda: d._read("rc") is not None, 10, "the killed process gone")
    wait_until(lambda: not s.windows_titled(e2e.TITLE), 10, "its window gone")


def status_text(d):
    return d.run("const e = document.querySelector('.mw-status-line'); return e ? e.textContent : ''") or ""


def strip_ids(d):
    return d.run("return [...document.querySelectorAll('.capture-thumb')].map(e => e.dataset.id)")


def active_id(d):
    return d.run("const e = document.querySelector('.capture-thumb.active'); return e ? e.dataset.id : null")


def click(d, selector):
    el = d.req("POST", "/session/%s/element" % d.sid, {"using": "css selector", "value": selector})
    d.req("POST", "/session/%s/element/%s/click" % (d.sid, el[ELEMENT]), {})


def focus_main(s):
    """A bare X server gives no window the focus: the test gives it before typing, as a user's click would."""
    s.x("xdotool", "windowfocus", "--sync", str(s.main_window()))


def take_captures(s, d, n):
    """Ctrl+Shift+2, n times, each time until the new capture heads the list."""
    for _ in range(n):
        ids = strip_ids(d)
        first = ids[0] if ids else None
        key(s, "ctrl+shift+2")
        wait_until(lambda: (lambda now: bool(now) and now[0] != first)(strip_ids(d)), 30,
                   "a capture reached the list")


def draw_arrow(s, d):
    """Picks the arrow tool and drags across the editor's stage with the pointer."""
    click(d, ".ed-tool[data-tool=arrow]")
    box = d.run("""const r = document.querySelector('.ed-scroll').getBoundingClientRect();
                   return [r.left, r.top, r.width, r.height, window.screenX, window.screenY]""")
    geo = s.x("xdotool", "getwindowgeometry", "--shell", str(s.main_window())).stdout
    wx = int(geo.split("X=")[1].split()[0])
    wy = int(geo.split("Y=")[1].split()[0])
    x0, y0 = wx + int(box[0] + box[2] * 0.3), wy + int(box[1] + box[3] * 0.3)
    x1, y1 = wx + int(box[0] + box[2] * 0.6), wy + int(box[1] + box[3] * 0.6)
    e2e.mouse_drag(s, (x0, y0), (x1, y1))


# ---- the stores on disk ---------------------------------------------------------------------------

def store(s, name):
    """{id: parsed metadata} of the entries of one store that have both files."""
    out = {}
    for meta in glob.glob(os.path.join(s.data_dir, name, "*.json")):
        cid = os.path.basename(meta)[:-5]
        if not os.path.exists(os.path.join(s.data_dir, name, cid + ".png")):
            continue
        try:
            with open(meta) as f:
                out[cid] = json.load(f)
        except (OSError, ValueError):
            pass
    return out


def wait_store(s, name, pred, what, timeout=20):
    return wait_until(lambda: (lambda st: st if pred(st) else None)(store(s, name)), timeout, what)


def has_arrow(meta):
    return any(a.get("type") == "arrow" for a in meta.get("annotations", []))


# ---- history dialog ---------------------------------------------------------------------------

def open_history(d):
    click(d, ".history-open")
    wait_until(lambda: d.run("return !!document.querySelector('.history-grid, .history-note')"
                             " && !document.querySelector('.history-note')?.textContent.includes('Cargando')"),
               10, "the history dialog listed")


def history_ids(d):
    return d.run("return [...document.querySelectorAll('.history-item')].map(e => e.dataset.id)")


# ---- cases --------------------------------------------------------------------------------------

def case_kill_restores_unsaved(s):
    write_settings(s)
    d = start(s)
    take_captures(s, d, 3)
    ids = strip_ids(d)
    check(len(ids) == 3, "three captures: %r" % ids)
    # A mark on the newest one.
    draw_arrow(s, d)
    rec = wait_store(s, "recovery", lambda st: set(st) == set(ids) and has_arrow(st[ids[0]]),
                     "the three captures and the mark in the recovery store")
    check(not any(has_arrow(rec[i]) for i in ids[1:]), "the mark went to the wrong capture")
    time.sleep(1)
    kill(s, d)

    d = start(s, ready=False)
    wait_until(lambda: strip_ids(d) == ids, 20, lambda: "the three back, newest first: %r" % strip_ids(d))
    check(active_id(d) == ids[0], "the newest is active")
    recovered = "Se recuperaron capturas sin guardar de la sesión anterior (3)"
    wait_until(lambda: d.run("return [...document.querySelectorAll('.toast')].some(t => t.textContent === arguments[0])"
                             " || document.querySelector('.mw-status-line')?.textContent === arguments[0]", recovered),
               5, "the recovered count shown")
    # The restored capture carries its mark: the first sync writes it back from the list.
    wait_store(s, "recovery", lambda st: set(st) == set(ids) and has_arrow(st[ids[0]]),
               "the restored mark written back")
    # Still unsaved, so they are all in the history as well.
    wait_store(s, "history", lambda st: set(ids) <= set(st), "the captures in the history")


def case_recovery_off(s):
    write_settings(s, recoverUnsaved=False)
    d = start(s)
    take_captures(s, d, 1)
    cid = strip_ids(d)[0]
    # The history takes it (400 ms after); by then a recovery sync would have run too.
    wait_store(s, "history", lambda st: cid in st, "the capture in the history")
    time.sleep(1)
    check(not os.path.exists(os.path.join(s.data_dir, "recovery")), "the recovery store was written")
    kill(s, d)
    # A store left from a session that had the option on is emptied at the next start.
    rec = os.path.join(s.data_dir, "recovery")
    os.makedirs(rec)
    hist = os.path.join(s.data_dir, "history")
    for ext in ("png", "json"):
        with open(os.path.join(hist, cid + "." + ext), "rb") as src, open(os.path.join(rec, cid + "." + ext), "wb") as dst:
            dst.write(src.read())
    d = start(s)
    wait_until(lambda: not os.path.exists(rec), 20, "the recovery store emptied")
    check(strip_ids(d) == [], "a capture was recovered with the option off: %r" % strip_ids(d))
    check("recuperaron" not in status_text(d), status_text(d))


def case_evicted_in_history(s):
    write_settings(s)
    d = start(s)
    take_captures(s, d, 11)
    ids = strip_ids(d)
    check(len(ids) == 10, "the list holds ten: %r" % ids)
    hist = wait_store(s, "history", lambda st: len(st) == 11, "eleven captures in the history")
    evicted = sorted(set(hist) - set(ids))
    check(len(evicted) == 1, "one evicted: %r" % evicted)
    evicted = evicted[0]
    check(min(hist, key=lambda i: hist[i]["createdAt"]) == evicted, "the oldest was evicted")
    check(hist[evicted]["thumb"].startswith("data:image/jpeg;base64,"), "the thumbnail")
    # The unsaved evicted capture left the recovery store only once the history had it.
    wait_store(s, "recovery", lambda st: set(st) == set(ids), "the recovery store follows the list")

    open_history(d)
    listed = history_ids(d)
    check(listed == sorted(hist, key=lambda i: -hist[i]["createdAt"]), "newest first: %r" % listed)
    check(d.run("return document.querySelector('.history-head h2').textContent") == "Historial · 11",
          "the title counts the entries")
    # Searching: the capture's source application is the same for all; a word that matches
    # nothing shows the no-match text.
    field = ".history-search"
    click(d, field)
    focus_main(s)
    key(s, "z", "z", "q")
    wait_until(lambda: d.run("return document.querySelector('.history-note')?.textContent") == "Nada coincide.", 5,
               "no match")
    key(s, "ctrl+a", "BackSpace")
    wait_until(lambda: len(history_ids(d)) == 11, 5, "everything again")
    click(d, '.history-item[data-id="%s"] .history-thumb' % evicted)
    wait_until(lambda: strip_ids(d)[0] == evicted, 10, "the evicted capture back at the head")
    check(active_id(d) == evicted, "and active")
    check(not d.run("return !!document.querySelector('.history-panel')"), "the dialog closed")
    check(len(strip_ids(d)) == 10, "the list keeps its limit")

    # Esc closes the dialog; a removed entry leaves the store and the list shown.
    open_history(d)
    focus_main(s)
    key(s, "Escape")
    wait_until(lambda: not d.run("return !!document.querySelector('.history-panel')"), 5, "Esc closed it")
    open_history(d)
    # An entry whose capture has left the list: one still in the list comes back into the
    # history whenever that capture changes again, which the reopened capture just did.
    gone = [i for i in history_ids(d) if i not in strip_ids(d)][-1]
    click(d, '.history-item[data-id="%s"] .history-remove' % gone)
    wait_until(lambda: gone not in history_ids(d), 5, "the entry left the list")
    wait_until(lambda: gone not in store(s, "history"), 10, "the entry left the store")

    # Clearing asks first: Escape keeps everything, the first button clears.
    left = len(history_ids(d))
    click(d, ".history-clear")
    dlg = wait_until(lambda: (s.windows_titled("Borrar todo el historial") or [None])[0], 20, "the question")
    wait_until(lambda: s.mapped(dlg), 10, "the question shown")
    s.wait_keyboard(dlg, "the question")
    key(s, "Escape")
    wait_until(lambda: not s.windows_titled("Borrar todo el historial"), 10, "the question answered")
    check(len(history_ids(d)) == left and len(store(s, "history")) == left,
          "cancel cleared something: %d listed, %d stored, %d before" % (len(history_ids(d)), len(store(s, "history")), left))
    click(d, ".history-clear")
    dlg = wait_until(lambda: (s.windows_titled("Borrar todo el historial") or [None])[0], 20, "the question again")
    wait_until(lambda: s.mapped(dlg), 10, "the question shown again")
    s.wait_keyboard(dlg, "the question")
    key(s, "Return")
    wait_until(lambda: not os.path.exists(os.path.join(s.data_dir, "history")), 10, "the history folder removed")
    wait_until(lambda: d.run("return document.querySelector('.history-note')?.textContent")
               == "Todavía no hay nada. Cada captura que saques queda acá.", 5, "the empty text")
    check(not d.run("return !!document.querySelector('.history-clear')"), "a clear button with nothing to clear")
    # The captures still in the list come back into the history with the next change.
    focus_main(s)
    key(s, "Escape")
    take_captures(s, d, 1)
    wait_store(s, "history", lambda st: set(strip_ids(d)) <= set(st), "the list stored again after a clear")


def case_remove_then_quit(s):
    write_settings(s)
    d = start(s)
    take_captures(s, d, 1)
    cid = strip_ids(d)[0]
    wait_store(s, "history", lambda st: cid in st, "the capture in the history")
    open_history(d)
    click(d, '.history-item[data-id="%s"] .history-remove' % cid)
    wait_until(lambda: cid not in store(s, "history"), 10, "the entry left the store")
    focus_main(s)
    key(s, "Escape")
    wait_until(lambda: not d.run("return !!document.querySelector('.history-panel')"), 5, "closed")
    # Quit from the menu button's last entry. The unsaved capture is not lost: the quit puts it
    # back into the history (the mirror forgot what it had stored for it), so it quits without
    # asking, and the recovery store keeps it for the next start.
    click(d, ".mw-menu")
    time.sleep(0.8)
    key(s, "Up")
    key(s, "Return")
    check(d.exit_code(timeout=20) == 0, "quit exit code")
    check(cid in store(s, "history"), "quit while the capture was in no history")
    check(cid in store(s, "recovery"), "the recovery store lost the unsaved capture")
    # And the next start brings it back.
    d = start(s, ready=False)
    wait_until(lambda: strip_ids(d) == [cid], 20, lambda: "the capture back after quitting: %r" % strip_ids(d))


def preferences(s, d, on):
    """Opens Preferences from the toolbar, sets the recovery option by a click, closes with Esc."""
    el = d.req("POST", "/session/%s/element" % d.sid,
               {"using": "xpath", "value": "//header//button[normalize-space()='Preferencias']"})
    d.req("POST", "/session/%s/element/%s/click" % (d.sid, el[ELEMENT]), {})
    box = 'input[data-setting=recoverUnsaved]'
    wait_until(lambda: d.run("return !!document.querySelector('[role=tab][data-tab=save]')"), 10, "Preferences open")
    click(d, "[role=tab][data-tab=save]")
    wait_until(lambda: d.run("return !!document.querySelector(arguments[0])", box), 10, "the saving tab")
    if d.run("return document.querySelector(arguments[0]).checked", box) != on:
        click(d, box)
        wait_until(lambda: d.run("return document.querySelector(arguments[0]).checked", box) == on, 5,
                   "the option switched")
    focus_main(s)
    key(s, "Escape")
    wait_until(lambda: not d.run("return !!document.querySelector(arguments[0])", box), 10, "Preferences closed")


def case_option_switched(s):
    write_settings(s)
    d = start(s)
    take_captures(s, d, 1)
    first = strip_ids(d)[0]
    wait_store(s, "recovery", lambda st: first in st, "the capture in the recovery store")
    # Off: the store is emptied when Preferences closes, and stays empty.
    preferences(s, d, False)
    rec = os.path.join(s.data_dir, "recovery")
    wait_until(lambda: not os.path.exists(rec), 10, "the recovery store emptied")
    take_captures(s, d, 1)
    second = strip_ids(d)[0]
    wait_store(s, "history", lambda st: second in st, "the second capture in the history")
    time.sleep(0.5)
    check(not os.path.exists(rec), "the recovery store written with the option off")
    # On again: every unsaved capture is stored again.
    preferences(s, d, True)
    wait_store(s, "recovery", lambda st: set(st) == {first, second}, "both captures stored again")
    with open(os.path.join(s.data_dir, "settings.json")) as f:
        check(json.load(f).get("recoverUnsaved") is True, "the option stored")


CASES = {
    "kill_restores_unsaved": case_kill_restores_unsaved,
    "recovery_off": case_recovery_off,
    "evicted_in_history": case_evicted_in_history,
    "remove_then_quit": case_remove_then_quit,
    "option_switched": case_option_switched,
}


if __name__ == "__main__":
    sys.exit(e2e.run_case(CASES))
