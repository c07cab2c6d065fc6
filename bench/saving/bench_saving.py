#!/usr/bin/env python3
"""From Ctrl+S to the file durable on disk, in the real application, for a 3840x2160 capture with
20 marks; and the parts of that time.

Usage: bench_saving.py <corvalinth> [runs]

Starts the program on a private Xvfb through WebKitWebDriver with the end-to-end harness of
tests/e2e, writes a screen-like 3840x2160 PNG (text lines, panels, a gradient, fine detail),
opens it with Ctrl+O and the file chooser, draws 20 marks with the editor's tool keys and the
mouse, then presses Ctrl+S `runs` times (default 9). Each save writes the same file again: the
time is taken from the key press to the new file standing at its path (the atomic write renames
it there only after its data reached the disk). Printed as JSON (milliseconds, medians):
  total       key press to the file in place (the first save, which also names the file, is left out)
  composite   the compositor's call in the page (decode, marks, PNG encoding)
  decode      decoding the picture's data URL alone in the page (part of composite)
  encode      PNG encoding alone in the page (canvas.toDataURL of the 3840x2160 picture)
  readPixels  reading the picture's RGBA pixels back from a canvas (getImageData)
  bridge      handing a data URL of the same length to the core and hearing its answer
  write       `save_image` as the page sees it, less `bridge` (Base64 decoding, write, flush, rename)
  rawBridge   handing the raw RGBA pixels (Base64) to the core over the command bridge (not used)
  coreEncode  the pixels posted as bytes to the core's PNG encoder and its data URL read back
              (the route the compositor uses: the body copied out, encoded on a worker, answered)
"""
import json
import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
EXE = os.path.abspath(sys.argv[1])
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 9
sys.argv = [sys.argv[0], EXE, os.path.join(ROOT, "tests", "e2e", "launch_recorded.sh"), "-", "bench"]
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import e2e  # noqa: E402
from e2e import Driver, Session, wait_until  # noqa: E402

# A screen-like picture drawn in the page, as the editor's own benchmark draws it.
PICTURE = """
const W = 3840, H = 2160;
const c = document.createElement('canvas'); c.width = W; c.height = H;
const g = c.getContext('2d');
g.fillStyle = '#f4f5f7'; g.fillRect(0, 0, W, H);
g.fillStyle = '#1f2937'; g.fillRect(0, 0, W, 90);
g.fillStyle = '#e5e7eb'; g.fillRect(0, 90, 520, H - 90);
g.fillStyle = '#111827'; g.font = '28px sans-serif';
for (let y = 150; y < H - 40; y += 44) g.fillText('Line ' + y + ' of some text in a document, 0123456789 abcdefghijklmnop', 580, y);
const grad = g.createLinearGradient(2600, 300, 3700, 1200);
grad.addColorStop(0, '#ff9500'); grad.addColorStop(1, '#4f8cff');
g.fillStyle = grad; g.fillRect(2600, 300, 1100, 900);
for (let y = 1400; y < 1800; y += 2) for (let x = 2600; x < 3400; x += 2) {
  g.fillStyle = (x + y) % 4 < 2 ? '#000' : '#fff'; g.fillRect(x, y, 1, 1);
}
"""


def key(s, *keys):
    s.x("xdotool", "key", "--clearmodifiers", *keys)


def post(d, cmd, args_js):
    """Times one command sent from the page; answers [ms, ok]."""
    return d.run_async("""const done = arguments[arguments.length - 1];
        const args = (function () { %s })();
        const t0 = performance.now();
        window.webkit.messageHandlers.cvl.postMessage({cmd: '%s', args})
          .then(() => done([performance.now() - t0, true]), () => done([performance.now() - t0, false]));""" % (args_js, cmd))


