#!/usr/bin/env python3
"""End-to-end tests of the agent server in the real application: switched on and off through
Preferences with real clicks, driven by a real MCP client (the official TypeScript SDK, run with
node) and by a plain HTTP client of this file, over loopback.

Usage: agent_e2e.py <corvalinth> <launch_recorded.sh> <wm_close> <case> <drag_source> <paint_png>

The private X server is 3840x2160 so that captures are wider than what agents are given; its
background shows a rendered text for the recognition tool. Every connection stays on 127.0.0.1.
"""
import base64
import http.client
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys

for _d in ("e2e", "e2e_editor", "e2e_panel"):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", _d))
import e2e  # noqa: E402  (reads the same first four arguments)
import panel_e2e  # noqa: E402  (reads the same six arguments)
from e2e import Failure, Session, check, paint_root, render_svg, run_case, wait_until  # noqa: E402
from panel_e2e import Page  # noqa: E402

PAINT_PNG = sys.argv[6]
CLIENT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "mcp", "client")
PORT = 41436
W, H = 3840, 2160
LINE = "Corvalinth agente lee esto"
TEN = ["flow_list", "flow_get", "flow_steps_catalog", "flow_save", "flow_delete", "flow_run", "flow_run_status",
       "capture", "capture_get", "ocr"]
FLOWS_OFF = "Flows are turned off in the app (Preferences → Extras)."


def paint_background(s):
    body = '<text x="200" y="1900" font-family="DejaVu Sans" font-size="64" fill="#000000">%s</text>' % LINE
    paint_root(s, PAINT_PNG, render_svg(s, "fondo", W, H, body))


def start(s, settings=None):
    return panel_e2e.start_with(s, settings or {})


def port_free():
    sock = socket.socket()
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        sock.bind(("127.0.0.1", PORT))
        return True
    except OSError:
        return False
    finally:
        sock.close()


def toggle_agent(s, d, on):
    """Preferences → Extras → the agent switch, as a user does; answers the token the connection
    box shows when switched on."""
    p = Page(s, d)
    p.click(".mw-right > button:last-child", "the preferences button")
    p.click(".prefs-tab[data-tab=extras]", "the Extras tab")
    p.click("label.prefs-check:has(input[data-setting=agentMcpEnabled]) .prefs-check-label", "the agent switch")
    token = None
    if on:
        wait_until(lambda: p.text(".prefs-agent-state"), 15, "the server's state")
        wait_until(lambda: p.text(".prefs-agent-state") == "Servidor activo", 15,
                   lambda: "the server running, not %r" % p.text(".prefs-agent-state"))
        snippet = d.run("return document.querySelector('.prefs-connection textarea').value")
        m = re.search(r'"Authorization: Bearer ([0-9a-f]{32})"$', snippet)
        check(m, "the connection text %r" % snippet)
        token = m.group(1)
    else:
        wait_until(lambda: d.run("return !document.querySelector('input[data-setting=agentMcpEnabled]').checked"
                                 " && !document.querySelector('.prefs-connection')"), 10, "the switch off")
    p.click(".prefs-close", "the preferences' close button")
    wait_until(lambda: not p.exists(".prefs-backdrop"), 10, "the preferences closed")
    return token


def agent(s, token, calls=()):
    """Runs the SDK client with these tool calls; answers its report."""
    env = {k: v for k, v in s.env.items() if k not in ("http_proxy", "https_proxy")}
    env.update(MCP_URL="http://127.0.0.1:%d/mcp" % PORT, MCP_TOKEN=token, MCP_CALLS=json.dumps(list(calls)))
    r = subprocess.run(["node", "app_agent.mjs"], cwd=CLIENT_DIR, env=env, capture_output=True, text=True, timeout=400)
    check(r.returncode == 0, "the SDK client failed: %s" % r.stderr[-2000:])
    return json.loads(r.stdout.strip().splitlines()[-1])


def text_of(result):
    check(result.get("content") and result["content"][0]["type"] == "text", "no text item in %r" % (result,))
    return result["content"][0]["text"]


