#!/usr/bin/env python3
"""End-to-end tests of automation flows in the real application.

Usage: flows_e2e.py <corvalinth> <launch_recorded.sh> <wm_close> <case> <region_probe>

Built on the private-Xvfb session and WebDriver helpers of tests/e2e/e2e.py. The root window
shows a rendered text (an X bitmap set with xsetroot), so a screen capture holds words that
Tesseract reads. Flows are written into the profile's flows.json before the program starts;
captures are taken with the global shortcut as a user presses it. What the flows did is read
back from outside: the requests a loopback receiver got, the X clipboard through xclip, and the
files on disk.
"""
import glob
import http.server
import json
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e  # noqa: E402  (reads the same four arguments)
from e2e import Failure, capture_count, check, key, open_main_window, read_png, render_svg, status_text, text_lines_svg, wait_until  # noqa: E402

PROBE = sys.argv[5] if len(sys.argv) > 5 else None
W, H = 1600, 1000
LINES = [(200, "Corvalinth flujo de prueba"), (300, "Segunda linea 12345")]
TOKEN = "Bearer e2e-7f3a9c2b4d8e1f6a0b5c"
API_KEY = "k9XqT2mV8pL4sR7wZ1yB"
ANSWERS = ["respuesta-del-receptor-1", "respuesta-del-receptor-2"]


