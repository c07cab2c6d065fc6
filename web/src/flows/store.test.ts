import { beforeEach, describe, expect, it } from "vitest";
import { setLanguage } from "../shell/i18n";
import { TOKEN_PLACEHOLDER } from "./masking";
import { normalizeFlow } from "./model";
import {
  deleteFlow,
  duplicateFlow,
  flowsFileSetAside,
  importFlows,
  loadFlows,
  quarantinedFlows,
  resetFlowsStoreForTesting,
  upsertFlow,
} from "./store";

const SEAL = "cvl-sealed:v1:";

// The shell's store and the flows facility over an in-memory file. Sealing is reversible text
// here; the native side is tested on its own.
function fakeShell(file: unknown, opts: { unreadable?: boolean; failSave?: boolean } = {}) {
  const disk = { file: opts.unreadable ? "{broken" : JSON.stringify(file), aside: null as string | null, loads: 0 };
  let store: Record<string, unknown> | null = null;
  const call = async <T,>(op: string, args: Record<string, unknown> = {}): Promise<T> => {
    switch (op) {
      case "store.load": {
        disk.loads++;
        const parsed = (() => {
          try {
            return JSON.parse(disk.file);
          } catch {
            return null;
          }
        })();
        if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) throw new Error("el archivo flows.json no es un objeto JSON válido");
        store = parsed;
        return "flows.json" as T;
      }
      case "store.get":
        return { exists: store !== null && args.key as string in store, value: store?.[args.key as string] } as T;
      case "store.set":
        store![args.key as string] = structuredClone(args.value);
        return null as T;
      case "store.save":
        if (opts.failSave) throw new Error("No space left on device (os error 28)");
        disk.file = JSON.stringify(store);
        return null as T;
      case "flows.setAsideUnreadable":
        if (disk.file.startsWith("{broken")) {
          disk.aside = disk.file;
          disk.file = "{}";
          return "flows.json.unreadable-20260101-000000" as T;
        }
        return null as T;
      case "flows.seal":
        return (args.values as string[]).map((v) => SEAL + btoa(v)) as T;
      case "flows.unseal":
        return (args.values as string[]).map((v) => (v.startsWith(SEAL + "!") ? null : atob(v.slice(SEAL.length)))) as T;
    }
    throw new Error("unexpected " + op);
  };
  return { call, disk };
}

const hook = (extra: Record<string, unknown> = {}) => ({
  version: "1.0",
  flow_id: "h",
  name: "Hook",
  active: true,
  trigger: { type: "auto" },
  steps: [
    {
      id: "send",
      type: "webhook",
      config: { url: "https://x.io/p?token=abc", headers: { Authorization: "Bearer s3cr3t", "X-Trace": "t1" }, method: "POST" },
    },
  ],
  ...extra,
});

beforeEach(() => setLanguage("es"));

