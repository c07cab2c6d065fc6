import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { resetFlowsStoreForTesting } from "../flows/store";
import { resetFlowEngineForTesting, setFlowsAvailableForAgents } from "../flows/service";
import { newAgentToken } from "../preferences/agentServices";
import { resetAgentBridgeForTesting, runAgentAction, syncAgentServer } from "./bridge";
import { agentImageHeight, captureHost, setCaptureProvider, toAgentImage, type CaptureProvider, type ImageEnv } from "./captureHost";
import { resolveByIdOrName } from "./resolve";
import { agentToolDescriptors, agentToolNamed } from "./tools";

type Call = { cmd: string; args: Record<string, unknown> };

function recorder(failOn: Record<string, string> = {}) {
  const calls: Call[] = [];
  const call = async <T,>(cmd: string, args: Record<string, unknown> = {}): Promise<T> => {
    calls.push({ cmd, args });
    if (failOn[cmd]) throw new Error(failOn[cmd]);
    return null as T;
  };
  return { calls, call };
}

// The flows file in memory, with sealing as plain copies.
function memoryFlows(initial: unknown[] = []) {
  let store: Record<string, unknown> = { flows: initial };
  resetFlowsStoreForTesting(async <T,>(op: string, args: Record<string, unknown> = {}): Promise<T> => {
    switch (op) {
      case "store.get":
        return { exists: (args.key as string) in store, value: store[args.key as string] } as T;
      case "store.set":
        store = { ...store, [args.key as string]: args.value };
        return null as T;
      case "flows.seal":
      case "flows.unseal":
        return args.values as T;
      default:
        return null as T;
    }
  });
  return () => store.flows as { flow_id: string; active: boolean }[];
}

function flow(id: string, name: string, extra: Record<string, unknown> = {}) {
  return {
    version: "1.0",
    flow_id: id,
    name,
    active: true,
    trigger: { type: "manual" },
    steps: [{ id: "texto", type: "ocr", config: {} }],
    ...extra,
  };
}

async function callTool(tool: string, args: unknown) {
  const rec = recorder();
  await runAgentAction({ id: 9, tool, args }, rec.call);
  const reply = rec.calls.find((c) => c.cmd === "mcp_action_result")!.args;
  return reply as { id: number; ok: boolean; payload: string };
}

const fakeCaptures = (ids: string[]): CaptureProvider => ({
  list: () => ids.map((id) => ({ id, createdAt: 1, annotated: false })),
  latestId: () => ids[0],
  triggerFor: async (id) => ({ captureId: id, image: `data:image/png;base64,${id}`, timestamp: "20260101-000000" }),
  take: async () => ({ captureId: "nuevo", width: 10, height: 10 }),
});

beforeEach(() => {
  resetAgentBridgeForTesting();
  resetFlowEngineForTesting();
  setFlowsAvailableForAgents(false);
  setCaptureProvider(null);
});
afterEach(() => setCaptureProvider(null));

