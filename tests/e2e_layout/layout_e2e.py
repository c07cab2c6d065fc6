#!/usr/bin/env python3
"""End-to-end tests of the main window as a user sees it, in each language, and of the About
dialog's feedback mail with and without a mail program.

Usage: layout_e2e.py <corvalinth> <launch_recorded.sh> <wm_close> <case>

Runs on the shared harness of tests/e2e (private Xvfb, temporary folders, WebKitWebDriver). The
window is resized from outside, as a user drags its edge, to the minimum width, each breakpoint
of the toolbar, the default width and a wide window; at each, every toolbar control must lie
inside the window on one row without overlapping another, every icon must be a vector image (no
character that needs a symbol or emoji font), and the texts must be in the interface's language.
Screenshots go into the session's temporary folder, or into CVL_LAYOUT_SHOTS when it names a
folder, for a person to look at.
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e  # noqa: E402  (reads the same four arguments)
from e2e import Driver, check, wait_until  # noqa: E402

MIN_WIDTH, DEFAULT_WIDTH, HEIGHT = 700, 1100, 760
# The minimum and the default width, each breakpoint of the toolbar, and a wide window whose
# file buttons show their labels.
EMPTY_WIDTHS = (DEFAULT_WIDTH, 980, 860, 780, MIN_WIDTH, 1400)
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"

# Characters that no installed text font is guaranteed to draw: arrows and technical signs,
# dingbats, geometric shapes, emoji, variation selectors and private-use code points.
GLYPHS = r"[\u2190-\u21FF\u2300-\u23FF\u25A0-\u27BF\u2B00-\u2BFF\uE000-\uF8FF\uFE0F]|[\uD83C-\uD83E][\uDC00-\uDFFF]"

TEXTS = {
    "es": {"autosave": "Guardar a disco automáticamente en ", "about": "Acerca de", "prefs": "Preferencias",
           "extras": "Extras", "history": "Historial",
           "open": "Abrir imagen"},
    "en": {"autosave": "Save to disk automatically in ", "about": "About", "prefs": "Preferences",
           "extras": "Extras", "history": "History",
           "open": "Open image"},
}

CONTROLS = """
    const bar = document.querySelector('.mw-toolbar');
    const b = bar.getBoundingClientRect();
    return [...bar.querySelectorAll('button, select')].map(e => {
      const r = e.getBoundingClientRect();
      return {name: e.getAttribute('aria-label') || e.textContent.trim(), title: e.getAttribute('title') || '',
              tag: e.tagName, svg: !!e.querySelector('svg') || !!e.closest('label')?.querySelector('svg'),
              left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width,
              barTop: b.top, barBottom: b.bottom};
    });
"""

# Every text node shown in the toolbar, the empty state, the strip and the status bar.
SHOWN_TEXT = """
    const out = [];
    for (const sel of ['.mw-toolbar', '.mw-empty', '.file-strip', '.mw-status']) {
      const root = document.querySelector(sel);
      if (!root) continue;
      const walk = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let n = walk.nextNode(); n; n = walk.nextNode()) {
        const el = n.parentElement;
        if (el && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden'
            && n.textContent.trim() !== '') out.push(n.textContent);
      }
    }
    return out;
