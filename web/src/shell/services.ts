// What the main window's shell asks of the pieces it hosts (capture list, saving, Canvas,
// history, flows, agent server, tray, keys, screens). Each piece installs its part with
// `setShellServices` as it is built; until then the defaults stand in, so the shell starts and
// quits whether or not a piece exists yet. This module names no piece: the pieces come to it.
import { createStore } from "./store";

export interface SaveAllOutcome {
  saved: number;
  failed: number;
}

export interface ShellServices {
  // Capture list.
  unsavedCaptureCount(): number;
  // Unsaved captures pushed out of a full list, still waiting behind the full-list notice.
  unsavedBehindNoticeCount(): number;
  hasActiveCapture(): boolean;
  subscribeCaptureList(listener: () => void): () => void;
  captureInProgress(): boolean;
  // Writes the whole list into the history; true when every write succeeded.
  mirrorCapturesToHistory(): Promise<boolean>;
  saveAllUnsaved(): Promise<SaveAllOutcome>;
  canvasHasContent(): boolean;
  // Capture actions; `delayed` applies the capture delay.
  captureScreen(delayed: boolean): void;
  captureRegion(delayed: boolean): void;
  copyTextOfRegion(): void;
  // Copies the active capture with its annotations (the copy button's click).
  copyActiveCapture(): void;
  // Screens.
  openAbout(): void;
  closeAbout(): void;
  openPreferences(): void;
  closePreferences(): void;
  // Flows and agents.
  loadFlows(): Promise<unknown>;
  flowRunPending(): boolean;
  setFlowsAvailableForAgents(on: boolean): void;
  setAgentServer(on: boolean, token: string): Promise<unknown>;
  // Updates: the check the user asks for (menu, tray).
  checkForUpdates(): void;
  // Side panel.
  setOllamaRunning(running: boolean): void;
}

const noop = () => {};

const defaults: ShellServices = {
  unsavedCaptureCount: () => 0,
  unsavedBehindNoticeCount: () => 0,
  hasActiveCapture: () => false,
  subscribeCaptureList: () => noop,
  captureInProgress: () => false,
  mirrorCapturesToHistory: async () => false,
  // Never answers success: a caller about to let unsaved captures go (quit, install) stays.
  saveAllUnsaved: async () => {
    throw new Error("saving is not installed");
  },
  canvasHasContent: () => false,
  captureScreen: noop,
  captureRegion: noop,
  copyTextOfRegion: noop,
  copyActiveCapture: noop,
  openAbout: noop,
  closeAbout: noop,
  openPreferences: noop,
  closePreferences: noop,
  // Without the flows there is no flow list to load and no run that could be pending.
  loadFlows: async () => undefined,
  flowRunPending: () => false,
  setFlowsAvailableForAgents: noop,
  // Never claims the agent server started or stopped when nothing can do it.
  setAgentServer: async () => {
    throw new Error("the agent server is not installed");
  },
  checkForUpdates: noop,
  setOllamaRunning: noop,
};

const services = createStore<ShellServices>(defaults, "services");

export const shellServices = services.get;
export const setShellServices = services.patch;
export const resetShellServicesForTesting = services.resetForTesting;

// Pieces that start with the main window's shell register here, under the number of the
// start-up step they belong to; the shell runs them in step order among its own steps.
export type StartPiece = () => (() => void) | void | Promise<(() => void) | void>;

const pieces: { step: number; start: StartPiece }[] = [];

export function registerStartStep(step: number, start: StartPiece): void {
  pieces.push({ step, start });
}

export function startStepsOf(step: number): StartPiece[] {
  return pieces.filter((p) => p.step === step).map((p) => p.start);
}

export function resetStartStepsForTesting(): void {
  pieces.length = 0;
}