describe("switching the agent server", () => {
  it("sends the tool list before enabling, nothing for an unchanged pair, and only the switch when disabling", async () => {
    const rec = recorder();
    await syncAgentServer(true, "a".repeat(32), rec.call);
    await syncAgentServer(true, "a".repeat(32), rec.call);
    expect(rec.calls.map((c) => c.cmd)).toEqual(["mcp_set_tools", "mcp_set_enabled"]);
    expect(rec.calls[1].args).toEqual({ enabled: true, token: "a".repeat(32), port: 41436 });
    expect((rec.calls[0].args.tools as { name: string }[]).map((t) => t.name)).toEqual([
      "flow_list", "flow_get", "flow_steps_catalog", "flow_save", "flow_delete", "flow_run", "flow_run_status",
      "capture", "capture_get", "ocr", "lienzo",
    ]);
    await syncAgentServer(false, "a".repeat(32), rec.call);
    expect(rec.calls.slice(2)).toEqual([{ cmd: "mcp_set_enabled", args: { enabled: false, token: "a".repeat(32), port: 41436 } }]);
  });

  it("passes a failure on and tries again on the next call", async () => {
    const bad = recorder({ mcp_set_enabled: "Token demasiado corto." });
    await expect(syncAgentServer(true, "corto", bad.call)).rejects.toThrow("Token demasiado corto.");
    await expect(syncAgentServer(true, "corto", bad.call)).rejects.toThrow("Token demasiado corto.");
    expect(bad.calls.filter((c) => c.cmd === "mcp_set_enabled")).toHaveLength(2);
  });

  it("makes tokens of 32 hexadecimal characters from the secure source only", () => {
    const t = newAgentToken();
    expect(t).toMatch(/^[0-9a-f]{32}$/);
    expect(newAgentToken()).not.toBe(t);
    const fixed = newAgentToken({ getRandomValues: <T extends ArrayBufferView | null>(a: T) => (new Uint8Array((a as unknown as Uint8Array).buffer).fill(0xab), a) });
    expect(fixed).toBe("ab".repeat(16));
  });

  it("describes every tool with an object schema", () => {
    for (const d of agentToolDescriptors()) {
      expect(Object.keys(d)).toEqual(["name", "description", "inputSchema"]);
      expect(d.inputSchema.type).toBe("object");
    }
  });
});

describe("answering relayed calls", () => {
  it.each([
    ["an unknown tool", "borrar_todo", {}, false, "unknown tool: borrar_todo"],
    ["an empty name", "", {}, false, "unknown tool: "],
    ["arguments that are not an object", "capture_get", [1, 2], false, "the tool's arguments must be a JSON object."],
    ["a capture tool before the window is ready", "capture_get", null, false, "The app window isn't ready (is Corvalinth Screen Capture running?)."],
  ])("%s", async (_what, tool, args, ok, payload) => {
    expect(await callTool(tool, args)).toEqual({ id: 9, ok, payload });
  });

  it("tries a failure reply when the reply cannot be sent", async () => {
    const calls: Call[] = [];
    let first = true;
    const call = async <T,>(cmd: string, args: Record<string, unknown> = {}): Promise<T> => {
      calls.push({ cmd, args });
      if (first) {
        first = false;
        throw new Error("el puente se cayó");
      }
      return null as T;
    };
    await runAgentAction({ id: 3, tool: "nada", args: {} }, call);
    expect(calls.map((c) => c.args)).toEqual([
      { id: 3, ok: false, payload: "unknown tool: nada" },
      { id: 3, ok: false, payload: "el puente se cayó" },
    ]);
  });

  it("answers a tool's result as JSON text, the picture under _image", async () => {
    setCaptureProvider(fakeCaptures(["c1"]));
    const r = await callTool("capture_get", {});
    expect(r.ok).toBe(true);
    expect(JSON.parse(r.payload)).toEqual({ captureId: "c1", _image: { mimeType: "image/png", data: "c1" } });
  });
});

