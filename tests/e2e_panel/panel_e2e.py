#!/usr/bin/env python3
"""End-to-end tests of the side panel: text recognition of a real screen capture with the real
Tesseract engine, the stale rule after a crop and a blur, the description through a loopback
stand-in for the model server, and the webhook button against a loopback receiver.

Usage: panel_e2e.py <corvalinth> <launch_recorded.sh> <wm_close> <case> <drag_source> <paint_png>

The test display's background shows a text rendered by rsvg-convert from an SVG; the toolbar's
screen capture takes it, as does `corvalinth capture --ocr` on the same display. Every server
lives on 127.0.0.1; the session's proxy settings send anything else to a closed loopback port.
"""
import base64
import http.server
import json
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e_editor"))
import editor_e2e  # noqa: E402  (reads the same first five arguments)
from editor_e2e import Stage, client_offset, decode_png, key, start, status_line  # noqa: E402
from e2e import EXE, Failure, check, paint_root, render_svg, run_case, mouse_drag, text_lines_svg, wait_until, write_settings  # noqa: E402

PAINT_PNG = sys.argv[6]
W, H = 1600, 1000
LINES = [(140, "Corvalinth lee este texto"), (220, "Segunda linea 12345"),
         (620, "Tercera linea abajo"), (700, "Cuarta linea final")]
RED = (255, 59, 48)
DEFAULT_PROMPT = "Describí en detalle y en español qué se ve en esta imagen."


def paint_text(s):
    paint_root(s, PAINT_PNG, render_svg(s, "texto", W, H, text_lines_svg(LINES, 40)))


def cli_ocr(s):
    r = subprocess.run([EXE, "capture", "--ocr"], env=s.env, capture_output=True, text=True, timeout=60)
    check(r.returncode == 0, "capture --ocr failed: %s" % r.stderr)
    return r.stdout.rstrip("\n")


class Page:
    """The main window as a user meets it: real clicks at the elements' places."""

    def __init__(self, s, d):
        self.s, self.d = s, d
        self.off = client_offset(s, d)

    def rect(self, selector):
        return self.d.run("""const e = document.querySelector(arguments[0]);
                             if (!e || e.disabled) return null; const r = e.getBoundingClientRect();
                             const x = r.left + r.width / 2, y = r.top + r.height / 2;
                             // Only where a click would reach it (nothing drawn over its centre).
                             const hit = document.elementFromPoint(x, y);
                             return r.width > 0 && hit && e.contains(hit) ? [x, y] : null""", selector)

    def click(self, selector, what):
        c = wait_until(lambda: self.rect(selector), 15, what)
        self.s.x("xdotool", "mousemove", str(round(self.off[0] + c[0])), str(round(self.off[1] + c[1])))
        self.s.x("xdotool", "click", "1")

    def text(self, selector):
        return self.d.run("const e = document.querySelector(arguments[0]); return e ? e.textContent : null", selector)

    def exists(self, selector):
        return self.d.run("return !!document.querySelector(arguments[0])", selector)


def capture_screen(s, d):
    p = Page(s, d)
    p.click("button.primary[title^='Capturar la pantalla']", "the capture screen button")
    wait_until(lambda: d.run("const e = document.querySelector('.ed-stage'); return !!e && e.dataset.ready === '1'"),
               30, "the stage shows the screen capture")
    wait_until(lambda: s.mapped(s.main_window()), 20, "the main window back after the capture")
    return Page(s, d)


TEXT = ".sp-result[data-kind=text] .sp-text"
AI = ".sp-result[data-kind=ai] .sp-text"


def extract(p, old=None):
    p.click("button[data-run=native]", "the extract button")
    return wait_until(lambda: (lambda t: t if t and t != old and not p.exists("button[data-run=native]:disabled") else None)(
        p.text(TEXT)), 60, "the recognised text in the Text tab")


