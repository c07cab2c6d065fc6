// The capture list's rules as pure functions: insertion, eviction, the capacity gauge and the
// buffer of closed captures behind the undo notice.
import { captureIsUnsaved, LIST_LIMIT, type CaptureItem, type UnsavedTest } from "./captureItem";

export interface Split {
  kept: CaptureItem[];
  evicted: CaptureItem[];
}

// A full list gives up its oldest saved capture first, then its oldest unsaved one, and never
// the newest (the first item).
export function evictOverflow(
  list: readonly CaptureItem[],
  limit: number = LIST_LIMIT,
  isUnsaved: UnsavedTest = captureIsUnsaved,
): Split {
  const n = list.length - limit;
  if (n <= 0) return { kept: [...list], evicted: [] };
  const chosen = new Set<number>();
  const pass = (wantUnsaved: boolean) => {
    for (let i = list.length - 1; i >= 1 && chosen.size < n; i--) {
      if (!chosen.has(i) && isUnsaved(list[i]) === wantUnsaved) chosen.add(i);
    }
  };
  pass(false);
  pass(true);
  return {
    kept: list.filter((_, i) => !chosen.has(i)),
    evicted: list.filter((_, i) => chosen.has(i)),
  };
}

// The new items in their order, then the current ones with other ids, cut to the limit.
export function insertCaptures(
  current: readonly CaptureItem[],
  items: readonly CaptureItem[],
  limit: number = LIST_LIMIT,
  isUnsaved: UnsavedTest = captureIsUnsaved,
): Split {
  const ids = new Set(items.map((c) => c.id));
  return evictOverflow([...items, ...current.filter((c) => !ids.has(c.id))], limit, isUnsaved);
}

export type GaugeLevel = "ok" | "warn" | "full";

export interface Gauge {
  count: number;
  unsaved: number;
  left: number;
  level: GaugeLevel;
}

export function listGauge(
  list: readonly CaptureItem[],
  limit: number = LIST_LIMIT,
  isUnsaved: UnsavedTest = captureIsUnsaved,
): Gauge {
  const unsaved = list.filter(isUnsaved).length;
  const left = Math.max(0, limit - unsaved);
  const level: GaugeLevel = unsaved === 0 ? "ok" : left === 0 ? "full" : left <= 2 ? "warn" : "ok";
  return { count: list.length, unsaved, left, level };
}

export interface ClosedCaptures {
  items: CaptureItem[];
  activeId: string | null;
  full: boolean;
  lost?: number;
}

export function mergeIntoClosed(
  buffer: ClosedCaptures | null,
  items: readonly CaptureItem[],
  activeId: string | null,
  full = false,
  limit: number = Number.POSITIVE_INFINITY,
  isUnsaved: UnsavedTest = captureIsUnsaved,
): ClosedCaptures {
  const have = new Set((buffer?.items ?? []).map((c) => c.id));
  let merged = [...(buffer?.items ?? []), ...items.filter((c) => !have.has(c.id))];
  let lost = buffer?.lost ?? 0;
  if (merged.length > limit) {
    const sorted = [...merged].sort((a, b) => b.createdAt - a.createdAt);
    const dropped = new Set(evictOverflow(sorted, limit, isUnsaved).evicted.map((c) => c.id));
    lost += merged.filter((c) => dropped.has(c.id) && isUnsaved(c)).length;
    merged = merged.filter((c) => !dropped.has(c.id));
  }
  const out: ClosedCaptures = {
    items: merged,
    activeId: buffer ? buffer.activeId : activeId,
    full: (buffer?.full ?? false) || full,
  };
  if (lost > 0) out.lost = lost;
  return out;
}

// A capture coming back from the buffer no longer shows work in progress.
export function quietCapture(item: CaptureItem): CaptureItem {
  const busyRuns = item.flowRuns.some((r) => r.status === "queued" || r.status === "running");
  if (item.ocr.loading === "" && !busyRuns) return item;
  return {
    ...item,
    ocr: { ...item.ocr, loading: "" },
    flowRuns: item.flowRuns.map((r) =>
      r.status === "queued" || r.status === "running" ? { ...r, status: "canceled" } : r,
    ),
  };
}

export interface Restored {
  history: CaptureItem[];
  activeId: string | null;
  evicted: CaptureItem[];
}

// Undo of a close: everything sorted newest first and cut to `size`.
export function restoreClosed(
  list: readonly CaptureItem[],
  buffer: ClosedCaptures,
  size: number = list.length + buffer.items.length,
): Restored {
  const inList = new Set(list.map((c) => c.id));
  const restoredIds = new Set(buffer.items.filter((c) => !inList.has(c.id)).map((c) => c.id));
  const all = [...list, ...buffer.items.filter((c) => !inList.has(c.id))]
    .map(quietCapture)
    .sort((a, b) => b.createdAt - a.createdAt);
  const history = all.slice(0, size);
  const evicted = all.slice(size);
  const keptRestored = history.filter((c) => restoredIds.has(c.id));
  let activeId: string | null = null;
  if (buffer.activeId && keptRestored.some((c) => c.id === buffer.activeId)) activeId = buffer.activeId;
  else if (keptRestored.length > 0) activeId = keptRestored[0].id;
  else if (history.length > 0) activeId = history[0].id;
  return { history, activeId, evicted };
}

// A buffer that must wait for an answer instead of expiring: evicted captures still unsaved.
export function closedNeedsAnswer(
  buffer: ClosedCaptures | null,
  isUnsaved: UnsavedTest = captureIsUnsaved,
): boolean {
  return !!buffer && buffer.full && buffer.items.some(isUnsaved);
}
