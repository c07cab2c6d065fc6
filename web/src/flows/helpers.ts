// The engine's helpers: time stamps, variable expansion, time limits, file names and folders,
// and the step error texts.
import { translate, type TextKey } from "../shell/i18n";
import { stepLabel, type StepType } from "./catalog";
import { variablePattern } from "./variables";
import { errorMessage } from "../shell/status";

const pad = (n: number, w = 2) => String(n).padStart(w, "0");

// Local time as YYYYMMDD-HHMMSS.
export function flowTimestamp(date: Date = new Date()): string {
  return (
    `${pad(date.getFullYear(), 4)}${pad(date.getMonth() + 1)}${pad(date.getDate())}-` +
    `${pad(date.getHours())}${pad(date.getMinutes())}${pad(date.getSeconds())}`
  );
}

// Replaces every variable in one pass (values are not expanded again). In JSON mode each value
// goes in as the content of a JSON string.
export function expandVars(text: string, values: ReadonlyMap<string, string>, json = false): string {
  return text.replace(variablePattern(), (_m, name: string) => {
    const v = values.get(name);
    if (v === undefined) throw new Error(translate("flowEngine.unknownVar", { var: name }));
    return json ? JSON.stringify(v).slice(1, -1) : v;
  });
}

export function isImageOnlyTemplate(text: string): boolean {
  const vars = [...text.matchAll(variablePattern())];
  return vars.length === 1 && vars[0][1] === "trigger.image_base64" && text.replace(variablePattern(), "").trim() === "";
}

export const DEFAULT_STEP_SECS = 180;

export function stepTimeoutSecs(config: Record<string, unknown>): number {
  const v = config.timeout_secs;
  if (typeof v !== "number" || !Number.isFinite(v) || v <= 0) return DEFAULT_STEP_SECS;
  return Math.min(3600, Math.max(1, Math.floor(v + 0.5)));
}

const RESERVED = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\..*)?$/i;

export function sanitizeFileName(text: string): string {
  let s = text.replace(/[\u0000-\u001f\u007f]/g, " ");
  s = s.replace(/[/\\<>:"|?*]/g, "-");
  s = s.replace(/-+/g, "-").replace(/\s+/g, " ").replace(/\s+\./g, ".");
  s = s.replace(/^[.\-\s]+/, "").replace(/[.\-\s]+$/, "");
  if (s.length > 120) {
    const dot = s.lastIndexOf(".");
    const ext = dot > 0 && s.length - dot <= 12 ? s.slice(dot) : "";
    s = s.slice(0, 120 - ext.length).replace(/\s+$/, "") + ext;
  }
  if (RESERVED.test(s)) s = `_${s}`;
  return s === "" ? "captura" : s;
}

// The folder of a file step: the empty text is the default save folder; anything else must be
// an absolute local path.
export async function resolveFlowFolder(folder: string, defaultFolder: () => Promise<string>): Promise<string> {
  if (folder === "") return defaultFolder();
  const absolute = folder.startsWith("/") || /^[A-Za-z]:[/\\]/.test(folder);
  const network = /^[/\\]{2}/.test(folder);
  if (!absolute || network) throw new Error(translate("flowEngine.badFolder", { folder: folder.slice(0, 120) }));
  return folder;
}

const FLOW_ERROR_KEYS: Readonly<Record<string, TextKey>> = {
  networkPath: "flowEngine.errNetworkPath",
  relativePath: "flowEngine.errRelativePath",
  parentDir: "flowEngine.errParentDir",
  emptyUrl: "flowEngine.errEmptyUrl",
  badMethod: "flowEngine.errBadMethod",
  unreachable: "flowEngine.errUnreachable",
};

export function translateFlowError(text: string): string {
  const m = /^flowErr:(\w+):([\s\S]*)$/.exec(text);
  if (!m || !Object.prototype.hasOwnProperty.call(FLOW_ERROR_KEYS, m[1])) return text;
  return translate(FLOW_ERROR_KEYS[m[1]], { detail: m[2] });
}

export function formatStepError(
  step: { type: StepType; name?: string },
  index: number,
  total: number,
  error: unknown,
): string {
  const msg = translateFlowError(errorMessage(error));
  // The message goes in last so that braces inside it are never taken for placeholders.
  const head = { step: index + 1, total, type: stepLabel(step.type) };
  return step.name
    ? translate("flowEngine.stepErrorNamed", { ...head, name: step.name, msg })
    : translate("flowEngine.stepError", { ...head, msg });
}

export function shortenDataUrl(text: string): string {
  if (!text.startsWith("data:") || text.length <= 120) return text;
  const comma = text.indexOf(",");
  const prefix = comma >= 1 && comma <= 99 ? text.slice(0, comma + 1) : "data:";
  const kb = Math.max(1, Math.floor((text.length - prefix.length) / 1024 + 0.5));
  return `${prefix}… (${kb} KB)`;
}
