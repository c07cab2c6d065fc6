import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguage, translate } from "../shell/i18n";
import { FlowEngine, RUN_RECORDS_KEPT, type FlowRun } from "./engine";
import { normalizeFlow, type FlowDefinition } from "./model";
import type { FlowPorts } from "./steps";

const IMAGE = "data:image/png;base64," + "A".repeat(4000);

interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

function ports(answers: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const calls: Call[] = [];
  const shown: string[] = [];
  const p: FlowPorts = {
    invoke: async <T,>(cmd: string, args: Record<string, unknown>) => {
      calls.push({ cmd, args });
      const a = answers[cmd];
      return (a ? await a(args) : null) as T;
    },
    openExternalUrl: async (url) => void calls.push({ cmd: "openUrl", args: { url } }),
    defaultFolder: async () => "/pics/app",
    showMessage: (t) => void shown.push(t),
  };
  return { p, calls, shown };
}

const mk = (name: string, steps: unknown[], extra: Record<string, unknown> = {}): FlowDefinition =>
  normalizeFlow({ name, trigger: { type: "auto" }, active: true, steps, ...extra });

const trigger = (captureId = "c1") => ({ captureId, image: IMAGE, timestamp: "20260102-030405" });

beforeEach(() => setLanguage("es"));
afterEach(() => vi.useRealTimers());