describe("captures for agents", () => {
  it.each([
    [["a", "b"], undefined, "a"],
    [["a", "b"], "b", "b"],
    [["a"], "zz", "unknown captureId: zz. Use the ids from a recent capture, or omit it to use the latest."],
    [[], undefined, "no captures yet — call the `capture` tool first, or take a screenshot in the app."],
  ])("resolves %j with %s", (ids, id, expected) => {
    setCaptureProvider(fakeCaptures(ids));
    let got: string;
    try {
      got = captureHost.resolveId(id);
    } catch (e) {
      got = (e as Error).message;
    }
    expect(got).toBe(expected);
  });

  it("scales a picture wider than 1568 pixels to that width, halves rounded up", async () => {
    const drawn: number[][] = [];
    const env = (w: number, h: number): ImageEnv => ({
      load: async () => ({ width: w, height: h, source: {} as CanvasImageSource }),
      redraw: (_s, dw, dh) => (drawn.push([dw, dh]), "data:image/png;base64,SMALL"),
    });
    expect(await toAgentImage("data:image/png;base64,BIG", env(3840, 2160))).toEqual({ mimeType: "image/png", data: "SMALL" });
    expect(drawn).toEqual([[1568, 882]]);
    expect(await toAgentImage("data:image/png;base64,OK", env(1568, 900))).toEqual({ mimeType: "image/png", data: "OK" });
    expect(agentImageHeight(3136, 1)).toBe(1);
    expect(agentImageHeight(3136, 3)).toBe(2); // 1.5 goes up
    const broken: ImageEnv = { load: async () => Promise.reject(new Error("x")), redraw: () => null };
    expect(await toAgentImage("data:image/png;base64,AS\nIS", broken)).toEqual({ mimeType: "image/png", data: "AS\nIS" });
    expect(await toAgentImage("not a data url", broken)).toBeNull();
  });

  it("capture answers the picture only for include_image exactly true", async () => {
    setCaptureProvider(fakeCaptures(["nuevo"]));
    const plain = JSON.parse((await callTool("capture", { include_image: "true" })).payload);
    expect(plain).toEqual({ captureId: "nuevo", width: 10, height: 10 });
  });
});

describe("finding a flow", () => {
  const items = [
    { id: "f-aaa", name: "Texto a archivo" },
    { id: "f-bbb", name: "Webhook" },
    { id: "f-ccc", name: "Webhook" },
  ];
  it.each([
    ["f-bbb", false, "f-bbb"],
    ["Texto a archivo", true, "f-aaa"],
    ["archivo", false, "f-aaa"],
    ["aaa", false, "f-aaa"],
    ["  ", false, "missing flow reference (id or name)."],
    ["Webhook", true, 'ambiguous flow "Webhook" — 2 share that exact name. Use the exact id. Available: Texto a archivo (f-aaa), Webhook (f-bbb), Webhook (f-ccc).'],
    ["archivo", true, 'no flow has the exact id or name "archivo" (destructive actions don\'t accept partial matches). Available: Texto a archivo (f-aaa), Webhook (f-bbb), Webhook (f-ccc).'],
    ["nada", false, 'no flow matches "nada". Available: Texto a archivo (f-aaa), Webhook (f-bbb), Webhook (f-ccc).'],
    ["hook", false, 'ambiguous flow "hook" — matches: Webhook (f-bbb), Webhook (f-ccc). Use the exact id.'],
  ])("%j (exact %s)", (ref, exact, expected) => {
    let got: string;
    try {
      got = resolveByIdOrName(items, ref, "flow", exact).id;
    } catch (e) {
      got = (e as Error).message;
    }
    expect(got).toBe(expected);
  });
  it("lists none when there are no flows", () => {
    expect(() => resolveByIdOrName([], "x", "flow", false)).toThrow('no flow matches "x". Available: none.');
  });
});

