// What the main window shows about the machine and the last session: the version, monitors,
// OCR engine, the automatic-saving target, projects and the images saved last time.
import type { Project } from "./settings";

export interface MonitorInfo {
  id: number;
  name: string;
  x: number;
  y: number;
  width: number;
  height: number;
  scale?: number;
  primary?: boolean;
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
let state: ShellInfo = initial;
const listeners = new Set<() => void>();

export function shellInfo(): ShellInfo {
  return state;
}

export function subscribeShellInfo(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function patchShellInfo(part: Partial<ShellInfo>): void {
  state = { ...state, ...part };
  for (const l of [...listeners]) {
    try {
      l();
    } catch (e) {
      console.error("info listener failed", e);
    }
  }
}

export function resetShellInfoForTesting(): void {
  state = initial;
  listeners.clear();
}