describe("flows store", () => {
  it("loads valid flows, quarantines the rest and writes them back unchanged", async () => {
    const bad = { name: "Viejo", version: "2.0", trigger: { type: "auto" }, steps: [{ type: "ocr" }] };
    const nameless = { steps: 3 };
    const { call, disk } = fakeShell({ flows: [hook(), bad, nameless] });
    resetFlowsStoreForTesting(call);
    const list = await loadFlows();
    expect(list.map((f) => f.flow_id)).toEqual(["h"]);
    expect(quarantinedFlows()).toEqual([
      { name: "Viejo", reason: "Formato de flow v2.0: más nuevo que el que entiende esta versión de la app. Actualizá la app." },
      { name: "(sin nombre)", reason: "El flow no tiene nombre (`name`)." },
    ]);
    await deleteFlow("nope");
    const saved = JSON.parse(disk.file).flows;
    expect(saved.slice(1)).toEqual([bad, nameless]);
  });

  it("seals what export would mask, and opens it again at the next load", async () => {
    const { call, disk } = fakeShell({ flows: [hook()] });
    resetFlowsStoreForTesting(call);
    const [f] = await loadFlows();
    await upsertFlow({ ...f, name: "Hook 2" });
    expect(disk.file).not.toContain("s3cr3t");
    expect(disk.file).not.toContain("token=abc");
    const cfg = JSON.parse(disk.file).flows[0].steps[0].config;
    expect(cfg.headers.Authorization.startsWith(SEAL)).toBe(true);
    expect(cfg.url.startsWith(SEAL)).toBe(true);
    expect(cfg.headers["X-Trace"]).toBe("t1");
    expect(cfg.method).toBe("POST");

    resetFlowsStoreForTesting(call);
    const [again] = await loadFlows();
    expect(again.steps[0].config).toEqual(hook().steps[0].config);
    expect(again.name).toBe("Hook 2");
  });

  it("a sealed value that does not open stays sealed and is written back as it was", async () => {
    const lost = `${SEAL}!lost`;
    const { call, disk } = fakeShell({ flows: [hook({ steps: [{ id: "s", type: "webhook", config: { url: "http://x", headers: { Authorization: lost } } }] })] });
    resetFlowsStoreForTesting(call);
    const [f] = await loadFlows();
    expect((f.steps[0].config.headers as Record<string, string>).Authorization).toBe(lost);
    await upsertFlow(f);
    expect(JSON.parse(disk.file).flows[0].steps[0].config.headers.Authorization).toBe(lost);
  });

  it("sets an unreadable file aside and starts empty", async () => {
    const { call, disk } = fakeShell(null, { unreadable: true });
    resetFlowsStoreForTesting(call);
    expect(await loadFlows()).toEqual([]);
    expect(flowsFileSetAside()).toBe("flows.json.unreadable-20260101-000000");
    expect(disk.aside).toBe("{broken");
  });

  it("a failed save keeps the change in memory and fails the caller", async () => {
    const { call } = fakeShell({ flows: [hook()] }, { failSave: true });
    resetFlowsStoreForTesting(call);
    await loadFlows();
    await expect(deleteFlow("h")).rejects.toThrow("No space left on device (os error 28)");
    expect(await loadFlows()).toEqual([]);
  });

  it("loads once, sharing the load between callers", async () => {
    const { call, disk } = fakeShell({ flows: [] });
    resetFlowsStoreForTesting(call);
    await Promise.all([loadFlows(), loadFlows()]);
    await loadFlows();
    expect(disk.loads).toBe(1);
  });
});

describe("import and duplicate", () => {
  it("imports inactive flows with fresh ids where they clash", () => {
    const existing = [normalizeFlow(hook())];
    const out = importFlows(JSON.stringify([hook(), hook({ name: "Otro" })]), existing);
    expect(out.map((f) => f.active)).toEqual([false, false]);
    const ids = out.map((f) => f.flow_id);
    expect(ids[0]).not.toBe("h");
    expect(new Set(ids).size).toBe(2);
    expect(importFlows(JSON.stringify({ ...hook(), flow_id: "new" }), existing)[0].flow_id).toBe("new");
  });

  it.each([
    ["not JSON", "{", "El texto pegado no es JSON válido."],
    ["one invalid flow imports nothing", JSON.stringify([hook(), { name: "x" }]), '«x»: trigger.type debe ser "auto" o "manual".'],
  ])("%s", (_n, text, message) => expect(() => importFlows(text, [])).toThrow(message));

  it("accepts a future version on import", () => {
    expect(importFlows(JSON.stringify(hook({ version: "2.0" })), [])[0].version).toBe("2.0");
  });

  it("duplicates under a new id, inactive, with the copy name", () => {
    const d = duplicateFlow(normalizeFlow(hook()));
    expect(d).toMatchObject({ name: "Hook (copia)", active: false });
    expect(d.flow_id).not.toBe("h");
  });

  it("the placeholder is never sealed", async () => {
    const { call, disk } = fakeShell({ flows: [hook({ steps: [{ id: "s", type: "webhook", config: { url: "http://x", headers: { Authorization: TOKEN_PLACEHOLDER } } }] })] });
    resetFlowsStoreForTesting(call);
    const [f] = await loadFlows();
    await upsertFlow(f);
    expect(JSON.parse(disk.file).flows[0].steps[0].config.headers.Authorization).toBe(TOKEN_PLACEHOLDER);
  });
});