describe("flow tools", () => {
  it("refuse while flows are off; capture tools do not", async () => {
    memoryFlows();
    for (const tool of ["flow_list", "flow_get", "flow_steps_catalog", "flow_save", "flow_delete", "flow_run", "flow_run_status"]) {
      const r = await callTool(tool, {});
      expect(r.ok).toBe(false);
      expect(r.payload).toMatch(/^Flows are turned off in the app \(Preferences → Extras\)\./);
    }
  });

  it("save: notes and the inactive rule, the placeholder note winning", async () => {
    const stored = memoryFlows();
    setFlowsAvailableForAgents(true);
    const hook = { id: "envio", type: "webhook", config: { url: "https://example.invalid/h", include_image: false } };
    const out = JSON.parse((await callTool("flow_save", { flow: flow("f-1", "Envío", { steps: [hook] }) })).payload);
    expect(out).toEqual({
      flow_id: "f-1",
      name: "Envío",
      action: "created",
      note: "saved inactive: flows that send data out or write to disk must be turned on by the user in Flows (ask them to do it)",
    });
    const withToken = { ...hook, config: { ...hook.config, headers: { Authorization: "Bearer [INGRESA_TU_TOKEN_ACA]" } } };
    const again = JSON.parse((await callTool("flow_save", { flow: JSON.stringify(flow("f-1", "Envío", { steps: [withToken] })) })).payload);
    expect(again.action).toBe("updated");
    expect(again.note).toBe("saved inactive: fill the [INGRESA_TU_TOKEN_ACA] placeholders, then save again with active:true");
    expect(stored().map((f) => [f.flow_id, f.active])).toEqual([["f-1", false]]);
    expect(await callTool("flow_save", { flow: "{roto" })).toMatchObject({ ok: false, payload: "`flow` must be a JSON object or a valid JSON string." });
    expect(await callTool("flow_save", {})).toMatchObject({ ok: false, payload: "`flow` is required (a flow object or JSON string)." });
    const bad = await callTool("flow_save", { flow: flow("f-2", "Malo", { steps: [{ id: "x", type: "teleport", config: {} }] }) });
    expect(bad.ok).toBe(false);
    expect(bad.payload).toMatch(/teleport/);
  });

  it("list, run refusals, status of an unknown run, delete by exact reference only", async () => {
    memoryFlows([flow("f-1", "Leer texto"), flow("f-2", "Apagado", { active: false })]);
    setFlowsAvailableForAgents(true);
    setCaptureProvider(fakeCaptures(["c1"]));
    expect(JSON.parse((await callTool("flow_list", {})).payload)).toEqual([
      { flow_id: "f-1", name: "Leer texto", description: "", active: true, trigger: "manual", steps: 1, step_types: ["ocr"] },
      { flow_id: "f-2", name: "Apagado", description: "", active: false, trigger: "manual", steps: 1, step_types: ["ocr"] },
    ]);
    expect(await callTool("flow_run", { flow: "Apagado" })).toMatchObject({
      ok: false,
      payload: 'flow "Apagado" is inactive — set active:true with flow_save to run it',
    });
    expect(await callTool("flow_run", { flow: "leer", captureId: "zz" })).toMatchObject({
      ok: false,
      payload: "unknown captureId: zz. Use the ids from a recent capture, or omit it to use the latest.",
    });
    expect(await callTool("flow_run_status", { runId: "" })).toMatchObject({
      ok: false,
      payload: "unknown runId: (missing) (it may have expired from the run history).",
    });
    expect(await callTool("flow_delete", { flow: "leer" })).toMatchObject({ ok: false });
    expect(JSON.parse((await callTool("flow_delete", { flow: "Leer texto" })).payload)).toEqual({ deleted: { flow_id: "f-1", name: "Leer texto" } });
    expect(await callTool("flow_get", { flow: { a: 1 } })).toMatchObject({ ok: false, payload: "`flow` must be a string." });
  });

  it("the steps catalogue in English with which fields take variables", async () => {
    memoryFlows();
    setFlowsAvailableForAgents(true);
    const one = JSON.parse((await callTool("flow_steps_catalog", { type: "webhook" })).payload);
    expect(one.type).toBe("webhook");
    const url = one.fields.find((f: { key: string }) => f.key === "url");
    expect(Object.keys(url).slice(0, 4)).toEqual(["key", "type", "required", "accepts_variables"]);
    const all = JSON.parse((await callTool("flow_steps_catalog", {})).payload);
    expect(all.variables.trigger).toEqual(["trigger.image_base64", "trigger.timestamp", "trigger.capture_id"]);
    expect(await callTool("flow_steps_catalog", { type: "teleport" })).toMatchObject({
      ok: false,
      payload: "unknown step type: teleport. Available: ocr, ollama, webhook, clipboard, show_message, open_url, save_to_disk, append_to_file.",
    });
  });
});

describe("unknown tools", () => {
  it("has no tool of another letter case", () => {
    expect(agentToolNamed("Capture")).toBeUndefined();
  });
});
