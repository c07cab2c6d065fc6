// The flow list: loaded once from "flows.json", changed through `updateFlows`, saved whole after
// every change (saves chained in order). Entries that cannot be loaded are kept raw and written
// back unchanged; a file that cannot be read at all is set aside by the core and kept.
// Secret-looking values are sealed in the file and plain only in memory.
import { shellCall } from "../ipc";
import { translate } from "../shell/i18n";
import { createStore } from "../shell/store";
import { mapMaskable } from "./masking";
import { newFlowId, normalizeFlow, repairNumberFields, type FlowDefinition } from "./model";
import { isPlainObject } from "./variables";
import { errorMessage } from "../shell/status";

export const FLOWS_FILE = "flows.json";
const SEALED_PREFIX = "cvl-sealed:v1:";

export interface QuarantinedFlow {
  name: string;
  reason: string;
}

type Call = <T = unknown>(op: string, args?: Record<string, unknown>) => Promise<T>;

let call: Call = shellCall;
const flows = createStore<FlowDefinition[]>(() => [], "flows");
let loaded = false;
let loading: Promise<FlowDefinition[]> | null = null;
let opened: Promise<void> | null = null;
let quarantineRaw: unknown[] = [];
let quarantine: QuarantinedFlow[] = [];
let setAsideName: string | null = null;
let saving: Promise<void> = Promise.resolve();

export function resetFlowsStoreForTesting(shell: Call): void {
  call = shell;
  flows.resetForTesting();
  loaded = false;
  loading = null;
  opened = null;
  quarantineRaw = [];
  quarantine = [];
  setAsideName = null;
  saving = Promise.resolve();
}

export function currentFlows(): readonly FlowDefinition[] {
  return flows.get();
}

export function flowsLoaded(): boolean {
  return loaded;
}

export function quarantinedFlows(): readonly QuarantinedFlow[] {
  return quarantine;
}

// The name under which an unreadable "flows.json" was set aside at this start, or null.
export function flowsFileSetAside(): string | null {
  return setAsideName;
}

export function subscribeFlows(listener: (list: readonly FlowDefinition[]) => void): () => void {
  return flows.subscribe(listener);
}

function open(): Promise<void> {
  if (!opened) {
    opened = (async () => {
      try {
        await call("store.load", { path: FLOWS_FILE });
      } catch (e) {
        // A file that is not a JSON object is moved aside (never overwritten) and an empty
        // store takes its place; any other failure stays a failure and is tried again later.
        const moved = await call<string | null>("flows.setAsideUnreadable").catch(() => null);
        if (!moved) throw e;
        setAsideName = moved;
        await call("store.load", { path: FLOWS_FILE });
      }
    })();
    opened.catch(() => {
      opened = null;
    });
  }
  return opened;
}

// Every sealed text inside a value, opened in one call; a text that does not open stays sealed.
async function unsealTree(value: unknown): Promise<unknown> {
  const sealed: string[] = [];
  const collect = (v: unknown) => {
    if (typeof v === "string" && v.startsWith(SEALED_PREFIX)) sealed.push(v);
    else if (Array.isArray(v)) v.forEach(collect);
    else if (isPlainObject(v)) Object.values(v).forEach(collect);
  };
  collect(value);
  if (sealed.length === 0) return value;
  const opened = await call<(string | null)[]>("flows.unseal", { values: sealed });
  const plain = new Map<string, string>();
  sealed.forEach((s, i) => {
    const p = opened[i];
    if (typeof p === "string") plain.set(s, p);
  });
  const replace = (v: unknown): unknown => {
    if (typeof v === "string") return plain.get(v) ?? v;
    if (Array.isArray(v)) return v.map(replace);
    if (isPlainObject(v)) return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, replace(x)]));
    return v;
  };
  return replace(value);
}

// The list as it goes into the file: every value that export would mask is sealed.
async function sealFlows(list: readonly FlowDefinition[]): Promise<FlowDefinition[]> {
  const plain: string[] = [];
  for (const f of list) {
    for (const s of f.steps) mapMaskable(s.config, (_k, v) => (v.startsWith(SEALED_PREFIX) ? v : (plain.push(v), v)));
  }
  if (plain.length === 0) return [...list];
  const sealed = await call<string[]>("flows.seal", { values: plain });
  if (!Array.isArray(sealed) || sealed.length !== plain.length) throw new Error("flows.seal");
  const byPlain = new Map(plain.map((p, i) => [p, sealed[i]]));
  return list.map((f) => ({
    ...f,
    steps: f.steps.map((s) => ({ ...s, config: mapMaskable(s.config, (_k, v) => byPlain.get(v) ?? v) })),
  }));
}

