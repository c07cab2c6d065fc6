// What the main window shows about the machine and the last session: the version, monitors,
// OCR engine, the automatic-saving target, projects and the images saved last time.
import type { Project } from "./settings";
import { createStore } from "./store";

// One monitor as the core's `list_monitors` describes it; the monitor chips capture by `id`.
export interface MonitorInfo {
  id: number;
  name: string;
  x: number;
  y: number;
  width: number;
  height: number;
  is_primary: boolean;
}

export interface ShellInfo {
  version: string;
  monitors: readonly MonitorInfo[];
  ocrEngine: string | null;
  saveFolder: string;
  projects: readonly Project[];
  activeProjectId: string | null;
  recentOffered: readonly string[];
}

const initial: ShellInfo = {
  version: "",
  monitors: [],
  ocrEngine: null,
  saveFolder: "",
  projects: [],
  activeProjectId: null,
  recentOffered: [],
};
const store = createStore<ShellInfo>(initial, "info");

export const shellInfo = store.get;
export const subscribeShellInfo = store.subscribe;
export const patchShellInfo = store.patch;
export const resetShellInfoForTesting = store.resetForTesting;
