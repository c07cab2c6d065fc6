#!/usr/bin/env python3
"""End-to-end tests of the Preferences and About screens.

Usage: screens_e2e.py <corvalinth> <launch_recorded.sh> <wm_close> <case>

Runs on the shared harness of tests/e2e: each case has its own Xvfb, temporary XDG folders and
HOME, and drives the page through WebKitWebDriver. The agreement is accepted in the settings
file beforehand, so the main window's shell starts at once.
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e  # noqa: E402  (reads the same four arguments)
from e2e import Driver, Failure, Session, check, wait_until  # noqa: E402



def start(s, settings):
    # The session's environment sends every outgoing HTTP(S) request, the update check at start
    # included, to a closed loopback port.
    check(s.env.get("https_proxy", "").startswith("http://127.0.0.1:"), "no loopback proxy in the session")
    os.makedirs(s.data_dir, exist_ok=True)
    with open(os.path.join(s.data_dir, "settings.json"), "w") as f:
        json.dump(dict({"eulaAccepted": "1.1"}, **settings), f)
    d = Driver(s)
    d.wait_page()
    return d


CLICK_BUTTON = """
    const b = [...document.querySelectorAll('button')].find(b => b.textContent.trim() === arguments[0]);
    if (!b) return false;
    b.click();
    return true;
"""


def click(d, text, timeout=20):
    wait_until(lambda: d.run(CLICK_BUTTON, text), timeout, "a button reading %r" % text)


def dialog_text(d, label):
    return d.run("const e = document.querySelector('[role=dialog][aria-label=\"' + arguments[0] + '\"]');"
                 "return e ? e.textContent : null", label)


def toolbar_texts(d):
    return d.run("return [...document.querySelectorAll('.toolbar button')].map(b => b.textContent.trim())")


def case_preferences_language(s):
    d = start(s, {"language": "es"})
    click(d, "Preferencias")
    wait_until(lambda: dialog_text(d, "Preferencias"), 10, "Preferences open in Spanish")
    check("Idioma de la interfaz" in dialog_text(d, "Preferencias"), "the General tab shows first")
    # The screen has read the stored settings (its drop-down starts at "auto" until then).
    wait_until(lambda: d.run("return document.querySelector('select[data-setting=language]').value === 'es'"),
               10, "the stored language loaded into the screen")
    # Pick English in the language drop-down as a user would: the select changes and fires.
    d.run("""const sel = document.querySelector('select[data-setting=language]');
             sel.value = 'en';
             sel.dispatchEvent(new Event('change', {bubbles: true}));""")
    text = wait_until(lambda: dialog_text(d, "Preferences"), 10, "the screen switched to English")
    check("Interface language" in text and "Idioma de la interfaz" not in text, text)
    # The whole window follows, not only the screen.
    buttons = wait_until(lambda: (lambda t: t if "About" in t else None)(toolbar_texts(d)), 10,
                         "the toolbar in English")
    check("Preferences" in buttons and "Acerca de" not in buttons, repr(buttons))
    # And it is on disk.
    path = os.path.join(s.data_dir, "settings.json")

    def stored():
        try:
            with open(path) as f:
                return json.load(f).get("language")
        except (OSError, ValueError):
            return None

    wait_until(lambda: stored() == "en", 10, "language en saved in settings.json")
    # Closing with Escape keeps English, and the next opening shows the stored choice.
    d.run("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}))")
    wait_until(lambda: dialog_text(d, "Preferences") is None, 10, "Escape closed Preferences")
    click(d, "Preferences")
    wait_until(lambda: d.run("const s = document.querySelector('select[data-setting=language]');"
                             "return s && s.value === 'en'"), 10, "the stored language shows on reopening")


def case_about_version(s):
    d = start(s, {"language": "en"})
    click(d, "About")
    text = wait_until(lambda: (lambda t: t if t and "1.7.0" in t else None)(dialog_text(d, "About")), 10,
                      "About shows the version")
    check("Version 1.7.0" in text, text)
    check("com.corvalinth.screencapture" in text and "Corvalinth Screen Capture" in text, text)
    check("Check for updates" in text, "the update row offers a check: " + text)


def case_updater_route(s):
    # The main window reaches the updater through the shell-facility route; in this session the
    # release endpoint is out of reach (loopback proxy on a closed port), so the check fails as a
    # network error, and unknown update handles are refused.
    d = start(s, {"language": "en"})
    r = d.shell_call("updater.check")
    check(not r["ok"] and r["error"].startswith("error de red"), repr(r))
    r = d.shell_call("updater.download", {"rid": 7})
    check(r == {"ok": False, "error": "actualización desconocida o ya liberada"}, repr(r))
    r = d.shell_call("updater.install", {"rid": 7})
    check(not r["ok"], repr(r))


CASES = {
    "updater_route": case_updater_route,
    "preferences_language": case_preferences_language,
    "about_version": case_about_version,
}


if __name__ == "__main__":
    sys.exit(e2e.run_case(CASES))