function futureVersion(entry: unknown): string | null {
  if (!isPlainObject(entry) || typeof entry.version !== "string") return null;
  const major = Number(entry.version.split(".")[0]);
  return Number.isFinite(major) && entry.version.split(".")[0].trim() !== "" && major > 1 ? entry.version : null;
}

async function readFlows(): Promise<FlowDefinition[]> {
  await open();
  const stored = await call<{ exists: boolean; value: unknown } | null>("store.get", { path: FLOWS_FILE, key: "flows" });
  const entries = stored?.exists && Array.isArray(stored.value) ? stored.value : [];
  const raw: unknown[] = [];
  const reasons: QuarantinedFlow[] = [];
  const list: FlowDefinition[] = [];
  for (const entry of entries) {
    try {
      const future = futureVersion(entry);
      if (future !== null) throw new Error(translate("flows.errFutureVersion", { version: future }));
      list.push(normalizeFlow(repairNumberFields(await unsealTree(entry))));
    } catch (e) {
      raw.push(entry);
      const name = isPlainObject(entry) && typeof entry.name === "string" ? entry.name : translate("flows.unnamed");
      reasons.push({ name, reason: errorMessage(e) });
    }
  }
  quarantineRaw = raw;
  quarantine = reasons;
  loaded = true;
  flows.set(list);
  return list;
}

export function loadFlows(): Promise<FlowDefinition[]> {
  if (loaded) return Promise.resolve(flows.get());
  if (!loading) {
    loading = readFlows().finally(() => {
      loading = null;
    });
  }
  return loading;
}

function saveFlows(list: readonly FlowDefinition[]): Promise<void> {
  const next = saving.catch(() => {}).then(async () => {
    await open();
    const sealed = await sealFlows(list);
    await call("store.set", { path: FLOWS_FILE, key: "flows", value: [...sealed, ...quarantineRaw] });
    await call("store.save", { path: FLOWS_FILE });
  });
  saving = next;
  return next;
}

// Applies the change, tells the subscribers, then saves; a failed save keeps the change in
// memory and fails the caller.
export async function updateFlows(
  change: (old: readonly FlowDefinition[]) => FlowDefinition[],
): Promise<FlowDefinition[]> {
  await loadFlows();
  const next = change(flows.get());
  flows.set(next);
  await saveFlows(next);
  return next;
}

export async function upsertFlow(flow: FlowDefinition): Promise<"created" | "updated"> {
  let outcome: "created" | "updated" = "created";
  await updateFlows((old) => {
    const i = old.findIndex((f) => f.flow_id === flow.flow_id);
    if (i < 0) return [...old, flow];
    outcome = "updated";
    return old.map((f, j) => (j === i ? flow : f));
  });
  return outcome;
}

export async function deleteFlow(flowId: string): Promise<boolean> {
  let removed = false;
  await updateFlows((old) => {
    const kept = old.filter((f) => f.flow_id !== flowId);
    removed = kept.length !== old.length;
    return kept;
  });
  return removed;
}

export function importFlows(text: string, existing: readonly FlowDefinition[]): FlowDefinition[] {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new Error(translate("flows.errInvalidJson"));
  }
  const items = Array.isArray(parsed) ? parsed : [parsed];
  const normalized = items.map((item) => normalizeFlow(item));
  const taken = new Set(existing.map((f) => f.flow_id));
  return normalized.map((f) => {
    const id = taken.has(f.flow_id) ? newFlowId() : f.flow_id;
    taken.add(id);
    return { ...f, flow_id: id, active: false };
  });
}

export function duplicateFlow(flow: FlowDefinition): FlowDefinition {
  return {
    ...structuredClone(flow),
    flow_id: newFlowId(),
    name: translate("flows.duplicateName", { name: flow.name }),
    active: false,
  };
}
