// The main window's editor state: the tool, the colour and the tool options (each kept in the
// shell's settings mirror and written to its setting when changed, a failed write ignored), and
// the eyedropper with its picked colour (not saved).
import { writeSetting, type Settings } from "../../shell/settings";
import { patchShellSettings, shellSettings, subscribeShellSettings } from "../../shell/settingsLoader";
import {
  editorToolOf,
  OPTION_SETTING,
  settingOfTool,
  toolOptionsFromSettings,
  type EditorTool,
  type ToolOptions,
} from "../model/options";

export type { EditorTool, ToolOptions };

export interface EditorState {
  readonly tool: EditorTool;
  readonly options: ToolOptions; // the colour is `options.color`
  readonly eyedropper: boolean;
  readonly pickedColor: string | null;
}

// The tool chosen in this page; until one is chosen the stored `lastTool` holds.
let chosenTool: EditorTool | null = null;
let eyedropper = false;
let pickedColor: string | null = null;
// Values chosen before the settings mirror exists (its loader failed or has not run yet).
let early: Record<string, unknown> = {};
let snapshot: EditorState | null = null;
let snapshotOf: unknown;
const listeners = new Set<() => void>();

function notify(): void {
  snapshot = null;
  for (const l of [...listeners]) l();
}

export function editorState(): EditorState {
  const s = (shellSettings() as unknown as Record<string, unknown> | null) ?? early;
  if (snapshot && snapshotOf === s) return snapshot;
  snapshotOf = s;
  snapshot = {
    tool: chosenTool ?? editorToolOf(s.lastTool),
    options: toolOptionsFromSettings(s),
    eyedropper,
    pickedColor,
  };
  return snapshot;
}

export function subscribeEditorState(listener: () => void): () => void {
  listeners.add(listener);
  const stop = subscribeShellSettings(listener);
  return () => {
    listeners.delete(listener);
    stop();
  };
}

function store(key: string, value: unknown): void {
  if (!shellSettings()) early = { ...early, [key]: value };
  patchShellSettings({ [key]: value } as Partial<Settings>);
  writeSetting(key, value).catch(() => {});
}

// Choosing a tool saves it (crop as select) and ends colour picking.
export function selectTool(tool: EditorTool): void {
  chosenTool = tool;
  eyedropper = false;
  store("lastTool", settingOfTool(tool));
  notify();
}

export function setOption<K extends keyof ToolOptions>(key: K, value: ToolOptions[K]): void {
  store(OPTION_SETTING[key], value);
  notify();
}

export function setEyedropper(on: boolean): void {
  eyedropper = on;
  notify();
}

// The stage's pick: the colour is kept and colour picking ends.
export function pickColor(color: string): void {
  pickedColor = color;
  eyedropper = false;
  notify();
}

export function resetEditorStateForTesting(): void {
  chosenTool = null;
  eyedropper = false;
  pickedColor = null;
  early = {};
  snapshot = null;
  listeners.clear();
}