def ok_json(result, what):
    check("thrown" not in result and result.get("isError") is False, "%s failed: %r" % (what, result))
    return json.loads(text_of(result))


def error_text(result, what):
    check("thrown" not in result and result.get("isError") is True, "%s did not fail: %r" % (what, result))
    return text_of(result)


def png_size(b64):
    data = base64.b64decode(b64)
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG")
    return struct.unpack(">II", data[16:24])


def raw_rpc(token, messages):
    """A plain HTTP/1.1 client of our own (no SDK): one keep-alive connection, one POST each."""
    conn = http.client.HTTPConnection("127.0.0.1", PORT, timeout=30)
    out = []
    for m in messages:
        conn.request("POST", "/mcp", body=json.dumps(m), headers={
            "Host": "127.0.0.1:%d" % PORT, "Authorization": "Bearer " + token,
            "Content-Type": "application/json", "Accept": "application/json, text/event-stream"})
        resp = conn.getresponse()
        out.append((resp.status, resp.read()))
    conn.close()
    return out


def pdf_pages(path):
    r = subprocess.run(["pdfinfo", path], capture_output=True, text=True, timeout=30)
    check(r.returncode == 0, "pdfinfo: %s" % r.stderr)
    info = dict(line.split(":", 1) for line in r.stdout.splitlines() if ":" in line)
    return int(info["Pages"].strip()), info["Page size"].strip()


# ---- cases ----------------------------------------------------------------------------------

def case_tools(s):
    paint_background(s)
    check(port_free(), "port %d is taken before the test" % PORT)
    d = start(s)
    check(port_free(), "the agent server runs while the setting is off")
    token = toggle_agent(s, d, True)
    check(not port_free(), "the switch is on but nothing listens on %d" % PORT)
    # The token is kept sealed at rest, never in clear.
    settings = os.path.join(s.data_dir, "settings.json")
    wait_until(lambda: "agentMcpToken" in open(settings).read(), 10, "the token stored")
    check(token not in open(settings).read(), "the agent token lies in clear in settings.json")

    # A plain client of our own: initialize and tools/list.
    (st1, init), (st2, listed) = raw_rpc(token, [
        {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"protocolVersion": "2025-06-18"}},
        {"jsonrpc": "2.0", "id": 2, "method": "tools/list"}])
    check(st1 == 200 and json.loads(init)["result"]["protocolVersion"] == "2025-06-18", "initialize: %r %r" % (st1, init))
    names = [t["name"] for t in json.loads(listed)["result"]["tools"]]
    check(st2 == 200 and names == TEN + ["lienzo"], "tools/list by the plain client: %r" % names)

    report = agent(s, token, [
        {"name": "capture", "arguments": {"include_image": True}},
        {"name": "capture", "arguments": {}},
        {"name": "ocr", "arguments": {}},
        {"name": "capture_get", "arguments": {}},
        {"name": "flow_list", "arguments": {}},
        {"name": "flow_run", "arguments": {"flow": "x"}},
        {"name": "nope", "arguments": {}},
        {"name": "capture_get", "arguments": {"captureId": "no-such"}},
        {"name": "capture_get", "arguments": {"captureId": {"a": 1}}},
    ])
    check(report["server"] == {"name": "corvalinth-screencapture", "version": "1.7.0"}, "server %r" % report["server"])
    check([t["name"] for t in report["tools"]] == TEN + ["lienzo"], "tools %r" % [t["name"] for t in report["tools"]])
    first, second, ocr, latest, flows, run, nope, unknown, bad = report["results"]

    shot = ok_json(first, "capture with the image")
    check(shot["width"] == W and shot["height"] == H, "capture size %r" % shot)
    check(len(first["content"]) == 2 and first["content"][1]["type"] == "image"
          and first["content"][1]["mimeType"] == "image/png", "capture content %r" % [c["type"] for c in first["content"]])
    check(png_size(first["content"][1]["data"]) == (1568, 882), "agent image %r" % (png_size(first["content"][1]["data"]),))
    plain = ok_json(second, "capture")
    check(len(second["content"]) == 1 and plain["captureId"] != shot["captureId"], "second capture %r" % second)
    read = ok_json(ocr, "ocr")
    check(read["captureId"] == plain["captureId"] and LINE in read["text"], "ocr %r" % read)
    check(ok_json(latest, "capture_get") == {"captureId": plain["captureId"]} and latest["content"][1]["type"] == "image"
          and png_size(latest["content"][1]["data"]) == (1568, 882), "capture_get %r" % text_of(latest))
    check(error_text(flows, "flow_list").startswith(FLOWS_OFF), "flows off: %r" % text_of(flows))
    check(error_text(run, "flow_run").startswith(FLOWS_OFF), "flows off: %r" % text_of(run))
    check(error_text(nope, "an unknown tool") == "unknown tool: nope", "unknown tool: %r" % text_of(nope))
    check(error_text(unknown, "an unknown capture") ==
          "unknown captureId: no-such. Use the ids from a recent capture, or omit it to use the latest.", text_of(unknown))
    check(error_text(bad, "a capture id object") == "`captureId` must be a string.", text_of(bad))
    print("capture with image %d ms, capture %d ms, ocr %d ms" % (first["ms"], second["ms"], ocr["ms"]))

    wrong = agent(s, "f" * 32)
    check(wrong.get("code") == 401, "a wrong token: %r" % wrong)

    # A new token from Preferences: the running server swaps it, the old one is refused at once.
    p = Page(s, d)
    p.click(".mw-right > button:last-child", "the preferences button")
    p.click(".prefs-tab[data-tab=extras]", "the Extras tab")
    p.click(".prefs-regen", "the regenerate button")
    fresh = wait_until(lambda: (lambda m: m.group(1) if m and m.group(1) != token else None)(re.search(
        r"Bearer ([0-9a-f]{32})", d.run("return document.querySelector('.prefs-connection textarea').value"))),
        15, "a new token shown")
    check(p.text(".prefs-agent-state") == "Servidor activo", "the server after the new token")
    p.click(".prefs-close", "the preferences' close button")
    wait_until(lambda: not p.exists(".prefs-backdrop"), 10, "the preferences closed")
    check(agent(s, token).get("code") == 401, "the old token still works")
    check([t["name"] for t in agent(s, fresh)["tools"]] == TEN + ["lienzo"], "the new token")

    # Switching off frees the port; the old token gets nothing.
    toggle_agent(s, d, False)
    wait_until(port_free, 10, "the port freed after switching off")