def main():
    s = Session()
    try:
        os.makedirs(s.data_dir, exist_ok=True)
        saved = os.path.join(s.tmp, "saved")
        with open(os.path.join(s.data_dir, "settings.json"), "w") as f:
            json.dump({"eulaAccepted": "1.1", "language": "es", "saveFolder": saved}, f)
        d = Driver(s)
        wait_until(lambda: d.run("return !!document.querySelector('.mw-root')"), 30, "the main window")
        wid = s.main_window()
        wait_until(lambda: s.mapped(wid), 20, "shown")
        wait_until(lambda: "Atajos listos" in (d.run("return document.querySelector('.mw-status-line').textContent") or ""),
                   20, "the shell ready")

        # The picture, its encoding timed in the page, and the fixture file.
        fixture = os.path.join(s.tmp, "screen-4k.png")
        encode = d.run_async("""const done = arguments[arguments.length - 1];
            %s
            const times = [], reads = [];
            let url = '';
            for (let i = 0; i < 5; i++) { const t0 = performance.now(); url = c.toDataURL('image/png'); times.push(performance.now() - t0); }
            window.__pictureUrl = url;
            let px = null;
            for (let i = 0; i < 5; i++) { const t0 = performance.now(); px = g.getImageData(0, 0, W, H).data; reads.push(performance.now() - t0); }
            window.__reads = reads;
            window.__px = px;
            let bin = ''; const step = 0x8000;
            for (let i = 0; i < px.length; i += step) bin += String.fromCharCode.apply(null, px.subarray(i, i + step));
            window.__rawBase64 = btoa(bin);
            window.webkit.messageHandlers.cvl.postMessage({cmd: 'save_image', args: {path: arguments[0], dataUrl: url}})
              .then(() => done(times), e => done(String(e)));""" % PICTURE, fixture)
        assert isinstance(encode, list), encode

        # Opened as a user opens a file.
        s.x("xdotool", "windowfocus", "--sync", str(wid))
        key(s, "ctrl+o")
        chooser = wait_until(lambda: (s.windows_titled("Abrir imagen") + s.windows_titled("Abrir") or [None])[0], 20,
                             "the open dialog")
        s.wait_keyboard(chooser, "the open dialog")  # the dialog takes the keyboard itself
        # The location field first: a "/" typed into the file list opens it too, but can be lost
        # while the list is still being filled.
        key(s, "ctrl+l")
        time.sleep(0.3)
        s.x("xdotool", "type", "--delay", "20", fixture)
        time.sleep(0.5)
        key(s, "Return")
        wait_until(lambda: d.run("return Number(document.querySelector('.capture-list').dataset.count)") == 1,
                   60, "the picture opened")
        time.sleep(1)

        # Twenty marks: five each of rectangle, arrow, ellipse and line, in a grid over the stage.
        box = d.run("const r = document.querySelector('.ed-scroll').getBoundingClientRect(); return [r.left, r.top, r.width, r.height]")
        geo = s.x("xdotool", "getwindowgeometry", "--shell", str(wid)).stdout
        pos = dict(line.split("=", 1) for line in geo.split() if "=" in line)
        ox, oy = int(pos["X"]) + box[0], int(pos["Y"]) + box[1]
        s.x("xdotool", "windowfocus", "--sync", str(wid))
        for i in range(20):
            key(s, "rael"[i // 5])
            col, row = i % 5, i // 5
            x0 = int(ox + box[2] * (0.1 + 0.17 * col))
            y0 = int(oy + box[3] * (0.1 + 0.2 * row))
            s.x("xdotool", "mousemove", "--sync", str(x0), str(y0))
            s.x("xdotool", "mousedown", "1")
            for k in range(1, 5):
                s.x("xdotool", "mousemove", str(x0 + int(box[2] * 0.03 * k)), str(y0 + int(box[3] * 0.03 * k)))
            s.x("xdotool", "mouseup", "1")
            time.sleep(0.1)
        key(s, "Escape")

        totals, composites, writes = [], [], []
        path = None
        for run in range(RUNS + 1):
            time.sleep(0.6)  # past the keys' 400 ms repeat guard
            before = os.stat(path).st_ino if path else None
            t0 = time.monotonic()
            key(s, "ctrl+s")

            def landed():
                if not os.path.isdir(saved):
                    return None
                names = [n for n in os.listdir(saved) if n.endswith(".png")]
                if len(names) != 1:
                    return None
                p = os.path.join(saved, names[0])
                st = os.stat(p)
                return p if st.st_size > 0 and st.st_ino != before else None
            path = wait_until(landed, 60, "save %d" % run, step=0.002)
            t = (time.monotonic() - t0) * 1000
            parts = wait_until(lambda: d.run("""const m = n => performance.getEntriesByName(n).map(e => e.duration)[0];
                                                 return [m('cvl-save-composite'), m('cvl-save-write')]"""), 10, "the page's figures")
            if run == 0:
                continue  # the first save also names and reserves the file
            totals.append(t)
            composites.append(parts[0])
            writes.append(parts[1])

        decode = d.run_async("""const done = arguments[arguments.length - 1];
            (async () => { const out = [];
              for (let i = 0; i < 5; i++) { const img = new Image(); const t0 = performance.now();
                img.src = window.__pictureUrl; await img.decode(); out.push(performance.now() - t0); }
              return out; })().then(done, e => done(String(e)));""")
        reads = d.run("return window.__reads")
        size = len(d.run("return window.__pictureUrl"))
        bridge = [post(d, "save_image", "return {path: '/nonexistent/x.png', dataUrl: 'x'.repeat(%d)};" % size)[0]
                  for _ in range(5)]
        raw = [post(d, "save_image", "return {path: '/nonexistent/x.png', dataUrl: 'x' + window.__rawBase64};")[0]
               for _ in range(5)]
        core = d.run_async("""const done = arguments[arguments.length - 1];
            (async () => { const out = [];
              const url = '/_facility/image.encodePng?args=' + encodeURIComponent(JSON.stringify({width: 3840, height: 2160}));
              for (let i = 0; i < 5; i++) { const t0 = performance.now();
                const r = await fetch(url, {method: 'POST', body: window.__px});
                const t = await r.text();
                if (!r.ok || !t.startsWith('data:image/png;base64,')) throw new Error(t.slice(0, 200));
                out.push(performance.now() - t0); }
              return out; })().then(done, e => done(String(e)));""")
        assert isinstance(core, list), core
        med = statistics.median
        out = {
            "runs": RUNS,
            "marks": 20,
            "fileBytes": os.path.getsize(path),
            "dataUrlChars": size,
            "total": round(med(totals), 1),
            "composite": round(med(composites), 1),
            "decode": round(med(decode), 1),
            "encode": round(med(encode), 1),
            "readPixels": round(med(reads), 1),
            "bridge": round(med(bridge), 1),
            "write": round(med(writes) - med(bridge), 1),
            "rawBridge": round(med(raw), 1),
            "coreEncode": round(med(core), 1),
            "totals": [round(t, 1) for t in totals],
        }
        print(json.dumps(out, indent=1))
    finally:
        s.close()


if __name__ == "__main__":
    main()
