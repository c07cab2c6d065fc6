// The flow document and its validator: every way into the system (editor, import, agents,
// loading) passes `normalizeFlow`, which answers the normalised flow or throws the first problem.
import { translate } from "../shell/i18n";
import {
  SUPPORTED_ORDER,
  catalogText,
  fieldVisible,
  isStepType,
  stepLabel,
  stepTypeEntry,
  type StepType,
} from "./catalog";
import { TRIGGER_VARS, isPlainObject, textsIn, variablesIn, variablePattern } from "./variables";

export interface FlowStep {
  id: string;
  name?: string;
  type: StepType;
  config: Record<string, unknown>;
}

export interface FlowDefinition {
  version: string;
  flow_id: string;
  name: string;
  description?: string;
  active: boolean;
  trigger: { type: "auto" | "manual" };
  steps: FlowStep[];
}

export const FLOW_VERSION = "1.0";

// A problem inside one step: its 0-based index and, for a field, the config key.
export class FlowValidationError extends Error {
  constructor(
    message: string,
    readonly stepIndex: number,
    readonly field?: string,
  ) {
    super(message);
    this.name = "FlowValidationError";
  }
}

export function newFlowId(): string {
  const c = (globalThis as { crypto?: Crypto }).crypto;
  if (c && typeof c.randomUUID === "function") return c.randomUUID();
  let tail = "";
  for (let i = 0; i < 8; i++) tail += Math.floor(Math.random() * 36).toString(36);
  return `f${Date.now().toString(36)}-${tail}`;
}

function where(step: FlowStep, n: number): string {
  const label = stepLabel(step.type);
  return step.name
    ? translate("flows.stepRefNamed", { n, step: step.name, label })
    : translate("flows.stepRef", { n, label });
}

function rangeText(min?: number, max?: number): string {
  return `${min ?? "−∞"}–${max ?? "∞"}`;
}

function blankText(v: unknown): boolean {
  return typeof v !== "string" || v.trim() === "";
}

function normalizeStep(raw: unknown, index: number, flowName: string, seen: Set<string>): FlowStep {
  const s = isPlainObject(raw) ? raw : {};
  if (!isStepType(s.type)) {
    throw new FlowValidationError(
      translate("flows.errUnknownType", {
        name: flowName,
        n: index + 1,
        type: String(s.type),
        supported: SUPPORTED_ORDER.join(", "),
      }),
      index,
    );
  }
  const id = typeof s.id === "string" && s.id.trim() !== "" ? s.id.trim() : `step_${index + 1}`;
  if (seen.has(id)) throw new FlowValidationError(translate("flows.errDuplicateId", { name: flowName, id }), index);
  seen.add(id);
  const step: FlowStep = { id, type: s.type, config: isPlainObject(s.config) ? { ...s.config } : {} };
  if (typeof s.name === "string" && s.name.trim() !== "") {
    return { id, name: s.name.trim(), type: s.type, config: step.config };
  }
  return step;
}