"""


def start(s, language):
    os.makedirs(s.data_dir, exist_ok=True)
    # Every optional toolbar control on: the widest toolbar there is.
    with open(os.path.join(s.data_dir, "settings.json"), "w") as f:
        json.dump({"eulaAccepted": "1.1", "language": language, "lienzoEnabled": True,
                   "flowsEnabled": True, "webhookUrl": "http://127.0.0.1:9/hook"}, f)
    d = Driver(s)
    wait_until(lambda: d.run("return !!document.querySelector('.mw-toolbar .cv-open')"), 30,
               "the main window's toolbar with the Canvas button")
    return d


def shots_dir(s):
    folder = os.environ.get("CVL_LAYOUT_SHOTS") or os.path.join(s.tmp, "shots")
    os.makedirs(folder, exist_ok=True)
    return folder


def screenshot(s, name):
    # The whole X screen through the program's own capture word (the driver's screenshot answers
    # only once per session in this web view).
    path = os.path.join(shots_dir(s), name + ".png")
    r = s.x(e2e.EXE, "capture", "--out", path)
    check(r.returncode == 0, "screenshot %s: %s" % (name, r.stderr))


def resize(s, d, width):
    wid = s.main_window()
    s.x("xdotool", "windowsize", "--sync", str(wid), str(width), str(HEIGHT))
    wait_until(lambda: d.run("return window.innerWidth") == width, 10, "the page at %d px" % width)
    # One frame for the layout to settle after the resize event.
    d.run_async("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));")


def check_toolbar(d, width, where):
    controls = d.run(CONTROLS)
    check(len(controls) >= 15, "%s: the toolbar's controls %r" % (where, [c["name"] for c in controls]))
    for c in controls:
        label = "%s: %r" % (where, c["name"])
        check(c["width"] > 0, label + " is not shown")
        check(c["left"] >= 0 and c["right"] <= width + 0.5, label + " lies outside the window: %r" % c)
        check(c["top"] >= c["barTop"] and c["bottom"] <= c["barBottom"], label + " leaves the toolbar: %r" % c)
        check(c["name"] != "", "%s: a control without a name" % where)
        if c["tag"] == "BUTTON" and c["name"] != "Corvalinth Screen Capture":
            check(c["svg"], label + " has no vector icon")
            check(c["title"] != "", label + " has no tooltip")
    # One row: the toolbar is no taller than its tallest control plus its padding.
    heights = d.run("return [document.querySelector('.mw-toolbar').getBoundingClientRect().height]")
    check(heights[0] <= 56, "%s: the toolbar wraps (%r px high)" % (where, heights[0]))
    # Nothing overlaps its neighbour on that row.
    row = sorted(controls, key=lambda c: c["left"])
    for a, b in zip(row, row[1:]):
        check(a["right"] <= b["left"] + 0.5, "%s: %r overlaps %r: %r" % (where, a["name"], b["name"], row))
    # The title, when shown, stays on one line.
    title = d.run("const e = document.querySelector('.mw-title .brand'); const r = e.getBoundingClientRect();"
                  "return {h: r.height, shown: e.getClientRects().length > 0,"
                  " line: parseFloat(getComputedStyle(e).lineHeight) || 20}")
    if title["shown"]:
        check(title["h"] <= title["line"] * 1.5, "%s: the title wraps %r" % (where, title))


def click(d, xpath):
    """A pointer click on the element, through the driver, as a user's."""
    el = d.req("POST", "/session/%s/element" % d.sid, {"using": "xpath", "value": xpath})
    d.req("POST", "/session/%s/element/%s/click" % (d.sid, el[ELEMENT]), {})


def check_glyphs(d, where):
    bad = d.run("const re = new RegExp(arguments[0]);"
                "return arguments[1].filter(t => re.test(t));", GLYPHS, d.run(SHOWN_TEXT))
    check(bad == [], "%s: texts drawn with symbol glyphs %r" % (where, bad))


