#!/usr/bin/env python3
"""End-to-end tests of the front-end shell in the real application: the first-run agreement
gate, the language chosen from the process locale, and the theme button with settings.json.

Usage: front_e2e.py <corvalinth> <launch_recorded.sh> <wm_close> <case>

Built on the private-Xvfb session and WebDriver helpers of tests/e2e/e2e.py.
"""
import json
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e  # noqa: E402  (reads the same four arguments)
from e2e import Driver, Failure, Session, check, wait_until, write_settings  # noqa: E402

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


def click(d, selector):
    """A real click through WebDriver on the first element matching the selector."""
    el = d.req("POST", "/session/%s/element" % d.sid, {"using": "css selector", "value": selector})
    d.req("POST", "/session/%s/element/%s/click" % (d.sid, el[ELEMENT]), {})


def settings_file(s):
    return os.path.join(s.data_dir, "settings.json")


def read_settings(s):
    try:
        with open(settings_file(s)) as f:
            return json.load(f)
    except (FileNotFoundError, json.JSONDecodeError):
        return None


def text_of(d, selector):
    return d.run("const e = document.querySelector(arguments[0]); return e ? e.textContent : null", selector)


def case_gate_fresh_profile(s):
    d = Driver(s)
    d.wait_page()
    wait_until(lambda: d.run("return !!document.querySelector('[role=dialog][aria-modal=true]')"), 20, "the gate")
    check(d.run("return !document.querySelector('.main-shell')"), "the shell started behind the gate")
    check(not d.run("return document.querySelector('.gate-accept').disabled === false"),
          "accept is enabled before the box is ticked")
    time.sleep(1)
    check(read_settings(s) is None, "something was written while the gate was shown: %r" % read_settings(s))
    # No reload between accepting and the shell: a mark set now survives.
    d.run("window.__beforeAccept = 1")
    click(d, ".gate-check input")
    wait_until(lambda: d.run("return document.querySelector('.gate-accept').disabled === false"), 5, "accept enabled")
    click(d, ".gate-accept")
    wait_until(lambda: d.run("return !!document.querySelector('.main-shell')"), 20, "the shell after accepting")
    check(d.run("return window.__beforeAccept === 1"), "the page was reloaded")
    check(d.run("return !document.querySelector('[role=dialog][aria-modal=true]')"), "the gate stayed")
    wait_until(lambda: (read_settings(s) or {}).get("eulaAccepted") == "1.1", 10, "eulaAccepted stored")
    # The shell's first start applies the default launch at login: an XDG autostart entry.
    entry = os.path.join(s.tmp, "config", "autostart", "com.corvalinth.screencapture.desktop")
    wait_until(lambda: os.path.exists(entry), 10, "the autostart entry")
    with open(entry) as f:
        check("\nExec=%s --autostart\n" % e2e.EXE in f.read(), "the entry starts this program hidden")


def case_gate_old_version_and_reject(s):
    write_settings(s, {"eulaAccepted": "1.0"})
    d = Driver(s)
    d.wait_page()
    wait_until(lambda: d.run("return !!document.querySelector('.gate-reject')"), 20, "the gate for 1.0")
    try:
        click(d, ".gate-reject")
    except (Failure, OSError):
        pass  # the process may end before the driver hears the click's answer
    check(d.exit_code() == 0, "rejecting quits with code 0")
    check(read_settings(s) == {"eulaAccepted": "1.0"}, "rejecting stores nothing")


def shows_text(d, text):
    """Whether some element of the main window reads exactly this text (layout-independent)."""
    return d.run("""return [...document.querySelectorAll('.main-shell *')]
                      .some(e => e.children.length === 0 && e.textContent.trim() === arguments[0])""", text)


def language_case(s, lang, expected_title, other_title, expected_gate_title):
    s.env.update({"LANG": lang, "LANGUAGE": "", "LC_ALL": "", "LC_MESSAGES": ""})
    d = Driver(s)
    d.wait_page()
    wait_until(lambda: text_of(d, "#gate-title"), 20, "the gate")
    check(text_of(d, "#gate-title") == expected_gate_title,
          "gate in %s: %r (navigator %r)" % (lang, text_of(d, "#gate-title"), d.run("return navigator.language")))
    click(d, ".gate-check input")
    click(d, ".gate-accept")
    wait_until(lambda: d.run("return !!document.querySelector('.main-shell')"), 20, "the main window")
    wait_until(lambda: shows_text(d, expected_title), 10, "the main window in %s" % lang)
    check(not shows_text(d, other_title), "the other language shows too")


def case_language_es(s):
    language_case(s, "es_AR.UTF-8", "¿Qué querés capturar?", "What do you want to capture?", "Contrato de licencia")


def case_language_en(s):
    language_case(s, "en_US.UTF-8", "What do you want to capture?", "¿Qué querés capturar?", "License Agreement")


def case_theme_cycle(s):
    write_settings(s, {"eulaAccepted": "1.1", "language": "en"})
    d = Driver(s)
    d.wait_page()
    wait_until(lambda: d.run("return !!document.querySelector('.theme-toggle')"), 20, "the theme button")
    check(d.run("return document.documentElement.getAttribute('data-theme')") is None, "system at start")
    for expected in ("light", "dark", "system"):
        click(d, ".theme-toggle")
        wait_until(lambda: (read_settings(s) or {}).get("theme") == expected, 10,
                   "settings.json theme %s (has %r)" % (expected, read_settings(s)))
        attr = d.run("return document.documentElement.getAttribute('data-theme')")
        check(attr == (None if expected == "system" else expected), "data-theme %r for %s" % (attr, expected))
        bg = d.run("return getComputedStyle(document.body).backgroundColor")
        if expected == "light":
            check(bg == "rgb(236, 238, 243)", "light palette: %s" % bg)
        if expected == "dark":
            check(bg == "rgb(23, 24, 28)", "dark palette: %s" % bg)
    title = d.run("return document.querySelector('.theme-toggle').title")
    check(title == "Theme: Match system. Click → Light", repr(title))


CASES = {
    "gate_fresh_profile": case_gate_fresh_profile,
    "gate_old_version_and_reject": case_gate_old_version_and_reject,
    "language_es": case_language_es,
    "language_en": case_language_en,
    "theme_cycle": case_theme_cycle,
}


if __name__ == "__main__":
    sys.exit(e2e.run_case(CASES))