def case_text_crop(s):
    paint_text(s)
    expected = cli_ocr(s)
    check(all(t in expected for _, t in LINES), "capture --ocr read %r" % expected)
    d = start(s)
    p = capture_screen(s, d)
    check(p.text(".sp-tab[aria-selected=true]") == "Info", "the panel opens on Info")
    check(p.text(".sp-meta").startswith("%d × %d · " % (W, H)), "the card %r" % p.text(".sp-meta"))
    p.click(".sp-tab[data-tab=text]", "the Text tab")
    check(p.text("button[data-run=native]").startswith("Extraer texto ("), "extract label %r" % p.text("button[data-run=native]"))
    got = extract(p)
    check(got == expected, "the Text tab read %r, capture --ocr %r" % (got, expected))
    check(not p.exists(".sp-stale"), "a fresh text shown as stale")

    # Crop to the upper part: the crop clears the old text; extracting again reads the two lines
    # left. Undoing the crop brings the whole image back, and that text is then marked as from an
    # earlier version.
    st = Stage(s, d)
    x, y = st.screen(W - 20, H - 20)
    s.x("xdotool", "mousemove", str(x), str(y))
    s.x("xdotool", "click", "1")
    key(s, "c")
    wait_until(lambda: p.exists(".ed-crop-bar"), 5, "the crop bar")
    st.drag((20, 40), (1500, 400))
    p.click(".ed-crop-apply", "the crop's apply button")
    wait_until(lambda: "Recortado" in status_line(d), 10, "the cropped status")
    wait_until(lambda: p.exists(".sp-result[data-kind=text] .sp-placeholder"), 10, "the old text cleared by the crop")
    again = extract(p)
    check(again.split("\n") == [LINES[0][1], LINES[1][1]], "text after the crop %r" % again)
    check(not p.exists(".sp-stale"), "the new text shown as stale")
    key(s, "ctrl+z")
    stale = wait_until(lambda: p.text(".sp-stale"), 10, "the stale warning after undoing the crop")
    check(stale.startswith("Es de una versión anterior de la captura") and p.exists(".sp-stale svg.sp-sign"),
          "stale warning %r, with its sign drawn as an icon" % stale)
    check(p.text(TEXT) == again, "the text left the tab")
    check(p.text(".sp-meta").startswith("%d × %d · " % (W, H)), "undo did not bring the whole image back")


OVERLAY_TITLE = "Seleccionar región"


def overlay_over_screen(s):
    """The region overlay lying over the whole screen (a window kept ready waits off it)."""
    for wid in s.windows_titled(OVERLAY_TITLE):
        info = s.x("xwininfo", "-id", str(wid)).stdout
        geo = {k.strip(): v.strip() for k, v in (l.split(":", 1) for l in info.splitlines() if ":" in l)}
        if ("IsViewable" in info and geo.get("Absolute upper-left X") == "0" and geo.get("Absolute upper-left Y") == "0"
                and geo.get("Width") == str(W) and geo.get("Height") == str(H)):
            return wid
    return None


def clipboard_text(s):
    r = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=s.env, capture_output=True, text=True, timeout=20)
    return r.stdout if r.returncode == 0 else None


def case_region_text(s):
    """Ctrl+Shift+8 and a drag over two painted lines: the panel turns to the Text tab with the
    text of that region as the real engine reads it, and the text is on the clipboard."""
    paint_text(s)
    d = start_with(s, {"regionLegacy": True})
    p = Page(s, d)
    check(not p.exists(".sp-tabs"), "tabs shown without a capture")
    key(s, "ctrl+shift+8")
    wait_until(lambda: overlay_over_screen(s), 20, "the region overlay over the screen")
    mouse_drag(s, (40, 80), (1200, 260), steps=12, pause=0, sync=False)
    want = "\n".join(t for _, t in LINES[:2])
    got = wait_until(lambda: (lambda t: t if t and not p.exists(".sp-result[data-kind=text] .sp-placeholder") else None)(
        p.text(TEXT)), 60, "the region's text in the Text tab")
    check(got == want, "the Text tab read %r" % got)
    check(p.text(".sp-tab[aria-selected=true]") == "Texto", "the panel shows %r" % p.text(".sp-tab[aria-selected=true]"))
    check(p.text(".sp-meta").startswith("1160 × 180 · "), "the card %r" % p.text(".sp-meta"))
    check(not p.exists(".sp-stale"), "a fresh text shown as stale")
    wait_until(lambda: clipboard_text(s) == want, 10, "the text on the clipboard")


class Recorder(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, handler):
        super().__init__(("127.0.0.1", 0), handler)
        self.requests = []
        self.hang = threading.Event()
        threading.Thread(target=self.serve_forever, daemon=True).start()

    @property
    def url(self):
        return "http://127.0.0.1:%d" % self.server_address[1]


MODELS = {"models": [
    {"name": "moondream:gone", "size": 1700000000, "details": {"families": ["phi2"]}},
    {"name": "llava:7b", "size": 4700000000, "details": {"families": ["llama", "clip"]}},
    {"name": "llama3:8b", "size": 4600000000, "details": {"families": ["llama"]}},
]}


class OllamaStandIn(http.server.BaseHTTPRequestHandler):
    """Answers the two requests the program makes of a model server, as the server does."""

    def log_message(self, *a):
        pass

    def answer(self, status, body):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        self.server.requests.append(("GET", self.path, None))
        if self.server.hang.is_set():
            time.sleep(20)
            return
        if self.path == "/api/tags":
            self.answer(200, MODELS)
        else:
            self.answer(404, {"error": "not found"})

    def do_POST(self):
        body = json.loads(self.rfile.read(int(self.headers["Content-Length"])))
        self.server.requests.append(("POST", self.path, body))
        if self.path != "/api/generate":
            self.answer(404, {"error": "not found"})
        elif body.get("model") == "llava:7b":
            self.answer(200, {"model": "llava:7b", "response": "  Una ventana con texto.\n", "done": True})
        else:
            self.answer(404, {"error": "model '%s' not found" % body.get("model")})


