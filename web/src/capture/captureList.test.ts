import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setSaveSignature, type CaptureItem } from "./captureItem";
import { resetCaptureHooksForTesting, setCaptureHooks } from "./captureHooks";
import {
  addCapture,
  captureListState,
  closeCaptures,
  CLOSED_KEEP_MS,
  resetCaptureListForTesting,
  saveClosed,
  undoClose,
  undoNotice,
  updateCapture,
} from "./captureList";
import { resetCaptureSettingsForTesting, updateCaptureSettings } from "./captureSettings";
import { setLanguage } from "../shell/i18n";

const copied: string[] = [];
const flows: string[] = [];
let flushAnswer = false;
const flushed: string[][] = [];

function markSaved(id: string) {
  updateCapture(id, (c) => ({ ...c, savedPath: `/tmp/${id}.png`, savedSig: "sig" }));
}

beforeEach(() => {
  vi.useFakeTimers();
  resetCaptureListForTesting();
  resetCaptureSettingsForTesting();
  resetCaptureHooksForTesting();
  setLanguage("en");
  setSaveSignature(() => "sig");
  copied.length = 0;
  flows.length = 0;
  flushed.length = 0;
  flushAnswer = false;
  setCaptureHooks({
    copyImage: async (url) => void copied.push(url),
    queueAutoFlows: (t) => void flows.push(t.captureId),
    flushHistory: async (items) => {
      flushed.push(items.map((c) => c.id));
      return flushAnswer;
    },
  });
});
afterEach(() => {
  setSaveSignature(null);
  vi.useRealTimers();
});

// One capture a millisecond, so their creation times tell them apart.
function addMany(n: number): string[] {
  return Array.from({ length: n }, (_, i) => {
    vi.advanceTimersByTime(1);
    return addCapture(`data:image/png;base64,${i}`);
  });
}

describe("addCapture", () => {
  it("makes a fresh item at the head and activates it", () => {
    const id = addCapture("data:image/png;base64,A", "firefox", 1.5);
    const s = captureListState();
    expect(s.activeId).toBe(id);
    const item = s.items[0];
    expect(item).toMatchObject({ id, image: "data:image/png;base64,A", source: "firefox", scale: 1.5, annotations: [], past: [], future: [], flowRuns: [] });
    expect(item.ocr).toEqual({ text: "", textError: "", ai: "", aiError: "", loading: "" });
    expect(id).toMatch(/^a[0-9a-z]+-\d+$/);
    const bare = captureListState().items[0];
    expect(addCapture("data:x", "", 0)).not.toBe(bare.id);
    expect(captureListState().items[0]).not.toHaveProperty("source");
    expect(captureListState().items[0]).not.toHaveProperty("scale");
  });

  it("what each kind triggers", () => {
    updateCaptureSettings({ flowsEnabled: true, flowsAutoEnabled: true, copyOnCapture: true });
    const kinds = ["capture", "text", "file", "paste", "lan"] as const;
    const ids = kinds.map((k) => addCapture(`data:${k}`, null, null, k));
    expect(copied).toEqual(["data:capture"]);
    expect(flows).toEqual([ids[0], ids[1]]);
    updateCaptureSettings({ flowsAutoEnabled: false, copyOnCapture: false });
    addCapture("data:quiet");
    expect(copied).toHaveLength(1);
    expect(flows).toHaveLength(2);
  });

  it("the 11th capture evicts the oldest when all are saved", async () => {
    const ids = addMany(10);
    ids.forEach(markSaved);
    flushAnswer = true;
    addCapture("data:eleventh");
    await vi.advanceTimersByTimeAsync(0);
    const s = captureListState();
    expect(s.items).toHaveLength(10);
    expect(s.items.map((c) => c.id)).not.toContain(ids[0]);
    expect(flushed[0]).toEqual([ids[0]]);
    expect(s.closed).toBeNull();
  });

  it("with nothing saved the oldest leaves; the history's refusal keeps it in the buffer", async () => {
    const ids = addMany(10);
    addCapture("data:eleventh");
    await vi.advanceTimersByTimeAsync(0);
    const s = captureListState();
    expect(s.items.map((c) => c.id)).toEqual([s.items[0].id, ...ids.slice(1).reverse()]);
    expect(s.closed?.full).toBe(true);
    expect(s.closed?.items.map((c) => c.id)).toEqual([ids[0]]);
    expect(undoNotice()).toEqual({
      text: "List full (max 10): 1 unsaved capture(s) didn't fit",
      warn: null,
      actions: ["save", "discard"],
    });
    // An unsaved evicted capture waits for an answer: it does not expire.
    await vi.advanceTimersByTimeAsync(CLOSED_KEEP_MS * 3);
    expect(captureListState().closed?.items).toHaveLength(1);
    // "Save them" marks it saved; the changed buffer goes to the history again, which now takes it.
    setCaptureHooks({ saveBatch: async (items) => items.map((c) => ({ id: c.id, savedPath: "/tmp/x.png", savedSig: "sig" })) });
    flushAnswer = true;
    await saveClosed();
    await vi.advanceTimersByTimeAsync(0);
    expect(captureListState().closed).toBeNull();
  });

  it("never passes ten, however fast captures arrive", () => {
    addMany(25);
    expect(captureListState().items).toHaveLength(10);
  });
});

describe("closing and undo", () => {
  it("closing the active capture activates the next one; undo brings it back active", () => {
    const ids = addMany(3); // ids[2] is newest and active
    closeCaptures([ids[2]]);
    let s = captureListState();
    expect(s.activeId).toBe(ids[1]);
    expect(undoNotice()?.text).toBe("Capture removed from the list");
    expect(undoNotice()?.warn).toBe("1 unsaved");
    undoClose();
    s = captureListState();
    expect(s.items.map((c) => c.id)).toEqual([ids[2], ids[1], ids[0]]);
    expect(s.activeId).toBe(ids[2]);
    expect(s.closed).toBeNull();
  });

  it("a closed buffer disappears 6 s after its last change", async () => {
    const ids = addMany(3);
    closeCaptures([ids[0]]);
    await vi.advanceTimersByTimeAsync(CLOSED_KEEP_MS - 100);
    closeCaptures([ids[1]]); // restarts the wait
    expect(undoNotice()?.text).toBe("2 captures removed from the list");
    await vi.advanceTimersByTimeAsync(CLOSED_KEEP_MS - 100);
    expect(captureListState().closed).not.toBeNull();
    await vi.advanceTimersByTimeAsync(200);
    expect(captureListState().closed).toBeNull();
  });

  it("closing unknown ids changes nothing", () => {
    addMany(2);
    const before = captureListState();
    closeCaptures(["nope"]);
    expect(captureListState()).toBe(before);
  });
});

describe("gauge inputs", () => {
  it("every item starts unsaved", () => {
    addMany(2);
    const items: CaptureItem[] = captureListState().items;
    expect(items.every((c) => !c.savedPath)).toBe(true);
  });
});
