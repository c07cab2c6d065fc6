// The settings record of `settings.json`: every key with its default, and the writers of the
// lists and the agreement.
import { shellCall } from "../ipc";
import { AGREEMENT_VERSION } from "../texts/agreement";
import { translate } from "./i18n";
import { readValue, storeAndSave } from "./settingsStore";

export { writeSetting, resetSettingsStoreForTesting } from "./settingsStore";

export type ThemeSetting = "system" | "light" | "dark";

export interface Settings {
  language: string;
  theme: string;
  autostart: boolean;
  autoUpdate: boolean;
  dockMode: string;
  hideOnCapture: boolean;
  regionLegacy: boolean;
  captureDelay: number;
  copyOnCapture: boolean;
  autoSave: boolean;
  saveFolder: string | null;
  nameWithSource: boolean;
  recoverUnsaved: boolean;
  backupFolder: string | null;
  backupOnSave: boolean;
  lastColor: string;
  lastTool: string;
  arrowStyle: string;
  spotlightShape: string;
  spotlightDim: number;
  blurMode: string;
  blurStrength: number;
  blurBorder: boolean;
  measureUnit: string;
  textScale: string;
  strokeScale: string;
  visionModel: string | null;
  defaultPrompt: string;
  nativeOcr: boolean;
  ollamaHost: string;
  webhookUrl: string;
  webhookHeaderName: string;
  webhookHeaderValue: string;
  webhookIncludeImage: boolean;
  webhookIncludeOcr: boolean;
  flowsEnabled: boolean;
  flowsAutoEnabled: boolean;
  lienzoEnabled: boolean;
  lanShareEnabled: boolean;
  lanDeviceName: string;
  agentMcpEnabled: boolean;
  agentMcpToken: string;
}

export type SettingKey = keyof Settings;

export const DEFAULT_OLLAMA_HOST = "http://localhost:11434";

// Defaults of the keys that keep the editor's last tool and its options. The editor's model takes
// its own defaults from here, so a fresh settings file and a fresh editor agree.
export const TOOL_SETTING_DEFAULTS = {
  lastColor: "#ff3b30",
  lastTool: "arrow",
  arrowStyle: "classic",
  spotlightShape: "rect",
  spotlightDim: 0.65,
  blurMode: "pixel",
  blurStrength: 2.5,
  blurBorder: false,
  measureUnit: "px",
  textScale: "m",
  strokeScale: "m",
} as const;

// Defaults of every key; `defaultPrompt` is taken in the language current when it is read.
export function defaultSettings(): Settings {
  const tool = TOOL_SETTING_DEFAULTS;
  return {
    language: "auto",
    theme: "system",
    autostart: true,
    autoUpdate: true,
    dockMode: "auto",
    hideOnCapture: true,
    regionLegacy: false,
    captureDelay: 0,
    copyOnCapture: true,
    autoSave: false,
    saveFolder: null,
    nameWithSource: true,
    recoverUnsaved: true,
    backupFolder: null,
    backupOnSave: false,
    lastColor: tool.lastColor,
    lastTool: tool.lastTool,
    arrowStyle: tool.arrowStyle,
    spotlightShape: tool.spotlightShape,
    spotlightDim: tool.spotlightDim,
    blurMode: tool.blurMode,
    blurStrength: tool.blurStrength,
    blurBorder: tool.blurBorder,
    measureUnit: tool.measureUnit,
    textScale: tool.textScale,
    strokeScale: tool.strokeScale,
    visionModel: null,
    defaultPrompt: translate("common.defaultPrompt"),
    nativeOcr: true,
    ollamaHost: DEFAULT_OLLAMA_HOST,
    webhookUrl: "",
    webhookHeaderName: "",
    webhookHeaderValue: "",
    webhookIncludeImage: true,
    webhookIncludeOcr: true,
    flowsEnabled: false,
    flowsAutoEnabled: true,
    lienzoEnabled: true,
    lanShareEnabled: false,
    lanDeviceName: "",
    agentMcpEnabled: false,
    agentMcpToken: "",
  };
}

// Text keys whose value may also be null.
const nullableText = new Set<SettingKey>(["saveFolder", "backupFolder", "visionModel"]);

// A hand-edited file may hold a value of another JSON type than the key's; such a value reads as
// the default instead of reaching code that expects the declared type.
function fitsType(key: SettingKey, value: unknown, fallback: unknown): boolean {
  if (nullableText.has(key)) return typeof value === "string";
  if (typeof fallback === "number") return typeof value === "number" && Number.isFinite(value);
  return typeof value === typeof fallback;
}