def case_carousel(s):
    paint_background(s)
    d = start(s, {"lienzoEnabled": True})
    token = toggle_agent(s, d, True)
    files = os.path.join(s.tmp, "files")
    os.makedirs(files)
    photo = os.path.join(files, "foto.png")
    shutil.copy(os.path.join(s.tmp, "fondo.png"), photo)
    caps = agent(s, token, [{"name": "capture", "arguments": {}}, {"name": "capture", "arguments": {}}])["results"]
    ids = [ok_json(r, "capture")["captureId"] for r in caps]
    out = os.path.join(files, "carrusel.pdf")
    report = agent(s, token, [
        {"name": "lienzo", "arguments": {"verb": "catalog"}},
        {"name": "lienzo", "arguments": {"verb": "create", "args": {"pages": [
            {"layout": "text", "title": "Tres capturas", "body": "Un carrusel hecho por un agente"},
            {"layout": "stack2", "title": "Dos capturas", "images": [{"captureId": ids[0]}, {"captureId": ids[1]}]},
            {"layout": "fit", "images": [{"path": photo}]}]}}},
        {"name": "lienzo", "arguments": {"verb": "export_pdf", "args": {"path": out}}},
    ])
    catalog, created, exported = report["results"]
    check([v["verb"] for v in ok_json(catalog, "catalog")["verbs"]] ==
          ["catalog", "create", "get", "set_page", "export_pdf", "open"], "catalog")
    deck = ok_json(created, "create")
    check(deck["pages"] == 3 and deck["size"] == {"key": "4:5", "w": 1080, "h": 1350}, "create %r" % deck)
    pdf = ok_json(exported, "export_pdf")
    check(pdf["path"] == out and pdf["pages"] == 3 and pdf["bytes"] == os.path.getsize(out), "export %r" % pdf)
    pages, size = pdf_pages(out)
    check(pages == 3, "pdfinfo reads %d pages" % pages)

    report = agent(s, token, [
        {"name": "lienzo", "arguments": {"verb": "export_pdf", "args": {"path": "carrusel.pdf"}}},
        {"name": "lienzo", "arguments": {"verb": "export_pdf", "args": {"path": out}}},
        {"name": "lienzo", "arguments": {"verb": "export_pdf", "args": {"path": out, "overwrite": True, "quality": "png"}}},
        {"name": "lienzo", "arguments": {"verb": "create", "args": {"pages": [{"images": [{"path": files + "/no.png"}]}]}}},
        {"name": "lienzo", "arguments": {"verb": "set_page", "args": {"deck_id": deck["deck_id"], "index": 0,
                                                                     "page": {"layout": "text", "title": "Portada nueva"}}}},
        {"name": "lienzo", "arguments": {"verb": "get", "args": {}}},
        {"name": "lienzo", "arguments": {"verb": "open", "args": {"index": 2}}},
    ])
    relative, exists, replaced, missing, written, got, opened = report["results"]
    check(error_text(relative, "a relative path") ==
          "`path` must be absolute (got carrusel.pdf). Omit it to use the app's save folder.", text_of(relative))
    check(error_text(exists, "an existing file") == out + " already exists. Pass overwrite: true to replace it, or omit "
          "`path` to write a fresh timestamped file into the app's save folder.", text_of(exists))
    again = ok_json(replaced, "export_pdf with overwrite")
    check(again["quality"] == "png" and again["bytes"] == os.path.getsize(out) and again["bytes"] != pdf["bytes"],
          "overwrite %r (first %d bytes)" % (again, pdf["bytes"]))
    check(pdf_pages(out)[0] == 3, "the replaced file")
    check(error_text(missing, "a missing image file").startswith("pages[0].images[0]: "), text_of(missing))
    check(ok_json(written, "set_page") == {"deck_id": deck["deck_id"], "action": "replaced", "index": 0, "pages": 3,
                                          "warnings": []}, "set_page %r" % text_of(written))
    summary = ok_json(got, "get")
    check(summary["pages"][0]["title"] == "Portada nueva", "the page written %r" % summary["pages"][0])
    check(summary["deck_id"] == deck["deck_id"], "a failing create replaced the deck: %r" % summary["deck_id"])
    check([len(p["images"]) for p in summary["pages"]] == [0, 2, 1], "pages %r" % summary["pages"])
    check(ok_json(opened, "open") == {"opened": True, "deck_id": deck["deck_id"], "index": 2}, "open %r" % text_of(opened))
    wait_until(lambda: d.run("return !!document.querySelector('.cv-root')"), 10, "the Canvas shown to the user")
    print("create %d ms, export high %d ms, export png %d ms, %s" % (created["ms"], exported["ms"], replaced["ms"], size))