describe("FlowEngine", () => {
  it("runs queued runs one at a time in queue order", async () => {
    const order: string[] = [];
    let live = 0;
    const { p } = ports({
      copy_text: async (a) => {
        live++;
        expect(live).toBe(1);
        await new Promise((r) => setTimeout(r, 5));
        order.push(String(a.text));
        live--;
      },
    });
    const e = new FlowEngine(p);
    const A = mk("A", [{ type: "clipboard", config: { content: "A {{trigger.capture_id}}" } }]);
    const B = mk("B", [{ type: "clipboard", config: { content: "B {{trigger.capture_id}}" } }]);
    e.enqueue(A, trigger("1"));
    e.enqueue(B, trigger("1"));
    e.enqueue(A, trigger("2"));
    e.enqueue(B, trigger("2"));
    expect(e.busy()).toBe(true);
    await e.whenIdle();
    expect(order).toEqual(["A 1", "B 1", "A 2", "B 2"]);
    expect(e.runs().every((r) => r.status === "done")).toBe(true);
  });

  it("passes outputs on, records every change and shortens an image output", async () => {
    const { p, calls } = ports({
      native_ocr: () => 'él dijo "sí"\nfin',
      flow_http_request: () => ({ status: 200, body: "ok", truncated: true, limitKb: 1024 }),
    });
    const e = new FlowEngine(p);
    const seen: FlowRun[] = [];
    e.setListener((r) => seen.push(r));
    const f = mk("F", [
      { id: "ocr", type: "ocr" },
      { type: "webhook", config: { url: " http://127.0.0.1:9/x ", headers: { "X-Id": "{{trigger.capture_id}}" }, body: '{"t":"{{ocr.output}}"}', timeout_secs: 5 } },
      { type: "clipboard", config: { content: " {{trigger.image_base64}} " } },
    ]);
    const run = e.enqueue(f, trigger());
    await e.whenIdle();
    const http = calls.find((c) => c.cmd === "flow_http_request")!;
    expect(http.args).toEqual({ url: " http://127.0.0.1:9/x ", headers: { "X-Id": "c1" }, body: '{"t":"él dijo \\"sí\\"\\nfin"}', timeoutSecs: 5 });
    expect(calls.find((c) => c.cmd === "copy_image")!.args).toEqual({ dataUrl: IMAGE });
    const done = e.getRun(run.runId)!;
    expect(done).toMatchObject({ status: "done", currentStep: 3, totalSteps: 3, error: "", lastOutput: "data:image/png;base64,… (4 KB)" });
    expect(seen.map((r) => r.status)).toEqual(["queued", "running", "running", "running", "running", "running", "running", "running", "done"]);
    expect(seen[5].lastOutput).toBe("ok\n\n[…respuesta truncada a 1024 KB…]");
  });

  it("stops without error when OCR finds no text, unless told to continue", async () => {
    const { p, calls } = ports({ native_ocr: () => "  " });
    const e = new FlowEngine(p);
    const stop = e.enqueue(mk("S", [{ type: "ocr" }, { type: "clipboard", config: { content: "x" } }]), trigger());
    const go = e.enqueue(mk("G", [{ type: "ocr", config: { on_empty: "continue" } }, { type: "clipboard", config: { content: "x" } }]), trigger());
    await e.whenIdle();
    expect(e.getRun(stop.runId)).toMatchObject({ status: "done", note: translate("flowEngine.ocrNoTextStopped"), currentStep: 1 });
    expect(e.getRun(go.runId)).toMatchObject({ status: "done" });
    expect(e.getRun(go.runId)!.note).toBeUndefined();
    expect(calls.filter((c) => c.cmd === "copy_text")).toHaveLength(1);
  });

  it("fails a step with the translated text and masks the flow's secrets in it", async () => {
    const { p } = ports({
      flow_http_request: (a) => {
        throw new Error(`flowErr:unreachable:Could not resolve host for ${a.url}`);
      },
    });
    const e = new FlowEngine(p);
    const url = "https://api.example.com/hook?api_key=s3cr3tvalue";
    const run = e.enqueue(mk("F", [{ type: "ocr", config: { on_empty: "continue" } }, { type: "webhook", config: { url } }, { type: "ocr" }]), trigger());
    await e.whenIdle();
    const r = e.getRun(run.runId)!;
    expect(r.status).toBe("error");
    expect(r.error).toBe(
      "Paso 2 de 3 (Enviar a webhook): No se pudo contactar al webhook: Could not resolve host for https://api.example.com/hook?api_key=[INGRESA_TU_TOKEN_ACA]",
    );
    expect(r.error).not.toContain("s3cr3t");
  });

  it("hides a header's credential quoted alone in a server's answer", async () => {
    const { p } = ports({
      flow_http_request: () => {
        throw new Error("HTTP 401 — token tk_live_0123456789abcdef rechazado");
      },
    });
    const e = new FlowEngine(p);
    const headers = { Authorization: "Bearer tk_live_0123456789abcdef" };
    const run = e.enqueue(mk("F", [{ type: "webhook", config: { url: "http://127.0.0.1:9/", headers } }]), trigger());
    await e.whenIdle();
    expect(e.getRun(run.runId)!.error).toBe("Paso 1 de 1 (Enviar a webhook): HTTP 401 — token [INGRESA_TU_TOKEN_ACA] rechazado");
  });

  it.each([
    ["open_url with another scheme", { type: "open_url", config: { url: "file:///etc/passwd" } }, 'Paso 1 de 1 (Abrir URL): La URL a abrir no es http(s): "file:///etc/passwd"'],
    ["a bad folder", { type: "save_to_disk", config: { folder: "rel", filename: "a.txt", content: "x" } }, 'Paso 1 de 1 (Guardar en disco): La carpeta tiene que ser una ruta absoluta en este equipo (no de red): "rel"'],
  ])("fails on %s", async (_n, step, error) => {
    const e = new FlowEngine(ports().p);
    const run = e.enqueue(mk("F", [step]), trigger());
    await e.whenIdle();
    expect(e.getRun(run.runId)).toMatchObject({ status: "error", error });
  });

  it("times a step out after its limit", async () => {
    vi.useFakeTimers();
    const e = new FlowEngine(ports({ copy_text: () => new Promise(() => {}) }).p);
    const run = e.enqueue(mk("T", [{ type: "clipboard", config: { content: "x", timeout_secs: 2 } }]), trigger());
    await vi.advanceTimersByTimeAsync(2100);
    expect(e.getRun(run.runId)).toMatchObject({ status: "error", error: "Paso 1 de 1 (Copiar al portapapeles): Tiempo de espera agotado (2 s)." });
    expect(e.busy()).toBe(false);
  });

  it("cancels queued and running runs of a capture, leaving other captures' runs", async () => {
    let release: () => void = () => {};
    const { p, calls } = ports({ copy_text: () => new Promise<void>((r) => (release = r)) });
    const e = new FlowEngine(p);
    const f = mk("C", [{ type: "clipboard", config: { content: "x" } }, { type: "clipboard", config: { content: "y" } }]);
    const running = e.enqueue(f, trigger("gone"));
    const queued = e.enqueue(f, trigger("gone"));
    const other = e.enqueue(f, trigger("kept"));
    await vi.waitFor(() => expect(calls).toHaveLength(1));
    e.cancelCapture("gone");
    expect(e.getRun(queued.runId)!.status).toBe("canceled");
    await vi.waitFor(() => expect(e.getRun(running.runId)!.status).toBe("canceled"));
    release();
    await vi.waitFor(() => expect(calls.length).toBe(2));
    release();
    await vi.waitFor(() => expect(calls.length).toBe(3));
    release();
    await e.whenIdle();
    expect(e.getRun(other.runId)!.status).toBe("done");
    expect(e.getRun(running.runId)!.error).toBe("");
  });

  it("keeps the last 200 records", async () => {
    const e = new FlowEngine(ports().p);
    const f = mk("M", [{ type: "show_message", config: { message: "hi" } }]);
    const first = e.enqueue(f, trigger());
    for (let i = 0; i < RUN_RECORDS_KEPT; i++) e.enqueue(f, trigger());
    await e.whenIdle();
    expect(e.getRun(first.runId)).toBeUndefined();
    expect(e.runs()).toHaveLength(RUN_RECORDS_KEPT);
  });

  it("a queued run keeps the flow as it was when queued", async () => {
    const { p, calls } = ports();
    const e = new FlowEngine(p);
    const f = mk("Q", [{ type: "clipboard", config: { content: "before" } }]);
    e.enqueue(f, trigger());
    (f.steps[0].config as Record<string, unknown>).content = "after";
    await e.whenIdle();
    expect(calls[0].args.text).toBe("before");
  });
});