def layout_case(language):
    def case(s):
        t = TEXTS[language]
        d = start(s, language)
        check(d.run("return document.documentElement.lang") == language, "the page's declared language")
        # No captures: the strip's gauge is not shown.
        gauge = d.run("const g = document.querySelector('.capture-gauge');"
                      "return g ? g.getClientRects().length : 0")
        check(gauge == 0, "the gauge shows with no captures")
        auto = d.run("return document.querySelector('.mw-autosave').textContent")
        check(auto.startswith(t["autosave"]), "the auto-save line %r" % auto)
        for width in EMPTY_WIDTHS:
            resize(s, d, width)
            where = "%s at %d px, empty" % (language, width)
            screenshot(s, "%s-%d-empty" % (language, width))
            check_toolbar(d, width, where)
            check_glyphs(d, where)
        # The About and Preferences buttons carry their names in this language, icon or not.
        names = d.run("return [...document.querySelectorAll('.mw-toolbar button')].map(b => b.getAttribute('aria-label'))")
        check(t["about"] in names and t["prefs"] in names, "toolbar names %r" % names)

        # A capture makes the strip, the size indicator and the editor appear; still all inside.
        s.x("xdotool", "key", "--clearmodifiers", "ctrl+shift+2")
        wait_until(lambda: d.run("const e = document.querySelector('.capture-list');"
                                 "return e && Number(e.dataset.count) === 1"), 30, "a screen capture in the list")
        for width in (MIN_WIDTH, DEFAULT_WIDTH):
            resize(s, d, width)
            where = "%s at %d px, one capture" % (language, width)
            screenshot(s, "%s-%d-capture" % (language, width))
            check_toolbar(d, width, where)
            check_glyphs(d, where)
            strip = d.run("return [...document.querySelectorAll('.file-strip button, .mw-status button')]"
                          ".filter(b => b.getClientRects().length > 0)"
                          ".map(b => { const r = b.getBoundingClientRect(); return [b.textContent, r.left, r.right]; })")
            for text, left, right in strip:
                check(left >= 0 and right <= width + 0.5, "%s: %r lies outside the window" % (where, text))

        # The way into the history is on the capture strip, and it opens the history.
        click(d, "//section[contains(@class,'file-strip')]//button[@aria-label='%s']" % t["history"])
        wait_until(lambda: d.run("return !!document.querySelector('.history-panel')"), 10, "the history open")
        click(d, "//button[contains(@class,'history-close')]")
        wait_until(lambda: not d.run("return !!document.querySelector('.history-panel')"), 10, "the history closed")

        # The open dialog is the system's, titled in this language; closing its window dismisses it.
        click(d, "//header//button[@aria-label='%s']" % t["open"])
        dlg = wait_until(lambda: (s.windows_titled(t["open"]) or [None])[0], 20, "the open dialog titled %r" % t["open"])
        wait_until(lambda: s.mapped(dlg), 10, "the open dialog shown")
        s.close_request(dlg)
        wait_until(lambda: not s.windows_titled(t["open"]), 10, "the open dialog dismissed")

        # Preferences at the minimum width: every tab is inside the panel, the last one included.
        resize(s, d, MIN_WIDTH)
        click(d, "//header//button[@aria-label='%s']" % t["prefs"])
        wait_until(lambda: d.run("return !!document.querySelector('[role=tab][data-tab=extras]')"), 10,
                   "Preferences open")
        tabs = d.run("const p = document.querySelector('.prefs-panel').getBoundingClientRect();"
                     "return [...document.querySelectorAll('[role=tab]')].map(e => {"
                     " const r = e.getBoundingClientRect();"
                     " return [e.textContent, r.left >= p.left && r.right <= p.right && r.width > 0]; })")
        check(tabs[-1][0] == t["extras"] and all(inside for _, inside in tabs), "tabs %r" % tabs)
        check_glyphs(d, "%s, Preferences" % language)
        screenshot(s, "%s-%d-preferences" % (language, MIN_WIDTH))

        # Picking the other language there: the page's declared language and the toolbar follow.
        other = "en" if language == "es" else "es"
        click(d, "//select[@data-setting='language']/option[@value='%s']" % other)
        wait_until(lambda: d.run("return document.documentElement.lang") == other, 10,
                   "the page's declared language switched to %s" % other)
        names = d.run("return [...document.querySelectorAll('.mw-toolbar button')].map(b => b.getAttribute('aria-label'))")
        check(TEXTS[other]["about"] in names and TEXTS[other]["prefs"] in names, "toolbar names %r" % names)
    return case