export function normalizeFlow(input: unknown): FlowDefinition {
  if (!isPlainObject(input)) throw new Error(translate("flows.errNotObject"));
  if (typeof input.name !== "string" || input.name.trim() === "") throw new Error(translate("flows.errNoName"));
  const name = input.name.trim();
  const triggerType = isPlainObject(input.trigger) ? input.trigger.type : undefined;
  if (triggerType !== "auto" && triggerType !== "manual") throw new Error(translate("flows.errBadTrigger", { name }));
  if (!Array.isArray(input.steps) || input.steps.length === 0) throw new Error(translate("flows.errNoSteps", { name }));

  const seen = new Set<string>();
  const steps = input.steps.map((raw, i) => normalizeStep(raw ?? {}, i, name, seen));

  steps.forEach((step, i) => {
    for (const f of stepTypeEntry(step.type).fields) {
      if (!f.required || !fieldVisible(f, step.config)) continue;
      if (blankText(step.config[f.key])) {
        throw new FlowValidationError(
          translate("flows.errMissingField", { name, where: where(step, i + 1), field: catalogText(f.label), key: f.key }),
          i,
          f.key,
        );
      }
    }
  });

  steps.forEach((step, i) => {
    for (const f of stepTypeEntry(step.type).fields) {
      if (f.type !== "number" || !fieldVisible(f, step.config)) continue;
      const v = step.config[f.key];
      if (v === undefined || v === null || v === "") continue;
      const ok =
        typeof v === "number" &&
        Number.isFinite(v) &&
        (!f.integer || Number.isInteger(v)) &&
        (f.min === undefined || v >= f.min) &&
        (f.max === undefined || v <= f.max);
      if (!ok) {
        throw new FlowValidationError(
          translate(f.integer ? "flows.errBadInteger" : "flows.errBadNumber", {
            name,
            where: where(step, i + 1),
            field: catalogText(f.label),
            key: f.key,
            value: JSON.stringify(v) ?? String(v),
            range: rangeText(f.min, f.max),
          }),
          i,
          f.key,
        );
      }
    }
  });

  const available: string[] = [...TRIGGER_VARS];
  steps.forEach((step, i) => {
    for (const text of textsIn(step.config)) {
      for (const v of variablesIn(text)) {
        if (available.includes(v)) continue;
        throw new FlowValidationError(
          translate("flows.errUnknownVar", { name, where: where(step, i + 1), var: v, available: available.join(", ") }),
          i,
        );
      }
    }
    available.push(`${step.id}.output`);
  });

  const flow: FlowDefinition = {
    version: typeof input.version === "string" ? input.version : FLOW_VERSION,
    flow_id: typeof input.flow_id === "string" && input.flow_id.trim() !== "" ? input.flow_id : newFlowId(),
    name,
    active: input.active === true,
    trigger: { type: triggerType },
    steps,
  };
  if (typeof input.description === "string") {
    return { version: flow.version, flow_id: flow.flow_id, name, description: input.description, active: flow.active, trigger: flow.trigger, steps };
  }
  return flow;
}

// Stored number fields out of range are brought back into it (a stored 5000 s loads as 3600)
// rather than losing the whole flow; saving such a value is still refused.
export function repairNumberFields(raw: unknown): unknown {
  if (!isPlainObject(raw) || !Array.isArray(raw.steps)) return raw;
  const steps = raw.steps.map((s) => {
    if (!isPlainObject(s) || !isStepType(s.type) || !isPlainObject(s.config)) return s;
    const config = { ...s.config };
    for (const f of stepTypeEntry(s.type).fields) {
      if (f.type !== "number" || !(f.key in config)) continue;
      const v = config[f.key];
      if (typeof v !== "number" || !Number.isFinite(v)) {
        delete config[f.key];
        continue;
      }
      let n = f.integer ? Math.floor(v + 0.5) : v;
      if (f.min !== undefined && n < f.min) n = f.min;
      if (f.max !== undefined && n > f.max) n = f.max;
      config[f.key] = n;
    }
    return { ...s, config };
  });
  return { ...raw, steps };
}

export function stepIdFromName(name: string): string {
  let id = name
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "_")
    .replace(/^_+|_+$/g, "");
  if (id !== "" && (/^[0-9]/.test(id) || id === "trigger")) id = `s_${id}`;
  return id;
}

export function uniqueStepId(id: string, steps: readonly { id: string }[], index: number): string {
  const taken = (c: string) => steps.some((s, i) => i !== index && s.id === c);
  if (!taken(id)) return id;
  for (let n = 2; ; n++) if (!taken(`${id}_${n}`)) return `${id}_${n}`;
}

function renameIn(value: unknown, from: RegExp, to: string): unknown {
  if (typeof value === "string") return value.replace(from, to);
  if (isPlainObject(value)) {
    const out: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(value)) out[k] = renameIn(v, from, to);
    return out;
  }
  return value;
}

export function renameStepRefs(steps: readonly FlowStep[], oldId: string, newId: string): FlowStep[] {
  if (oldId === newId) return [...steps];
  const escaped = oldId.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  const from = new RegExp(`\\{\\{\\s*${escaped}\\.output\\s*\\}\\}`, "g");
  return steps.map((s) => ({ ...s, config: renameIn(s.config, from, `{{${newId}.output}}`) as Record<string, unknown> }));
}

export { variablePattern };