describe("file steps", () => {
  it("builds paths, separators and takes a free name for a time-stamped file", async () => {
    const { p, calls } = ports({ unique_path: (a) => String(a.path).replace(".txt", " (2).txt") });
    const e = new FlowEngine(p);
    const f = mk("F", [
      { type: "save_to_disk", config: { filename: "ocr_{{trigger.timestamp}}.txt", content: "t" } },
      { type: "save_to_disk", config: { folder: "/tmp/x", filename: "a/b:c?.png", content: "{{trigger.image_base64}}" } },
      { type: "append_to_file", config: { folder: " /tmp/x ", filename: "log.md", content: "{{step_1.output}}", separator: "---" } },
      { type: "append_to_file", config: { folder: "/tmp/x", filename: "log2.md", content: "c" } },
    ]);
    e.enqueue(f, trigger());
    await e.whenIdle();
    expect(calls.map((c) => [c.cmd, c.args])).toEqual([
      ["unique_path", { path: "/pics/app/ocr_20260102-030405.txt", reserve: true }],
      ["save_text", { path: "/pics/app/ocr_20260102-030405 (2).txt", content: "t" }],
      ["save_flow_image", { path: "/tmp/x/a-b-c-.png", dataUrl: IMAGE }],
      ["append_text", { path: "/tmp/x/log.md", content: "/pics/app/ocr_20260102-030405 (2).txt", separator: "\n---\n" }],
      ["append_text", { path: "/tmp/x/log2.md", content: "c", separator: "\n" }],
    ]);
  });

  it("releases the reserved name when the write fails, and only then", async () => {
    const cases = [
      { filename: "ocr_{{trigger.timestamp}}.txt", released: ["/pics/app/ocr_20260102-030405 (2).txt"] },
      { filename: "fijo.txt", released: [] },
    ];
    for (const c of cases) {
      const { p, calls } = ports({
        unique_path: (a) => String(a.path).replace(".txt", " (2).txt"),
        save_text: () => {
          throw new Error("Read-only file system (os error 30)");
        },
      });
      const e = new FlowEngine(p);
      e.enqueue(mk("F", [{ type: "save_to_disk", config: { filename: c.filename, content: "t" } }]), trigger());
      await e.whenIdle();
      expect(e.runs()[0].status).toBe("error");
      expect(calls.filter((x) => x.cmd === "release_indexed_path").map((x) => x.args.path)).toEqual(c.released);
    }
  });
});

describe("runStepsOnce", () => {
  it("answers the outputs up to a failure", async () => {
    const e = new FlowEngine(ports({ native_ocr: () => "texto" }).p);
    const f = mk("R", [{ id: "o", type: "ocr" }, { type: "open_url", config: { url: "{{o.output}}" } }]);
    expect(await e.runStepsOnce(f.steps, trigger())).toEqual({
      outputs: [{ id: "o", output: "texto" }],
      error: 'Paso 2 de 2 (Abrir URL): La URL a abrir no es http(s): "texto"',
    });
    expect(e.busy()).toBe(false);
  });
});