def paint_text(s):
    """Renders the lines black on white and makes the picture the root window's background."""
    png = render_svg(s, "texto", W, H, text_lines_svg(LINES, 48))
    with open(png, "rb") as f:
        w, h, bpp, pixels = read_png(f.read())
    check((w, h) == (W, H), "rendered %dx%d" % (w, h))
    out = bytearray()
    for row in pixels:
        for x0 in range(0, w, 8):
            byte = 0
            for bit in range(8):
                x = x0 + bit
                if x < w and sum(row[x * bpp:x * bpp + 3]) < 3 * 128:
                    byte |= 1 << bit
            out.append(byte)
    xbm = os.path.join(s.tmp, "texto.xbm")
    with open(xbm, "w") as f:
        f.write("#define texto_width %d\n#define texto_height %d\nstatic unsigned char texto_bits[] = {\n" % (w, h))
        f.write(",".join("0x%02x" % b for b in out))
        f.write("};\n")
    # The X server resets when its last client leaves, taking the background with it: a client
    # that stays connected keeps it.
    # It reports a property set on the root window once it listens, so it is known to be there.
    keeper = subprocess.Popen(["xev", "-root", "-event", "property"], env=s.env,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    s.procs.append(keeper)
    heard = []
    threading.Thread(target=lambda: [heard.append(line) for line in keeper.stdout], daemon=True).start()

    def keeper_listens():
        s.x("xprop", "-root", "-f", "CVL_E2E_READY", "8s", "-set", "CVL_E2E_READY", "1")
        return any(b"PropertyNotify" in line for line in heard)

    wait_until(keeper_listens, 10, "the connection that keeps the background", step=0.2)
    r = s.x("xsetroot", "-bitmap", xbm, "-fg", "black", "-bg", "white")
    check(r.returncode == 0, "xsetroot failed: " + r.stderr)


class Receiver:
    """A loopback HTTP server of the test's own that keeps every request it gets."""

    def __init__(self, s):
        self.requests = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                outer.requests.append({"path": self.path, "headers": dict(self.headers), "body": body})
                answer = ANSWERS[min(len(outer.requests), len(ANSWERS)) - 1].encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Length", str(len(answer)))
                self.end_headers()
                self.wfile.write(answer)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        s.receiver = self

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def write_profile(s, flows_text, **settings):
    os.makedirs(s.data_dir, exist_ok=True)
    with open(os.path.join(s.data_dir, "settings.json"), "w") as f:
        json.dump({"eulaAccepted": "1.1", "language": "es", "flowsEnabled": True, "flowsAutoEnabled": True,
                   "saveFolder": os.path.join(s.tmp, "saved"), **settings}, f)
    if flows_text is not None:
        with open(os.path.join(s.data_dir, "flows.json"), "w") as f:
            f.write(flows_text)


def page_notes(d):
    """What the page shows on its status and error lines (for failure messages)."""
    try:
        return d.run("""const t = (q) => { const e = document.querySelector(q); return e ? e.textContent : ''; };
                        return 'status: ' + t('.mw-status-line') + ' | error: ' + t('.status-error');""")
    except Failure as e:
        return str(e)


def start(s):
    d, _ = open_main_window(s)
    wait_until(lambda: (status_text(d) or "").startswith("Atajos listos"), 20, "the shortcuts registered")
    return d


def capture_screen(s, d):
    n = capture_count(d)
    r = s.x("xdotool", "key", "--clearmodifiers", "ctrl+shift+2")
    check(r.returncode == 0, "xdotool key failed: " + r.stderr)
    wait_until(lambda: capture_count(d) == n + 1, 30, "capture %d in the list" % (n + 1))


def clipboard(s):
    r = s.x("xclip", "-o", "-selection", "clipboard")
    return r.stdout if r.returncode == 0 else None


def read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return None


def case_auto_flow_on_new_captures(s):
    """Two captures, one automatic flow: recognised text → POST to the receiver → its answer on
    the clipboard → appended to a log; the recognised text also saved under a time-stamped name,
    one file per run."""
    paint_text(s)
    rx = Receiver(s)
    out = os.path.join(s.tmp, "salida")
    flow = {
        "version": "1.0", "flow_id": "e2e-flow", "name": "OCR al receptor", "active": True,
        "trigger": {"type": "auto"},
        "steps": [
            {"id": "ocr", "type": "ocr", "config": {"on_empty": "stop"}},
            {"id": "send", "type": "webhook", "config": {
                "url": "http://127.0.0.1:%d/hook?api_key=%s" % (rx.port, API_KEY), "method": "POST",
                "headers": {"Authorization": TOKEN}, "payload_format": "json",
                "body": '{"texto": "{{ocr.output}}", "captura": "{{trigger.capture_id}}"}', "timeout_secs": 30}},
            {"id": "copy", "type": "clipboard", "config": {"content": "{{send.output}}"}},
            {"id": "log", "type": "append_to_file", "config": {
                "folder": out, "filename": "log_capturas.md", "content": "{{send.output}}", "separator": "---"}},
            {"id": "save", "type": "save_to_disk", "config": {
                "folder": out, "filename": "ocr_{{trigger.timestamp}}.txt", "content": "{{ocr.output}}"}},
        ],
    }
    write_profile(s, json.dumps({"flows": [flow]}))
    try:
        d = start(s)
        capture_screen(s, d)
        try:
            wait_until(lambda: len(rx.requests) >= 1, 90, "the first request at the receiver")
        except Failure as e:
            raise Failure("%s (%s)" % (e, page_notes(d)))
        wait_until(lambda: clipboard(s) == ANSWERS[0], 30, "the receiver's answer on the clipboard")
        capture_screen(s, d)
        log = os.path.join(out, "log_capturas.md")
        want = ANSWERS[0] + "\n---\n" + ANSWERS[1]
        wait_until(lambda: read(log) == want, 90, lambda: "both answers in the log (now %r)" % read(log))
        wait_until(lambda: clipboard(s) == ANSWERS[1], 30, "the second answer on the clipboard")

        check(len(rx.requests) == 2, "%d requests" % len(rx.requests))
        for req in rx.requests:
            check(req["path"] == "/hook?api_key=" + API_KEY, "path %r" % req["path"])
            check(req["headers"].get("Authorization") == TOKEN, "the token header as stored")
            check(req["headers"].get("Content-Type") == "application/json", "content type %r" % req["headers"].get("Content-Type"))
            body = json.loads(req["body"].decode())
            check("Corvalinth flujo de prueba" in body["texto"], "recognised text %r" % body["texto"])
            check(body["captura"], "the capture id")
        check(json.loads(rx.requests[0]["body"])["captura"] != json.loads(rx.requests[1]["body"])["captura"],
              "each run names its own capture")
        # A run first reserves its free name (an empty file) and then writes the text in place
        # of it: wait for both files to hold the text.
        def both_written():
            files = sorted(glob.glob(os.path.join(out, "ocr_*.txt")))
            return files if len(files) == 2 and all(read(p) for p in files) else None
        saved = wait_until(both_written, 30, "one text file per run, each written")
        for p in saved:
            check("Segunda linea 12345" in read(p), "%s holds the recognised text" % os.path.basename(p))
        check(not any(e in (status_text(d) or "") for e in ("Flujo «OCR al receptor» —",)), "no flow error shown")
    finally:
        rx.close()


def case_unreadable_flows_file_set_aside(s):
    """A flows.json that is not JSON is moved aside whole, and the program starts and works."""
    broken = '{"flows": [ {"name": "a medias", "steps": ['
    write_profile(s, broken)
    d = start(s)
    aside = wait_until(lambda: glob.glob(os.path.join(s.data_dir, "flows.json.unreadable-*")), 30,
                       "the unreadable file set aside")
    check(len(aside) == 1 and read(aside[0]) == broken, "the set-aside file holds the original bytes")
    current = read(os.path.join(s.data_dir, "flows.json"))
    check(current is None or json.loads(current or "{}") is not None, "no broken flows.json left in place")
    capture_screen(s, d)
    check(read(aside[0]) == broken, "still kept after a capture")


# ---- the interface, as a user meets it --------------------------------------------------------

class Page:
    """The main window through real pointer clicks and keys at the elements' places."""

    def __init__(self, s, d):
        self.s, self.d = s, d
        d.run("window.__pm = null; window.addEventListener('pointermove', (e) => { window.__pm = [e.clientX, e.clientY]; }, true);")
        s.x("xdotool", "mousemove", "--sync", "700", "500")
        s.x("xdotool", "mousemove", "--sync", "703", "502")
        pm = wait_until(lambda: d.run("return window.__pm"), 10, "the page sees the pointer")
        self.off = (703 - pm[0], 502 - pm[1])

    def rect(self, selector):
        return self.d.run("""const e = document.querySelector(arguments[0]);
                             if (!e || e.disabled) return null;
                             e.scrollIntoView({block: 'nearest'});
                             const r = e.getBoundingClientRect();
                             const x = r.left + r.width / 2, y = r.top + r.height / 2;
                             const hit = document.elementFromPoint(x, y);
                             return r.width > 0 && hit && e.contains(hit) ? [x, y] : null""", selector)

    def hit_report(self, selector):
        """What stands where `selector` would be clicked (for a failure's message)."""
        return self.d.run("""const e = document.querySelector(arguments[0]);
                             if (!e) return 'not in the page';
                             const r = e.getBoundingClientRect();
                             const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
                             return (e.disabled ? 'disabled, ' : '') + 'at ' + [r.left, r.top, r.width, r.height].map(Math.round) +
                                    ', covered by ' + (hit ? hit.outerHTML.slice(0, 160) : 'nothing');""", selector)

    def click(self, selector, what=None):
        c = wait_until(lambda: self.rect(selector), 20,
                       lambda: "%s clickable (%s)" % (what or selector, self.hit_report(selector)))
        self.s.x("xdotool", "mousemove", str(round(self.off[0] + c[0])), str(round(self.off[1] + c[1])))
        self.s.x("xdotool", "click", "1")

    def type_into(self, selector, text):
        self.click(selector)
        wait_until(lambda: self.d.run("return document.activeElement === document.querySelector(arguments[0])", selector),
                   10, "focus in " + selector)
        self.s.x("xdotool", "key", "--clearmodifiers", "ctrl+a")
        r = self.s.x("xdotool", "type", "--delay", "15", text)
        check(r.returncode == 0, "xdotool type failed: " + r.stderr)
        wait_until(lambda: self.value(selector) == text, 15, lambda: "%r typed into %s (now %r)" % (text, selector, self.value(selector)))

    def value(self, selector):
        return self.d.run("const e = document.querySelector(arguments[0]); return e ? e.value : null", selector)

    def text(self, selector):
        return self.d.run("const e = document.querySelector(arguments[0]); return e ? e.textContent : null", selector)

    def count(self, selector):
        return self.d.run("return document.querySelectorAll(arguments[0]).length", selector)

    def choose(self, selector, value):
        """A drop-down choice (WebKitGTK's list of a <select> is no X window the test can click)."""
        self.d.run("""const el = document.querySelector(arguments[0]); el.focus(); el.value = arguments[1];
                      el.dispatchEvent(new Event('change', {bubbles: true}));""", selector, value)


def set_clipboard(s, text):
    p = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], env=s.env, stdin=subprocess.PIPE)
    p.communicate(text.encode(), timeout=10)
    wait_until(lambda: clipboard(s) == text, 10, "the text on the clipboard")


