// Undo and redo of one capture: {image, annotations} pairs on `past` (the 50 newest) and `future`.
import type { CaptureItem, Snapshot } from "../capture/captureItem";

export const UNDO_LIMIT = 50;

type Undoable = Pick<CaptureItem, "image" | "annotations" | "past" | "future">;

function current(c: Undoable): Snapshot {
  return { image: c.image, annotations: c.annotations };
}

function same(a: Snapshot, b: Snapshot): boolean {
  return a.image === b.image && JSON.stringify(a.annotations) === JSON.stringify(b.annotations);
}

// Before the editor changes the capture (a crop or clearing every annotation counts as one).
export function recordChange<T extends Undoable>(c: T): T {
  const past = [...c.past, current(c)].slice(-UNDO_LIMIT);
  return { ...c, past, future: [] };
}

export function undo<T extends Undoable>(c: T): T {
  const now = current(c);
  const past = [...c.past];
  while (past.length > 0 && same(past[past.length - 1], now)) past.pop();
  const prev = past.pop();
  if (!prev) return { ...c, past };
  return { ...c, image: prev.image, annotations: prev.annotations, past, future: [...c.future, now] };
}

export function redo<T extends Undoable>(c: T): T {
  if (c.future.length === 0) return c;
  const future = [...c.future];
  const next = future.pop()!;
  return { ...c, image: next.image, annotations: next.annotations, future, past: [...c.past, current(c)].slice(-UNDO_LIMIT) };
}

export function canUndo(c: Undoable): boolean {
  const now = current(c);
  return c.past.some((s) => !same(s, now));
}

export function canRedo(c: Undoable): boolean {
  return c.future.length > 0;
}
