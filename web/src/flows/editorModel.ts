// What the flow editor decides, apart from how it looks: the validation problem and where it is
// shown, adding and renaming steps, the variables a field offers, which steps of a trial run
// need the user's confirmation, and the flow that Save hands on.
import { translate } from "../shell/i18n";
import { catalogText, defaultStepConfig, stepLabel, stepTypeEntry, type StepType } from "./catalog";
import { flowHasPendingTokens, isLocalHost } from "./masking";
import {
  FlowValidationError,
  normalizeFlow,
  renameStepRefs,
  stepIdFromName,
  uniqueStepId,
  type FlowDefinition,
  type FlowStep,
} from "./model";
import { errorMessage } from "../shell/status";

export interface EditorProblem {
  message: string;
  // Present for a problem inside a step (0-based), with the config key for a field problem.
  stepIndex?: number;
  field?: string;
}

export function flowProblem(flow: FlowDefinition): EditorProblem | null {
  try {
    normalizeFlow(flow);
    return null;
  } catch (e) {
    if (e instanceof FlowValidationError) return { message: e.message, stepIndex: e.stepIndex, field: e.field };
    return { message: errorMessage(e) };
  }
}

// The footer's line while problems are shown.
export function footerProblem(p: EditorProblem): string {
  if (p.stepIndex === undefined) return `⚠ ${p.message}`;
  return `⚠ ${translate("flowEditor.fixStep", { n: p.stepIndex + 1 })}`;
}

export function addStep(flow: FlowDefinition, type: StepType): FlowDefinition {
  const id = uniqueStepId(type, flow.steps, -1);
  return { ...flow, steps: [...flow.steps, { id, type, config: defaultStepConfig(type) }] };
}

export function setStepName(flow: FlowDefinition, index: number, name: string): FlowDefinition {
  const steps = flow.steps.map((s, i) => {
    if (i !== index) return s;
    const next: FlowStep = { ...s, name };
    if (name === "") delete next.name;
    return next;
  });
  return { ...flow, steps };
}

// When the name input loses focus the id follows the name, and references to the old output
// variable follow the id. Answers the flow unchanged when the id stays.
export function deriveStepId(flow: FlowDefinition, index: number): FlowDefinition {
  const step = flow.steps[index];
  if (!step) return flow;
  const wanted = stepIdFromName(step.name ?? "");
  if (wanted === "" || wanted === step.id) return flow;
  const id = uniqueStepId(wanted, flow.steps, index);
  if (id === step.id) return flow;
  const steps = renameStepRefs(flow.steps, step.id, id).map((s, i) => (i === index ? { ...s, id } : s));
  return { ...flow, steps };
}

export function moveStep(flow: FlowDefinition, index: number, by: -1 | 1): FlowDefinition {
  const j = index + by;
  if (j < 0 || j >= flow.steps.length) return flow;
  const steps = [...flow.steps];
  [steps[index], steps[j]] = [steps[j], steps[index]];
  return { ...flow, steps };
}

export function removeStep(flow: FlowDefinition, index: number): FlowDefinition {
  return { ...flow, steps: flow.steps.filter((_s, i) => i !== index) };
}

export function stepDisplayName(step: FlowStep): string {
  return step.name && step.name.trim() !== "" ? step.name : stepLabel(step.type);
}

// The variables a template field of step `index` offers: the trigger's, then every earlier
// step's output labelled with the step's name and what it outputs.
export function offeredVariables(steps: readonly FlowStep[], index: number): { name: string; label: string }[] {
  const vars = [
    { name: "trigger.image_base64", label: translate("flowEditor.varImageLabel") },
    { name: "trigger.timestamp", label: translate("flowEditor.varTimestampLabel") },
    { name: "trigger.capture_id", label: translate("flowEditor.varCaptureIdLabel") },
  ];
  for (const s of steps.slice(0, Math.max(0, index))) {
    vars.push({ name: `${s.id}.output`, label: `${stepDisplayName(s)} (${catalogText(stepTypeEntry(s.type).output)})` });
  }
  return vars;
}

const OUTSIDE_EFFECTS: ReadonlySet<StepType> = new Set(["webhook", "clipboard", "save_to_disk", "append_to_file", "open_url"]);

// The steps among 1..n whose trial run acts outside the editor. An Ollama step that sends the
// capture to a host other than this machine counts too: it sends data out like a webhook.
export function stepsNeedingConfirmation(steps: readonly FlowStep[], n: number): FlowStep[] {
  return steps.slice(0, n).filter((s) => {
    if (OUTSIDE_EFFECTS.has(s.type)) return true;
    if (s.type !== "ollama") return false;
    const host = typeof s.config.host === "string" ? s.config.host.trim() : "";
    return host !== "" && !isLocalHost(host);
  });
}

export function privacyWarningShown(flow: FlowDefinition): boolean {
  return flow.trigger.type === "auto" && flow.steps.some((s) => s.type === "webhook" || s.type === "ollama");
}

// Save: the normalised flow under the working copy's id, switched off while tokens are pending.
// Throws the validation problem.
export function flowToSave(flow: FlowDefinition): FlowDefinition {
  const normal = { ...normalizeFlow(flow), flow_id: flow.flow_id };
  return flowHasPendingTokens(normal) ? { ...normal, active: false } : normal;
}

// A placeholder that looks like a text key is shown translated when the dictionary has it; one
// with "{{", one starting with "{", or an unknown key is shown as it stands.
export function placeholderText(p: string | undefined): string {
  if (!p) return "";
  if (p.includes("{{") || p.startsWith("{")) return p;
  if (/^[A-Za-z][A-Za-z0-9._]*$/.test(p)) return catalogText(p);
  return p;
}

// Key-value rows: the object they stand for (blank names left out, the last of a repeated name
// wins) and which rows repeat a name used again further down.
export interface KvRow {
  name: string;
  value: string;
}

export function rowsToObject(rows: readonly KvRow[]): Record<string, string> {
  const out: Record<string, string> = {};
  for (const r of rows) if (r.name.trim() !== "") out[r.name] = r.value;
  return out;
}

export function repeatedRows(rows: readonly KvRow[]): boolean[] {
  return rows.map((r, i) => r.name.trim() !== "" && rows.slice(i + 1).some((o) => o.name === r.name));
}

export function objectToRows(value: unknown): KvRow[] {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return [];
  return Object.entries(value as Record<string, unknown>)
    .filter(([, v]) => typeof v === "string")
    .map(([name, v]) => ({ name, value: v as string }));
}
