// The main window's capture list: at most 10 items, newest first, one active; the entry of
// every new item (`addCapture`), closing with undo, and the buffer of closed or evicted
// captures behind the undo notice. One current copy lives here; every change replaces the
// state record and tells the subscribers synchronously, so insertions that follow one another
// quickly always compute their eviction from the latest list.
import { translate } from "../shell/i18n";
import { createStore } from "../shell/store";
import {
  captureIsUnsaved,
  freshCapture,
  LIST_LIMIT,
  newCaptureId,
  type CaptureItem,
  type CaptureKind,
} from "./captureItem";
import { captureHooks } from "./captureHooks";
import {
  closedNeedsAnswer,
  insertCaptures,
  mergeIntoClosed,
  restoreClosed,
  type ClosedCaptures,
} from "./captureListModel";
import { captureSettings } from "./captureSettings";
import { errorMessage } from "../shell/status";

export interface CaptureListState {
  items: CaptureItem[];
  activeId: string | null;
  closed: ClosedCaptures | null;
}

// Closed captures that need no answer are dropped this long after the buffer's last change.
export const CLOSED_KEEP_MS = 6000;

const store = createStore<CaptureListState>(() => ({ items: [], activeId: null, closed: null }), "capture list");
let dropTimer: ReturnType<typeof setTimeout> | null = null;

export const captureListState = store.get;
export const subscribeCaptureList = store.subscribe;

function sameItems(a: ClosedCaptures | null, b: ClosedCaptures | null): boolean {
  if (!a || !b || a.items.length !== b.items.length) return false;
  return a.items.every((c, i) => c.id === b.items[i].id);
}

function setState(next: CaptureListState): void {
  const closedChanged = next.closed !== store.get().closed;
  store.set(next);
  if (closedChanged) closedUpkeep();
}

function closedUpkeep(): void {
  if (dropTimer !== null) {
    clearTimeout(dropTimer);
    dropTimer = null;
  }
  const buffer = store.get().closed;
  if (!buffer) return;
  if (!closedNeedsAnswer(buffer)) {
    dropTimer = setTimeout(() => {
      dropTimer = null;
      if (store.get().closed === buffer) setState({ ...store.get(), closed: null });
    }, CLOSED_KEEP_MS);
  }
  if (buffer.full) {
    captureHooks()
      .flushHistory(buffer.items)
      .then((ok) => {
        if (ok && sameItems(store.get().closed, buffer)) setState({ ...store.get(), closed: null });
      })
      .catch((e) => console.error("flushHistory", e));
  }
}

// Replaces one item (edits, saving, the side panel, flows).
export function updateCapture(id: string, change: (item: CaptureItem) => CaptureItem): void {
  const i = store.get().items.findIndex((c) => c.id === id);
  if (i < 0) return;
  const items = [...store.get().items];
  items[i] = change(items[i]);
  setState({ ...store.get(), items });
}

export function setActiveCapture(id: string | null): void {
  if (id !== null && !store.get().items.some((c) => c.id === id)) return;
  setState({ ...store.get(), activeId: id });
}

// Inserts ready-made items (reopened files, history entries, recovered captures) by the same
// rule; answers the evicted ones, already handed on.
export function insertCaptureItems(items: readonly CaptureItem[], activeId?: string | null): CaptureItem[] {
  const { kept, evicted } = insertCaptures(store.get().items, items, LIST_LIMIT);
  const active = activeId !== undefined ? activeId : (kept[0]?.id ?? null);
  setState({ ...store.get(), items: kept, activeId: kept.some((c) => c.id === active) ? active : (kept[0]?.id ?? null) });
  handOverEvicted(evicted);
  return evicted;
}

function handOverEvicted(evicted: CaptureItem[]): void {
  if (evicted.length === 0) return;
  const hooks = captureHooks();
  hooks.cancelFlowRuns(evicted.map((c) => c.id));
  const activeId = store.get().activeId;
  hooks
    .flushHistory(evicted)
    .catch(() => false)
    .then((ok) => {
      if (ok) return;
      // Not in the history: kept behind the notice instead of being lost.
      setState({ ...store.get(), closed: mergeIntoClosed(store.get().closed, evicted, activeId, true, LIST_LIMIT) });
    });
}