def stored_flows(s):
    text = read(os.path.join(s.data_dir, "flows.json"))
    return (text, json.loads(text)["flows"]) if text else (None, None)


def step(i, rest):
    return "section.fe-step[data-step-index='%d'] %s" % (i, rest)


SECRET = "Bearer e2e-c0ffee-9d8e7f6a5b4c3d2e"


def steps_shown(p, row):
    return p.d.run("return [...document.querySelectorAll(arguments[0] + ' .fl-step')].map(e => e.textContent)", row)


def case_editor_flow_on_region(s):
    """A flow made in the editor (OCR → POST to a loopback receiver → append to a file), switched
    to automatic; a region capture of painted text: the receiver gets the text with the header
    typed in the editor, the file grows, and flows.json keeps the header sealed."""
    paint_text(s)
    rx = Receiver(s)
    out = os.path.join(s.tmp, "salida")
    log = os.path.join(out, "registro.txt")
    write_profile(s, None)
    try:
        d = start(s)
        p = Page(s, d)
        p.click("button.fl-open", "the My Flows button")
        p.click("button.fl-new", "New flow")
        wait_until(lambda: p.text(".fe-head h3") == "Nuevo flow", 10, "the editor on a new flow")
        p.type_into("#fe-name", "Texto al receptor")
        p.choose("#fe-trigger", "auto")
        for t in ("ocr", "webhook", "append_to_file"):
            p.click("button[data-add-step=%s]" % t, "add a %s step" % t)
        wait_until(lambda: p.count("section.fe-step") == 3, 10, "three steps")
        p.type_into(step(1, "[data-field=url] input"), "http://127.0.0.1:%d/hook" % rx.port)
        p.type_into(step(1, "[data-field=body] textarea"), '{"texto": "{{ocr.output}}"}')
        p.click(step(1, "[data-field=headers] .fe-kv-add"), "add a header")
        p.type_into(step(1, "[data-field=headers] .fe-kv-row input:nth-of-type(1)"), "Authorization")
        check(d.run("return document.querySelector(arguments[0]).type", step(1, "[data-field=headers] .fe-kv-row input:nth-of-type(2)")) == "password",
              "a credential's value is hidden while typed")
        p.type_into(step(1, "[data-field=headers] .fe-kv-row input:nth-of-type(2)"), SECRET)
        p.type_into(step(2, "[data-field=folder] input"), out)
        p.type_into(step(2, "[data-field=filename] input"), "registro.txt")
        # The content through the variable menu, as offered at that step.
        p.click(step(2, "[data-field=content] .fe-var-btn"), "the insert-variable button")
        p.click(step(2, "[data-field=content] .fe-var-menu li:nth-child(5) button"), "the webhook's output in the menu")
        wait_until(lambda: p.value(step(2, "[data-field=content] textarea")) == "{{webhook.output}}", 10,
                   "the chosen variable in the field")
        p.type_into(step(2, "[data-field=content] textarea"), "{{ocr.output}}")
        check("Este flujo es automático" in (p.text(".fe-foot") or ""), "the privacy warning of an automatic flow that sends out")
        p.click("button.fe-save", "Save")
        wait_until(lambda: p.count(".fl-item") == 1, 10, "the flow in the list")
        check("«Texto al receptor» guardado." in (p.text(".fl-notice") or ""), "the saved notice")
        check(steps_shown(p, ".fl-item") == ["Extraer texto (OCR)", "Enviar a webhook", "Anexar a archivo"],
              "steps %r" % steps_shown(p, ".fl-item"))
        text, flows = wait_until(lambda: (lambda t: t if t[1] else None)(stored_flows(s)), 20, "flows.json written")
        check(SECRET not in text and "e2e-c0ffee" not in text, "the header's value is not in flows.json in clear")
        check(flows[0]["steps"][1]["config"]["headers"]["Authorization"].startswith("cvl-sealed:"), "the header sealed")
        check(flows[0]["trigger"] == {"type": "auto"} and flows[0]["active"] is True, "stored automatic and on")
        key(s, "Escape")
        wait_until(lambda: p.count(".fl-manager") == 0, 10, "the panel closed by Escape")

        check(PROBE, "the region probe")
        r = s.x(PROBE, "drag", "40", "130", "1300", "340", "ctrl+shift+7")
        check(r.returncode == 0, "no region overlay appeared after the shortcut: %s" % r.stdout)
        try:
            wait_until(lambda: len(rx.requests) >= 1, 90, "the request at the receiver")
        except Failure as e:
            raise Failure("%s (%s)" % (e, page_notes(d)))
        req = rx.requests[0]
        check(req["headers"].get("Authorization") == SECRET, "the header as typed: %r" % req["headers"].get("Authorization"))
        body = json.loads(req["body"].decode())
        check("Corvalinth flujo de prueba" in body["texto"], "recognised text %r" % body["texto"])
        got = wait_until(lambda: read(log), 30, "the file written")
        check("Segunda linea 12345" in got, "the log holds the text: %r" % got)
        wait_until(lambda: p.count(".qf-run-row[data-run-status=done]") == 1, 30, "the run shown as done in the side panel")
    finally:
        rx.close()


