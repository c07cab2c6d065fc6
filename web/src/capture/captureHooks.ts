// What the capture list hands to the features that come after it (history, flows, saving,
// projects, the status line). Each feature installs its part with `setCaptureHooks`; until
// then the defaults keep every capture: an evicted capture the history cannot take stays in
// the buffer of closed captures.
import { cancelFlowRunsOf, queueAutoFlows } from "../flows/hooks";
import { invoke } from "../ipc";
import { createStore } from "../shell/store";
import type { CaptureItem } from "./captureItem";

export interface FlowTrigger {
  captureId: string;
  image: string;
  timestamp: number;
}

export interface SavedMark {
  id: string;
  savedPath: string;
  savedSig: string;
}

export interface CaptureHooks {
  // Writes the captures into the history now; true when every write succeeded.
  flushHistory(items: readonly CaptureItem[]): Promise<boolean>;
  // Cancels the queued and running flow runs of these captures.
  cancelFlowRuns(ids: readonly string[]): void;
  // Queues every automatic flow that may run on a new capture.
  queueAutoFlows(trigger: FlowTrigger): void;
  // Saves a new capture at once (automatic saving); answers its saved mark, or null.
  autoSave(item: CaptureItem): Promise<SavedMark | null>;
  // Saves the unsaved captures of the closed buffer as a batch; answers the marks written.
  saveBatch(items: readonly CaptureItem[]): Promise<SavedMark[]>;
  activeProjectId(): string | null | undefined;
  copyImage(dataUrl: string): Promise<unknown>;
  showStatus(text: string): void;
  showStatusError(text: string): void;
}

// Saving never answers success unless something was written: until saving is installed, both
// fail and the captures stay unsaved.
const notInstalled = async (): Promise<never> => {
  throw new Error("saving is not installed");
};

const defaults: CaptureHooks = {
  flushHistory: async () => false,
  cancelFlowRuns: (ids) => cancelFlowRunsOf(ids),
  queueAutoFlows: (trigger) => queueAutoFlows(trigger),
  autoSave: notInstalled,
  saveBatch: notInstalled,
  activeProjectId: () => null,
  copyImage: (dataUrl) => invoke("copy_image", { dataUrl }),
  showStatus: () => {},
  showStatusError: () => {},
};

const hooks = createStore<CaptureHooks>(defaults, "capture hooks");

export const captureHooks = hooks.get;
export const setCaptureHooks = hooks.patch;
export const resetCaptureHooksForTesting = hooks.resetForTesting;