class WebhookReceiver(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a):
        pass

    def do_POST(self):
        raw = self.rfile.read(int(self.headers["Content-Length"]))
        self.server.requests.append((self.path, dict(self.headers), raw))
        data = b"recibido"
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


def start_with(s, settings):
    """The program on a Spanish profile with these settings, its window made wide enough for the
    whole toolbar; answers the driver."""
    write_settings(s, {"eulaAccepted": "1.1", "language": "es", "copyOnCapture": False, **settings})
    d = editor_e2e.Driver(s)
    wait_until(lambda: d.run("return !!document.querySelector('.mw-root')"), 30, "the main window's layout")
    wid = s.main_window()
    wait_until(lambda: s.mapped(wid), 20, "main window shown")
    # At its first size the toolbar's right end (Preferences) lies past the window's edge: the
    # user makes the window wider first.
    s.x("xdotool", "windowsize", str(wid), "1560", "940")
    wait_until(lambda: d.run("return innerWidth") >= 1500, 10, "the wider window")
    return d


def png_of(data_url):
    prefix = "data:image/png;base64,"
    check(data_url.startswith(prefix), "not a PNG data URL: %r" % data_url[:40])
    return decode_png(base64.b64decode(data_url[len(prefix):]))


def case_describe_webhook(s):
    ollama = Recorder(OllamaStandIn)
    hook = Recorder(WebhookReceiver)
    paint_text(s)
    d = start_with(s, {"ollamaHost": ollama.url + "/", "visionModel": "llava:7b",
                       "webhookUrl": hook.url + "/hook", "webhookHeaderName": " X-Token ",
                       "webhookHeaderValue": "s3cret"})
    wait_until(lambda: ("GET", "/api/tags", None) in ollama.requests, 15, "the model list asked at start")
    p = capture_screen(s, d)

    # A description of the capture by the chosen model.
    p.click(".sp-tab[data-tab=ai]", "the AI tab")
    prompt = wait_until(lambda: d.run("const e = document.querySelector('.sp-prompt textarea'); return e ? e.value : null"),
                        10, "the prompt field")
    check(prompt == DEFAULT_PROMPT, "the default prompt %r" % prompt)
    p.click("button[data-run=ai]", "the analyse button")
    described = wait_until(lambda: p.text(AI), 30, "the description")
    check(described == "Una ventana con texto.", "description %r" % described)
    gen = [r for r in ollama.requests if r[1] == "/api/generate"]
    check(len(gen) == 1, "generate requests %r" % [r[:2] for r in ollama.requests])
    body = gen[0][2]
    check(body["model"] == "llava:7b" and body["prompt"] == DEFAULT_PROMPT and body["stream"] is False
          and body["options"] == {"num_predict": 2048}, "describe body %r" % {k: v for k, v in body.items() if k != "images"})
    w, h, _ = png_of("data:image/png;base64," + body["images"][0])
    check((w, h) == (W, H), "described image %dx%d" % (w, h))

    # The model list in the preferences; a model the server refuses shows the server's error.
    p.click(".mw-right > button:last-child", "the preferences button")
    p.click(".prefs-tab[data-tab=ai]", "the preferences' AI tab")
    names = wait_until(lambda: d.run("return [...document.querySelectorAll('.prefs-model')].map(e => e.textContent)"),
                       10, "the model list")
    # Vision models first, then by name; the one in the settings is chosen.
    vision = d.run("return [...document.querySelectorAll('.prefs-model')].map(e => !!e.querySelector('.prefs-vision'))")
    check(vision == [True, True, False], "vision marks %r for %r" % (vision, names))
    check(["llava:7b" in names[0], "moondream:gone" in names[1], "llama3:8b" in names[2]] == [True] * 3,
          "model order %r" % names)
    boxes = d.run("return [...document.querySelectorAll('.prefs-model input')].map(e => e.checked)")
    check(boxes == [True, False, False], "the chosen model %r" % boxes)
    p.click(".prefs-model:nth-child(2) input", "the refused model's radio button")
    wait_until(lambda: d.run("return document.querySelectorAll('.prefs-model input')[1].checked"), 5, "the model chosen")
    p.click(".prefs-close", "the preferences' close button")
    wait_until(lambda: not p.exists(".prefs-backdrop"), 10, "the preferences closed")
    p.click("button[data-run=ai]", "the analyse button again")
    err = wait_until(lambda: p.text(".sp-result[data-kind=ai] .sp-error"), 30, "the refusal")
    check(err == "Ollama: model 'moondream:gone' not found" and p.exists(".sp-error svg.sp-sign"), "refusal %r" % err)
    check(not p.exists(AI), "the old description still shown beside the error")

    # The webhook: the capture with its marks and its current text.
    st = Stage(s, d)
    x, y = st.screen(W - 20, H - 20)
    s.x("xdotool", "mousemove", str(x), str(y))
    s.x("xdotool", "click", "1")
    key(s, "r")
    st.drag((1000, 300), (1400, 500))
    wait_until(lambda: editor_e2e.marks(d) == 1, 10, "the rectangle drawn")
    p.click(".sp-tab[data-tab=text]", "the Text tab")
    text = extract(p)
    check(LINES[0][1] in text, "recognised %r" % text)
    p.click("button[aria-label='Enviar a webhook']", "the webhook button")
    wait_until(lambda: len(hook.requests) == 1, 40, "the webhook's request")
    wait_until(lambda: "Enviado al webhook (HTTP 200)" in status_line(d), 10, "the sent status")
    path, headers, raw = hook.requests[0]
    check(path == "/hook" and headers.get("X-Token") == "s3cret", "webhook request %r %r" % (path, headers))
    doc = json.loads(raw)
    check(list(doc) == ["image", "ocr_text", "source"] and doc["source"] == "corvalinth-screen-capture", "keys %r" % list(doc))
    check(doc["ocr_text"] == text, "sent text %r" % doc["ocr_text"])
    _, _, px = png_of(doc["image"])
    near = lambda x, y: any(px[yy][xx] == RED for yy in range(y - 8, y + 9) for xx in range(x - 8, x + 9))
    check(near(1200, 300) and near(1200, 500) and near(1000, 400) and near(1400, 400), "the rectangle is not in the sent image")
    check(px[400][1200] == (255, 255, 255), "inside the rectangle %r" % (px[400][1200],))
    check(px[10][10] == (255, 255, 255), "background %r" % (px[10][10],))

    # A blur over the text makes the text stale: the next send carries the image alone.
    key(s, "b")
    st.drag((60, 90), (700, 240))
    wait_until(lambda: editor_e2e.marks(d) == 2, 10, "the blur drawn")
    wait_until(lambda: p.exists(".sp-stale"), 10, "the text marked stale by the blur")
    p.click("button[aria-label='Enviar a webhook']", "the webhook button again")
    wait_until(lambda: len(hook.requests) == 2, 40, "the second webhook request")
    doc = json.loads(hook.requests[1][2])
    check(list(doc) == ["image", "source"], "a stale text was sent: %r" % list(doc))
    every = [r[1] for r in ollama.requests]
    check(set(every) <= {"/api/tags", "/api/generate"}, "other requests reached the model server: %r" % every)