export function addCapture(
  image: string,
  source?: string | null,
  scale?: number | null,
  kind: CaptureKind = "capture",
): string {
  const hooks = captureHooks();
  const now = Date.now();
  const item = freshCapture(newCaptureId(now), image, now);
  if (source) item.source = source;
  const project = hooks.activeProjectId();
  if (project !== undefined) item.projectId = project;
  if (typeof scale === "number" && scale > 0) item.scale = scale;

  const { kept, evicted } = insertCaptures(store.get().items, [item], LIST_LIMIT);
  setState({ ...store.get(), items: kept, activeId: item.id });
  handOverEvicted(evicted);

  const s = captureSettings();
  const produced = kind === "capture" || kind === "text";
  if (produced && s.flowsEnabled && s.flowsAutoEnabled) {
    hooks.queueAutoFlows({ captureId: item.id, image, timestamp: Date.now() });
  }
  if (kind === "capture" && s.copyOnCapture) {
    hooks.copyImage(image).catch(() => {});
  }
  if (produced && s.autoSave) {
    hooks
      .autoSave(item)
      .then((mark) => {
        if (mark) updateCapture(mark.id, (c) => ({ ...c, savedPath: mark.savedPath, savedSig: mark.savedSig }));
      })
      .catch((e) => hooks.showStatusError(errorMessage(e)));
  }
  return item.id;
}

export function closeCaptures(ids: readonly string[]): void {
  const doomed = new Set(ids);
  const removed = store.get().items.filter((c) => doomed.has(c.id));
  if (removed.length === 0) return;
  captureHooks().cancelFlowRuns(removed.map((c) => c.id));
  const before = store.get().activeId;
  const items = store.get().items.filter((c) => !doomed.has(c.id));
  const activeId = before !== null && doomed.has(before) ? (items[0]?.id ?? null) : before;
  setState({ items, activeId, closed: mergeIntoClosed(store.get().closed, removed, before) });
}

export function undoClose(): void {
  const buffer = store.get().closed;
  if (!buffer) return;
  const { history, activeId, evicted } = restoreClosed(store.get().items, buffer);
  if (evicted.length > 0) captureHooks().cancelFlowRuns(evicted.map((c) => c.id));
  setState({ items: history, activeId, closed: null });
}

export function discardClosed(): void {
  if (store.get().closed) setState({ ...store.get(), closed: null });
}

// "Save them": the buffer's unsaved captures as one batch; the marks go into the buffer.
export async function saveClosed(): Promise<void> {
  const buffer = store.get().closed;
  if (!buffer) return;
  const marks = await captureHooks().saveBatch(buffer.items.filter(captureIsUnsaved));
  const closed = store.get().closed;
  if (marks.length === 0 || !closed) return;
  const byId = new Map(marks.map((m) => [m.id, m]));
  const items = closed.items.map((c) => {
    const m = byId.get(c.id);
    return m ? { ...c, savedPath: m.savedPath, savedSig: m.savedSig } : c;
  });
  setState({ ...store.get(), closed: { ...closed, items } });
}

// The undo notice's text and warning, or null when there is no buffer.
export interface UndoNotice {
  text: string;
  warn: string | null;
  actions: ("save" | "discard" | "undo")[];
}

export function undoNotice(buffer: ClosedCaptures | null = store.get().closed): UndoNotice | null {
  if (!buffer) return null;
  const unsaved = buffer.items.filter(captureIsUnsaved).length;
  if (buffer.full) {
    const text =
      unsaved > 0
        ? translate("filmstrip.evictedUnsaved", { n: unsaved, max: LIST_LIMIT })
        : translate("filmstrip.evictedSaved", { n: buffer.items.length });
    const warn = buffer.lost && buffer.lost > 0 ? translate("filmstrip.evictedLost", { n: buffer.lost }) : null;
    return { text, warn, actions: unsaved > 0 ? ["save", "discard"] : [] };
  }
  const text =
    buffer.items.length === 1
      ? translate("filmstrip.removedOne")
      : translate("filmstrip.removedMany", { n: buffer.items.length });
  const warn = unsaved > 0 ? translate("filmstrip.removedUnsaved", { n: unsaved }) : null;
  return { text, warn, actions: ["undo"] };
}

export function resetCaptureListForTesting(): void {
  if (dropTimer !== null) clearTimeout(dropTimer);
  dropTimer = null;
  store.resetForTesting();
}
