#!/usr/bin/env python3
"""End-to-end tests of automation flows in the real application.

Usage: flows_e2e.py <corvalinth> <launch_recorded.sh> <wm_close> <case>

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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e  # noqa: E402  (reads the same four arguments)
from e2e import Driver, Failure, Session, check, read_png, wait_until  # noqa: E402

W, H = 1600, 1000
LINES = [(200, "Corvalinth flujo de prueba"), (300, "Segunda linea 12345")]
TOKEN = "Bearer e2e-7f3a9c2b4d8e1f6a0b5c"
API_KEY = "k9XqT2mV8pL4sR7wZ1yB"
ANSWERS = ["respuesta-del-receptor-1", "respuesta-del-receptor-2"]


def paint_text(s):
    """Renders the lines black on white and makes the picture the root window's background."""
    svg = os.path.join(s.tmp, "texto.svg")
    png = os.path.join(s.tmp, "texto.png")
    rows = "".join('<text x="80" y="%d">%s</text>' % (y, t) for y, t in LINES)
    with open(svg, "w") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d">'
                '<rect width="100%%" height="100%%" fill="#ffffff"/>'
                '<g font-family="DejaVu Sans" font-size="48" fill="#000000">%s</g></svg>' % (W, H, rows))
    subprocess.run(["rsvg-convert", svg, "-o", png], check=True, timeout=30)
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


def status_text(d):
    return d.run("const e = document.querySelector('.mw-status-line'); return e ? e.textContent : null")


def page_notes(d):
    """What the page shows on its status and error lines (for failure messages)."""
    try:
        return d.run("""const t = (q) => { const e = document.querySelector(q); return e ? e.textContent : ''; };
                        return 'status: ' + t('.mw-status-line') + ' | error: ' + t('.status-error');""")
    except Failure as e:
        return str(e)


def capture_count(d):
    return d.run("const e = document.querySelector('.capture-list'); return e ? Number(e.dataset.count) : 0")


def start(s):
    d = Driver(s)
    wait_until(lambda: d.run("return !!document.querySelector('.mw-root')"), 30, "the main window's layout")
    wid = s.main_window()
    wait_until(lambda: s.mapped(wid), 20, "main window shown")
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
        wait_until(lambda: read(log) == want, 90, "both answers in the log (now %r)" % read(log))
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
        saved = wait_until(lambda: (lambda f: f if len(f) == 2 else None)(sorted(glob.glob(os.path.join(out, "ocr_*.txt")))),
                           30, "one text file per run")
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


CASES = {
    "auto_flow_on_new_captures": case_auto_flow_on_new_captures,
    "unreadable_flows_file_set_aside": case_unreadable_flows_file_set_aside,
}

if __name__ == "__main__":
    sys.exit(e2e.run_case(CASES))