export async function loadSettings(): Promise<Settings> {
  const out = defaultSettings();
  const keys = Object.keys(out) as SettingKey[];
  const values = await Promise.all(keys.map((k) => readValue(k)));
  keys.forEach((k, i) => {
    const v = values[i];
    if (v !== undefined && fitsType(k, v, out[k])) (out as unknown as Record<string, unknown>)[k] = v;
  });
  return out;
}

// The loader's two corrections of stored values.
export function captureDelayOf(value: unknown): 0 | 3 | 5 | 10 {
  return value === 3 || value === 5 || value === 10 ? value : 0;
}

export function toolOf(value: unknown): string {
  return value === "crop" ? "select" : typeof value === "string" ? value : TOOL_SETTING_DEFAULTS.lastTool;
}

// Projects.
export interface Project {
  id: string;
  name: string;
  folder: string;
  prefix: string;
  lastUsed: number;
}

function isProject(p: unknown): p is Project {
  if (!p || typeof p !== "object" || Array.isArray(p)) return false;
  const r = p as Record<string, unknown>;
  return typeof r.id === "string" && typeof r.name === "string";
}

export async function readProjects(): Promise<Project[]> {
  const v = await readValue("projects");
  const list = Array.isArray(v) ? v.filter(isProject) : [];
  const used = (p: Project) => (typeof p.lastUsed === "number" ? p.lastUsed : 0);
  return [...list].sort((a, b) => used(b) - used(a));
}

export function writeProjects(projects: readonly Project[]): Promise<void> {
  return storeAndSave("projects", projects);
}

export async function readActiveProject(): Promise<string | null> {
  const v = await readValue("activeProjectId");
  return typeof v === "string" ? v : null;
}

export function writeActiveProject(id: string | null): Promise<void> {
  return storeAndSave("activeProjectId", id);
}

// Recently saved files, newest first, compared as exact texts.
export const RECENT_SAVED_LIMIT = 10;

export async function readRecentSaved(): Promise<string[]> {
  const v = await readValue("recentSaved");
  return Array.isArray(v) ? v.filter((p): p is string => typeof p === "string") : [];
}

export async function addRecentSaved(path: string): Promise<void> {
  const list = await readRecentSaved();
  const next = [path, ...list.filter((p) => p !== path)].slice(0, RECENT_SAVED_LIMIT);
  await storeAndSave("recentSaved", next);
}

export async function renameRecentSaved(oldPath: string, newPath: string): Promise<void> {
  if (oldPath === newPath) return;
  const list = await readRecentSaved();
  if (!list.includes(oldPath)) return;
  const renamed = list.map((p) => (p === oldPath ? newPath : p));
  await storeAndSave("recentSaved", [...new Set(renamed)]);
}

export async function removeRecentSaved(paths: readonly string[]): Promise<void> {
  const list = await readRecentSaved();
  const drop = new Set(paths);
  const kept = list.filter((p) => !drop.has(p));
  if (kept.length !== list.length) await storeAndSave("recentSaved", kept);
}

// The end-user agreement.
export async function isAgreementAccepted(): Promise<boolean> {
  return (await readValue("eulaAccepted")) === AGREEMENT_VERSION;
}

export function acceptAgreement(): Promise<void> {
  return storeAndSave("eulaAccepted", AGREEMENT_VERSION);
}

// Where captures are saved: the stored folder, else the user's Pictures folder joined with a
// folder named after the product.
export const SAVE_FOLDER_NAME = "Corvalinth Screen Capture";

export async function defaultSaveFolder(saveFolder: unknown): Promise<string> {
  if (typeof saveFolder === "string" && saveFolder !== "") return saveFolder;
  const pictures = await shellCall<string>("path.resolveDirectory", { directory: "picture" });
  return joinPath(pictures, SAVE_FOLDER_NAME);
}

export function joinPath(dir: string, name: string): string {
  return dir.endsWith("/") ? dir + name : `${dir}/${name}`;
}

// Launch at login (an XDG autostart entry that starts the program with "--autostart"). Every
// failure is ignored: the setting stays as stored.
export async function applyAutostart(enabled: boolean): Promise<void> {
  try {
    if (enabled) {
      await shellCall("autostart.enable");
    } else if (await shellCall<boolean>("autostart.isEnabled")) {
      await shellCall("autostart.disable");
    }
  } catch {
    // ignored
  }
}
