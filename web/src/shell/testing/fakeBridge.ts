// An in-memory stand-in for the native bridge, for unit tests: the settings-store facility with
// failures on demand, launch at login, paths, and a table of command answers.
import { setBridgeForTesting } from "../../ipc";

type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeBridge {
  store: Map<string, unknown>;
  saved: Map<string, unknown>;
  failSave: string | null;
  failLoad: string | null;
  autostart: boolean;
  calls: { kind: "cmd" | "op"; name: string; args: Record<string, unknown> }[];
  commands: Map<string, Handler>;
  ops: Map<string, Handler>;
  names(kind: "cmd" | "op"): string[];
}

function snapshot(m: Map<string, unknown>): Map<string, unknown> {
  return new Map(JSON.parse(JSON.stringify([...m])) as [string, unknown][]);
}

export function installFakeBridge(initial: Record<string, unknown> = {}): FakeBridge {
  const fake: FakeBridge = {
    store: new Map(Object.entries(initial)),
    saved: new Map(Object.entries(initial)),
    failSave: null,
    failLoad: null,
    autostart: false,
    calls: [],
    commands: new Map(),
    ops: new Map(),
    names(kind) {
      return this.calls.filter((c) => c.kind === kind).map((c) => c.name);
    },
  };
  const storeOps: Record<string, Handler> = {
    "store.load": () => {
      if (fake.failLoad) throw new Error(fake.failLoad);
      return "settings.json";
    },
    "store.get": (a) => {
      const key = String(a.key);
      return fake.store.has(key) ? { exists: true, value: fake.store.get(key) } : { exists: false, value: null };
    },
    "store.set": (a) => {
      fake.store.set(String(a.key), a.value ?? null);
      return null;
    },
    "store.delete": (a) => fake.store.delete(String(a.key)),
    "store.save": () => {
      if (fake.failSave) throw new Error(fake.failSave);
      fake.saved = snapshot(fake.store);
      return null;
    },
    "autostart.enable": () => {
      fake.autostart = true;
      return null;
    },
    "autostart.disable": () => {
      fake.autostart = false;
      return null;
    },
    "autostart.isEnabled": () => fake.autostart,
    "path.resolveDirectory": (a) => (a.directory === "picture" ? "/home/u/Pictures" : "/home/u"),
  };
  for (const [k, v] of Object.entries(storeOps)) fake.ops.set(k, v);

  const port = (kind: "cmd" | "op") => ({
    async postMessage(message: unknown): Promise<unknown> {
      const m = message as { cmd?: string; op?: string; args?: Record<string, unknown> };
      const name = (kind === "cmd" ? m.cmd : m.op) ?? "";
      const args = m.args ?? {};
      fake.calls.push({ kind, name, args });
      const h = (kind === "cmd" ? fake.commands : fake.ops).get(name);
      if (!h) throw new Error(kind === "cmd" ? `Command ${name} not found` : `operación no disponible: ${name}`);
      return h(args);
    },
  });
  setBridgeForTesting({ commands: port("cmd"), shell: port("op") });
  return fake;
}