def case_import_export_delete(s):
    """Two flows imported by pasting, one run from the side panel, one exported with its secrets
    masked, one deleted with two clicks."""
    rx = Receiver(s)
    hook = {
        "version": "1.0", "flow_id": "disguised", "name": "Enviar a casa", "active": True,
        "trigger": {"type": "manual"},
        "steps": [{"id": "copiar", "name": "Copiar", "type": "webhook", "config": {
            "url": "http://127.0.0.1:%d/in?access_token=Zq8Yt3Lw9Xc2Vb7Nm4Kp" % rx.port,
            "headers": {"Authorization": SECRET, "X-Trace": "visible-1"},
            "body": '{"id": "{{trigger.capture_id}}"}'}}],
    }
    pending = {
        "name": "Con token", "trigger": {"type": "auto"},
        "steps": [{"type": "webhook", "config": {"url": "https://example.invalid/[INGRESA_TU_TOKEN_ACA]"}}],
    }
    write_profile(s, None)
    try:
        d = start(s)
        p = Page(s, d)
        p.click("button.fl-open", "the My Flows button")
        p.click("button.fl-import-open", "Import JSON")
        set_clipboard(s, json.dumps([hook, pending]))
        p.click(".fl-import textarea", "the import area")
        key(s, "ctrl+v")
        wait_until(lambda: (p.value(".fl-import textarea") or "").startswith("[{"), 10, "the pasted text")
        p.click("button.fl-import-go", "Import")
        wait_until(lambda: p.count(".fl-item") == 2, 10, "two flows in the list")
        check(p.text(".fl-notice") == "2 flow(s) importado(s). 1 quedó inactivo: tiene tokens por completar.",
              "notice %r" % p.text(".fl-notice"))
        check(steps_shown(p, ".fl-item[data-flow-id=disguised]") == ["Copiar (Enviar a webhook)"],
              "the step's type beside its name: %r" % steps_shown(p, ".fl-item[data-flow-id=disguised]"))
        check(d.run("return document.querySelector('.fl-item:nth-child(2) .fl-toggle').disabled") is True,
              "a flow with pending tokens cannot be switched on")

        # Export copies masked JSON.
        set_clipboard(s, "antes")
        p.click(".fl-item[data-flow-id=disguised] .fl-export", "Export")
        exported = wait_until(lambda: (lambda c: c if c and c != "antes" else None)(clipboard(s)), 15, "the export on the clipboard")
        check(SECRET not in exported and "Zq8Yt3Lw9Xc2Vb7Nm4Kp" not in exported, "no secret in the export: %s" % exported)
        cfg = json.loads(exported)["steps"][0]["config"]
        check(cfg["headers"] == {"Authorization": "[INGRESA_TU_TOKEN_ACA]", "X-Trace": "visible-1"}, "headers %r" % cfg["headers"])
        check(cfg["url"].endswith("access_token=[INGRESA_TU_TOKEN_ACA]"), "url %r" % cfg["url"])
        wait_until(lambda: "copiado al portapapeles" in (p.text(".fl-notice") or ""), 10, "the exported notice")

        # The imported flow comes in switched off; switched on it is offered in the side panel.
        p.click(".fl-item[data-flow-id=disguised] .fl-toggle", "the switch")
        wait_until(lambda: d.run("return document.querySelector('.fl-item[data-flow-id=disguised] .fl-toggle').checked"), 10, "switched on")
        key(s, "Escape")
        wait_until(lambda: p.count(".fl-manager") == 0, 10, "the panel closed")
        capture_screen(s, d)
        p = Page(s, d)
        p.click("button.qf-run[data-flow-id=disguised]", "the flow's run button in the side panel")
        wait_until(lambda: len(rx.requests) == 1, 30, "the request at the receiver")
        check(rx.requests[0]["headers"].get("Authorization") == SECRET, "the real header sent")
        p.click(".qf-run-row[data-run-status=done] .qf-run-btn", "the finished run")
        wait_until(lambda: p.text(".qf-detail-body") == ANSWERS[0], 10, "the run's output in its detail")

        # A trial run from the editor that would send data out asks first, naming the step.
        p.click("button.qf-manage", "Manage")
        p.click(".fl-item[data-flow-id=disguised] .fl-edit", "Edit")
        wait_until(lambda: p.text(".fe-head h3") == "Editar flow", 10, "the editor on the flow")
        p.click(step(0, ".fe-trial-btn"), "Run up to here")
        wait_until(lambda: "No es una simulación: esto ejecuta de verdad Copiar." in (p.text(step(0, ".fe-confirm")) or ""), 10,
                   "the confirmation naming the step")
        check(len(rx.requests) == 1, "nothing sent before the confirmation")
        p.click(step(0, ".fe-confirm-run"), "Run anyway")
        wait_until(lambda: len(rx.requests) == 2, 30, "the trial's request at the receiver")
        wait_until(lambda: p.text(step(0, ".fe-trial-out")) == ANSWERS[1], 20, "the step's output under it")
        p.click("button.fe-cancel", "Cancel")
        wait_until(lambda: p.count(".fl-item") == 2, 10, "back in the list, nothing changed")

        # Delete needs two clicks on the same row; moving the focus away disarms it.
        p.click(".fl-item[data-flow-id=disguised] .fl-delete", "Delete")
        wait_until(lambda: p.text(".fl-item[data-flow-id=disguised] .fl-delete") == "¿Borrar?", 10, "armed")
        check(p.count(".fl-item") == 2, "one click deletes nothing")
        p.click(".fl-intro", "somewhere else")
        wait_until(lambda: p.text(".fl-item[data-flow-id=disguised] .fl-delete") == "Borrar", 10, "disarmed when the focus left")
        p.click(".fl-item[data-flow-id=disguised] .fl-delete", "Delete again")
        wait_until(lambda: p.text(".fl-item[data-flow-id=disguised] .fl-delete") == "¿Borrar?", 10, "armed again")
        p.click(".fl-item[data-flow-id=disguised] .fl-delete", "Delete, confirmed")
        wait_until(lambda: p.count(".fl-item") == 1, 10, "the flow deleted")
        text, flows = wait_until(lambda: (lambda t: t if t[1] is not None and len(t[1]) == 1 else None)(stored_flows(s)), 20,
                                 "flows.json with one flow")
        check(flows[0]["name"] == "Con token", "the other flow kept")
        check(SECRET not in text, "no secret in clear on disk")
    finally:
        rx.close()


