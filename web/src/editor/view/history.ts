// The editor's undo steps on the capture list: a step recorded at the start of each change, and
// the grouping of nudges (arrow keys on the same mark less than 600 ms apart make one step).
import { updateCapture } from "../../capture/captureList";
import { recordChange } from "../../input/undo";

export const NUDGE_GROUP_MS = 600;

export interface NudgeGrouper {
  // True when this nudge starts a new undo step.
  startsStep(captureId: string, markId: string, now: number): boolean;
  // Any other recorded change ends the current group.
  reset(): void;
}

export function createNudgeGrouper(windowMs = NUDGE_GROUP_MS): NudgeGrouper {
  let last: { captureId: string; markId: string; at: number } | null = null;
  return {
    startsStep(captureId, markId, now) {
      const grouped = last !== null && last.captureId === captureId && last.markId === markId && now - last.at < windowMs;
      last = { captureId, markId, at: now };
      return !grouped;
    },
    reset() {
      last = null;
    },
  };
}

// Before a change of the capture: push its {image, annotations} onto `past`.
export function recordUndoStep(captureId: string): void {
  updateCapture(captureId, recordChange);
}