def case_flows(s):
    paint_background(s)
    d = start(s, {"flowsEnabled": True})
    token = toggle_agent(s, d, True)
    definition = {"name": "Leer pantalla", "active": True, "trigger": {"type": "manual"},
                  "steps": [{"id": "texto", "type": "ocr", "config": {}}]}
    report = agent(s, token, [
        {"name": "capture", "arguments": {}},
        {"name": "flow_steps_catalog", "arguments": {"type": "ocr"}},
        {"name": "flow_save", "arguments": {"flow": definition}},
        {"name": "flow_list", "arguments": {}},
        {"name": "flow_get", "arguments": {"flow": "leer"}},
        {"name": "flow_run", "arguments": {"flow": "Leer pantalla"}},
        {"name": "flow_save", "arguments": {"flow": "{no es json"}},
    ])
    shot, catalog, saved, listed, got, run, broken = report["results"]
    capture_id = ok_json(shot, "capture")["captureId"]
    check(ok_json(catalog, "flow_steps_catalog")["type"] == "ocr", "catalog %r" % text_of(catalog))
    flow = ok_json(saved, "flow_save")
    check(flow["action"] == "created" and "note" not in flow, "flow_save %r" % flow)
    check([(f["name"], f["active"], f["step_types"]) for f in ok_json(listed, "flow_list")] ==
          [("Leer pantalla", True, ["ocr"])], "flow_list %r" % text_of(listed))
    check(ok_json(got, "flow_get")["flow_id"] == flow["flow_id"], "flow_get %r" % text_of(got))
    queued = ok_json(run, "flow_run")
    check(queued["captureId"] == capture_id and queued["totalSteps"] == 1 and queued["flowName"] == "Leer pantalla",
          "flow_run %r" % queued)
    check(error_text(broken, "a flow that is not JSON") == "`flow` must be a JSON object or a valid JSON string.",
          text_of(broken))

    def finished():
        r = agent(s, token, [{"name": "flow_run_status", "arguments": {"runId": queued["runId"]}}])["results"][0]
        status = ok_json(r, "flow_run_status")
        return status if status["status"] in ("done", "error", "canceled") else None
    status = wait_until(finished, 60, "the run's end", step=0.5)
    check(status["status"] == "done" and LINE in status["lastOutput"], "run %r" % status)
    gone = agent(s, token, [{"name": "flow_delete", "arguments": {"flow": "leer"}},
                            {"name": "flow_delete", "arguments": {"flow": flow["flow_id"]}},
                            {"name": "flow_list", "arguments": {}}])["results"]
    check(error_text(gone[0], "a partial name for deletion").startswith('no flow has the exact id or name "leer"'), text_of(gone[0]))
    check(ok_json(gone[1], "flow_delete") == {"deleted": {"flow_id": flow["flow_id"], "name": "Leer pantalla"}}, text_of(gone[1]))
    check(ok_json(gone[2], "flow_list") == [], "flows left %r" % text_of(gone[2]))