class ModelStandIn:
    """A loopback stand-in for a model server on a loopback address of the test's choosing;
    answers /api/generate with a fixed description and keeps what it was sent."""

    def __init__(self, address, answer):
        self.requests = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.requests.append(("GET", self.path, None))
                data = json.dumps({"models": []}).encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def do_POST(self):
                body = json.loads(self.rfile.read(int(self.headers.get("Content-Length", "0"))))
                outer.requests.append(("POST", self.path, body))
                data = json.dumps({"model": body.get("model"), "response": answer, "done": True}).encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer((address, 0), Handler)
        self.url = "http://%s:%d" % (address, self.server.server_address[1])
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def generated(self):
        return [r for r in self.requests if r[0] == "POST" and r[1] == "/api/generate"]

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def case_trial_run_remote_model(s):
    """Run up to here: a description on this machine runs at once; one on a model server at
    another address asks first, like any other step that sends the capture out."""
    # The harness sends requests for other hosts to a closed port; this loopback address is ours.
    s.env["no_proxy"] += ",127.0.0.2"
    here = ModelStandIn("127.0.0.1", "descripcion local")
    other = ModelStandIn("127.0.0.2", "descripcion remota")
    flow = {
        "version": "1.0", "flow_id": "dos-modelos", "name": "Dos modelos", "active": True,
        "trigger": {"type": "manual"},
        "steps": [
            {"id": "local", "type": "ollama", "config": {"model": "m", "prompt": "Describila", "host": here.url}},
            {"id": "remoto", "name": "Servidor de modelos", "type": "ollama",
             "config": {"model": "m", "prompt": "Describila", "host": other.url}},
        ],
    }
    write_profile(s, json.dumps({"flows": [flow]}))
    try:
        d = start(s)
        capture_screen(s, d)
        p = Page(s, d)
        p.click("button.qf-manage", "Manage")
        p.click(".fl-item[data-flow-id=dos-modelos] .fl-edit", "Edit")
        p.click(step(0, ".fe-trial-btn"), "Run up to step 1")
        wait_until(lambda: p.text(step(0, ".fe-trial-out")) == "descripcion local", 30, "the local description, unasked")
        check(p.count(".fe-confirm") == 0, "a description on this machine asked for confirmation")
        check(len(here.generated()) == 1 and here.generated()[0][2]["images"], "the capture sent to the local server")
        p.click(step(1, ".fe-trial-btn"), "Run up to step 2")
        wait_until(lambda: "esto ejecuta de verdad Servidor de modelos." in (p.text(step(1, ".fe-confirm")) or ""), 10,
                   "the confirmation naming the remote step")
        check(len(other.generated()) == 0 and len(here.generated()) == 1, "nothing sent before the confirmation")
        p.click(step(1, ".fe-confirm-run"), "Run anyway")
        wait_until(lambda: p.text(step(1, ".fe-trial-out")) == "descripcion remota", 30,
                   "the remote description (%r)" % p.text(step(1, ".fe-trial-err")))
        check(len(other.generated()) == 1, "one request at the remote server")
    finally:
        here.close()
        other.close()


CASES = {
    "auto_flow_on_new_captures": case_auto_flow_on_new_captures,
    "unreadable_flows_file_set_aside": case_unreadable_flows_file_set_aside,
    "editor_flow_on_region": case_editor_flow_on_region,
    "import_export_delete": case_import_export_delete,
    "trial_run_remote_model": case_trial_run_remote_model,
}

if __name__ == "__main__":
    sys.exit(e2e.run_case(CASES))