SUPPORT = "soporte@corvalinth.app"
SKIPPED = 77  # CTest's SKIP_RETURN_CODE for these tests


def system_mail_handler():
    """The desktop files of this machine that take mailto links (the program's session sees the
    system's application folders)."""
    found = []
    for folder in ("/usr/local/share/applications", "/usr/share/applications"):
        try:
            names = os.listdir(folder)
        except OSError:
            continue
        for name in names:
            try:
                with open(os.path.join(folder, name), errors="replace") as f:
                    if "x-scheme-handler/mailto" in f.read():
                        found.append(name)
            except OSError:
                pass
    return found


def open_about(d, about_name):
    click(d, "//header//button[@aria-label='%s']" % about_name)
    wait_until(lambda: d.run("return !!document.querySelector('.about-panel')"), 10, "the About dialog")


def case_mail_without_program(s):
    """Report a problem on a machine with no mail program: the address lands on the clipboard and
    the dialog says so."""
    handlers = system_mail_handler()
    if handlers:
        print("SKIP: this machine has a mail program %r" % handlers, file=sys.stderr)
        raise SystemExit(SKIPPED)
    d = start(s, "es")
    open_about(d, "Acerca de")
    click(d, "//div[contains(@class,'about-feedback')]/button[normalize-space()='Reportar un problema']")
    note = wait_until(lambda: d.run("return document.querySelector('.about-mail-note')?.textContent"), 15,
                      "the note about the missing mail program")
    check(note == "No hay un programa de correo configurado. Copié %s al portapapeles: escribinos desde tu correo."
          % SUPPORT, "the note %r" % note)
    clip = s.x("xclip", "-o", "-selection", "clipboard")
    check(clip.returncode == 0 and clip.stdout == SUPPORT, "the clipboard %r" % ((clip.stdout, clip.stderr),))


def case_mail_with_program(s):
    """Report a problem with a mail program set up: it gets the pre-filled mail and the dialog
    shows no note."""
    got = os.path.join(s.tmp, "mail-link")
    program = os.path.join(s.tmp, "mail-program")
    with open(program, "w") as f:
        f.write('#!/bin/sh\nprintf %%s "$1" > %s.part && mv %s.part %s\n' % (got, got, got))
    os.chmod(program, 0o755)
    apps = os.path.join(s.tmp, "data", "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, "cvl-test-mail.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Test mail\nExec=%s %%u\n"
                "MimeType=x-scheme-handler/mailto;\n" % program)
    with open(os.path.join(s.tmp, "config", "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\nx-scheme-handler/mailto=cvl-test-mail.desktop\n")
    d = start(s, "en")
    open_about(d, "About")
    wait_until(lambda: d.run("return document.querySelector('.about-version')?.textContent") == "Version 1.7.0", 10,
               "the version shown")
    click(d, "//div[contains(@class,'about-feedback')]/button[normalize-space()='Report a problem']")
    wait_until(lambda: os.path.exists(got), 20, "the mail program started")
    with open(got) as f:
        link = f.read()
    check(link == "mailto:%s?subject=Screen%%20Capture%%20%%E2%%80%%94%%20problem%%20report%%20(v1.7.0)"
          "&body=Tell%%20us%%20what%%20happened%%20and%%2C%%20if%%20you%%20can%%2C%%20how%%20to%%20reproduce%%20it%%3A"
          "%%0A%%0A%%0A%%0A---%%0ACorvalinth%%20Screen%%20Capture%%20v1.7.0%%0ALinux" % SUPPORT, "the mail link %r" % link)
    check(not d.run("return !!document.querySelector('.about-mail-note')"), "a note although the mail opened")


CASES = {
    "layout_es": layout_case("es"),
    "layout_en": layout_case("en"),
    "about_mail_without_program": case_mail_without_program,
    "about_mail_with_program": case_mail_with_program,
}


if __name__ == "__main__":
    sys.exit(e2e.run_case(CASES))
