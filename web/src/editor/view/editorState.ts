// The main window's editor state: the tool, the colour and the tool options (each kept in the
// shell's settings mirror and written to its setting when changed, a failed write ignored), and
// the eyedropper with its picked colour (not saved).
import { writeSetting, type Settings } from "../../shell/settings";
import { createStore } from "../../shell/store";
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

interface PageChoices {
  // The tool chosen in this page; until one is chosen the stored `lastTool` holds.
  readonly chosenTool: EditorTool | null;
  readonly eyedropper: boolean;
  readonly pickedColor: string | null;
  // Values chosen before the settings mirror exists (its loader failed or has not run yet).
  readonly early: Readonly<Record<string, unknown>>;
}

const choices = createStore<PageChoices>(
  () => ({ chosenTool: null, eyedropper: false, pickedColor: null, early: {} }),
  "editor",
);
let snapshot: EditorState | null = null;
let snapshotOf: [PageChoices, unknown] | null = null;

export function editorState(): EditorState {
  const c = choices.get();
  const s = (shellSettings() as unknown as Record<string, unknown> | null) ?? c.early;
  if (snapshot && snapshotOf && snapshotOf[0] === c && snapshotOf[1] === s) return snapshot;
  snapshotOf = [c, s];
  snapshot = {
    tool: c.chosenTool ?? editorToolOf(s.lastTool),
    options: toolOptionsFromSettings(s),
    eyedropper: c.eyedropper,
    pickedColor: c.pickedColor,
  };
  return snapshot;
}

export function subscribeEditorState(listener: () => void): () => void {
  const stopChoices = choices.subscribe(listener);
  const stopSettings = subscribeShellSettings(listener);
  return () => {
    stopChoices();
    stopSettings();
  };
}

function store(key: string, value: unknown): void {
  if (!shellSettings()) choices.patch({ early: { ...choices.get().early, [key]: value } });
  patchShellSettings({ [key]: value } as Partial<Settings>);
  writeSetting(key, value).catch(() => {});
}

// Choosing a tool saves it (crop as select) and ends colour picking.
export function selectTool(tool: EditorTool): void {
  store("lastTool", settingOfTool(tool));
  choices.patch({ chosenTool: tool, eyedropper: false });
}

export function setOption<K extends keyof ToolOptions>(key: K, value: ToolOptions[K]): void {
  store(OPTION_SETTING[key], value);
}

export function setEyedropper(on: boolean): void {
  choices.patch({ eyedropper: on });
}

// The stage's pick: the colour is kept and colour picking ends.
export function pickColor(color: string): void {
  choices.patch({ pickedColor: color, eyedropper: false });
}

export function resetEditorStateForTesting(): void {
  choices.resetForTesting();
  snapshot = null;
  snapshotOf = null;
}