def case_start_failure(s):
    """The setting on at start while another program holds the port: the main window says why."""
    holder = socket.socket()
    holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    holder.bind(("127.0.0.1", PORT))
    holder.listen(1)
    try:
        d = start(s, {"agentMcpEnabled": True, "agentMcpToken": "0123456789abcdef0123456789abcdef"})
        want = "No se pudo arrancar el servidor del agente (MCP): No se pudo abrir el puerto %d: " % PORT
        wait_until(lambda: want in d.run("return document.body.innerText"), 20, "the start failure in the status line")

        # In Preferences the user switches it off and on again: the box says why it is stopped.
        p = Page(s, d)
        p.click(".mw-right > button:last-child", "the preferences button")
        p.click(".prefs-tab[data-tab=extras]", "the Extras tab")
        switch = "label.prefs-check:has(input[data-setting=agentMcpEnabled]) .prefs-check-label"
        p.click(switch, "the agent switch (off)")
        wait_until(lambda: not p.exists(".prefs-connection"), 10, "the switch off")
        p.click(switch, "the agent switch (on)")
        warn = wait_until(lambda: p.text(".prefs-warn"), 15, "the failure in the connection box")
        check(warn.strip().startswith("No se pudo abrir el puerto %d: " % PORT) and "Si el puerto está ocupado" in warn, warn)
        check(p.text(".prefs-agent-state") == "Servidor detenido", "state %r" % p.text(".prefs-agent-state"))
    finally:
        holder.close()
    # The port free again: off and on once more starts the server.
    p.click(switch, "the agent switch (off again)")
    wait_until(lambda: not p.exists(".prefs-connection"), 10, "the switch off")
    p.click(switch, "the agent switch (on again)")
    wait_until(lambda: p.text(".prefs-agent-state") == "Servidor activo", 15, "the server running once the port is free")
    check(not p.exists(".prefs-warn"), "the old failure still shown")


CASES = {"tools": case_tools, "flows": case_flows, "carousel": case_carousel, "start_failure": case_start_failure}


if __name__ == "__main__":
    sys.exit(run_case(CASES, lambda: Session(screen=(W, H))))
