import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setSaveSignature } from "../capture/captureItem";
import { resetCaptureHooksForTesting, setCaptureHooks } from "../capture/captureHooks";
import { addCapture, captureListState, resetCaptureListForTesting, setActiveCapture } from "../capture/captureList";
import { capture } from "../history/testing";
import { saveSignature } from "../history/signature";
import { setLanguage } from "../shell/i18n";
import { resetShellStatusForTesting, shellStatus } from "../shell/status";
import { restoreIntoList } from "./install";

const flushed: string[][] = [];

beforeEach(() => {
  vi.useFakeTimers();
  resetCaptureListForTesting();
  resetCaptureHooksForTesting();
  resetShellStatusForTesting();
  setLanguage("en");
  setSaveSignature(saveSignature);
  flushed.length = 0;
  setCaptureHooks({
    flushHistory: async (items) => {
      flushed.push(items.map((c) => c.id));
      return true;
    },
  });
});
afterEach(() => {
  setSaveSignature(null);
  vi.useRealTimers();
});

// Restored captures come newest first, as the sync hands them over.
const restored = (n: number) =>
  Array.from({ length: n }, (_, i) => capture({ id: `r${i}`, createdAt: 1000 - i, image: `data:image/png;base64,${i}` }));

describe("restoring recovered captures into the list", () => {
  it("twelve: the ten newest stay, the two oldest go to the history, the count says twelve", () => {
    restoreIntoList(restored(12));
    const s = captureListState();
    expect(s.items.map((c) => c.id)).toEqual(restored(10).map((c) => c.id));
    expect(s.activeId).toBe("r0");
    expect(flushed).toEqual([["r10", "r11"]]);
    expect(shellStatus().status).toBe("Recovered unsaved captures from the last session (12)");
    expect(shellStatus().toasts.map((t) => t.text)).toEqual([shellStatus().status]);
  });

  it("they go before the captures already in the list, which keep their active one", () => {
    const own = addCapture("data:image/png;base64,own");
    setActiveCapture(own);
    restoreIntoList(restored(3));
    const s = captureListState();
    expect(s.items.map((c) => c.id)).toEqual(["r0", "r1", "r2", own]);
    expect(s.activeId).toBe(own);
  });
});