def case_ollama_hangs(s):
    ollama = Recorder(OllamaStandIn)
    ollama.hang.set()
    paint_text(s)
    d = start_with(s, {"ollamaHost": ollama.url, "visionModel": "llava:7b"})
    p = capture_screen(s, d)
    before = len(ollama.requests)
    p.click(".mw-right > button:last-child", "the preferences button")
    opened = time.monotonic()
    p.click(".prefs-tab[data-tab=ai]", "the preferences' AI tab")
    detail = wait_until(lambda: p.text(".prefs-status + .prefs-hint[role=status]"), 15, "the status's error detail")
    took = time.monotonic() - opened
    check(detail.startswith("Detalle: "), "error detail %r" % detail)
    check(len(ollama.requests) > before, "the preferences did not ask the server")
    check(p.text(".prefs-status") == "No detectado en " + ollama.url, "status %r" % p.text(".prefs-status"))
    check(took < 8, "the model list took %.1f s to give up" % took)
    print("model list gave up after %.2f s: %s" % (took, detail))
    p.click(".prefs-close", "the preferences' close button")
    wait_until(lambda: not p.exists(".prefs-backdrop"), 10, "the preferences closed")
    p.click(".sp-tab[data-tab=ai]", "the AI tab")
    hint = wait_until(lambda: p.text(".sp-tab-body .sp-hint"), 10, "the AI tab's hint")
    check(hint.startswith("Para describir/analizar con IA"), "hint %r" % hint)
    check(not p.exists("button[data-run=ai]"), "the analyse button shown with no server")


CASES = {
    "text_crop": case_text_crop,
    "region_text": case_region_text,
    "describe_webhook": case_describe_webhook,
    "ollama_hangs": case_ollama_hangs,
}

if __name__ == "__main__":
    sys.exit(run_case(CASES))
