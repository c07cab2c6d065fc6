// Operations on a capture's list of marks. Marks are immutable: every change answers new objects,
// and an operation that changes nothing answers its input.
import { KINDS, kindOf } from "../annotations";
import type { Annotation, BadgeMark, Box, ImageSize } from "../annotations/types";
import { drawOrder } from "./order";
import { duplicateOffset } from "./sizes";

let idCounter = 0;

// "a", the time in milliseconds in base 36, "-" and a counter that starts with the page.
export function annotationId(now: number = Date.now()): string {
  return `a${now.toString(36)}-${idCounter++}`;
}

export function moveAnnotation<T extends Annotation>(mark: T, dx: number, dy: number): T {
  if (dx === 0 && dy === 0) return mark;
  return kindOf(KINDS, mark).move(mark, dx, dy);
}

export function annotationBounds(mark: Annotation): Box {
  return kindOf(KINDS, mark).bounds(mark);
}

function isBadge(a: Annotation): a is BadgeMark {
  return a.type === "badge";
}

export function nextBadgeNumber(list: readonly Annotation[]): number {
  let max = 0;
  for (const a of list) if (isBadge(a) && a.n > max) max = a.n;
  return max + 1;
}

// A copy shifted down and right, with a new id; a badge copy takes the next free number.
export function duplicateAnnotation(mark: Annotation, image: ImageSize, list: readonly Annotation[]): Annotation {
  const d = duplicateOffset(image);
  const copy = { ...moveAnnotation(mark, d, d), id: annotationId() };
  return isBadge(copy) ? { ...copy, n: nextBadgeNumber(list) } : copy;
}

// Badges numbered 1, 2, 3 … in the order of their numbers (stable among equal numbers).
export function renumberBadges(list: readonly Annotation[]): readonly Annotation[] {
  const order = list
    .map((a, i) => ({ a, i }))
    .filter((e): e is { a: BadgeMark; i: number } => isBadge(e.a))
    .sort((p, q) => p.a.n - q.a.n || p.i - q.i);
  if (order.every((e, k) => e.a.n === k + 1)) return list;
  const out = [...list];
  order.forEach((e, k) => {
    if (e.a.n !== k + 1) out[e.i] = { ...e.a, n: k + 1 };
  });
  return out;
}

export function deleteAnnotation(list: readonly Annotation[], id: string): readonly Annotation[] {
  const kept = list.filter((a) => a.id !== id);
  return kept.length === list.length ? list : renumberBadges(kept);
}

export function replaceAnnotation(list: readonly Annotation[], mark: Annotation): readonly Annotation[] {
  const i = list.findIndex((a) => a.id === mark.id);
  if (i < 0 || list[i] === mark) return list;
  const out = [...list];
  out[i] = mark;
  return out;
}

// The topmost mark under a point, in the order they are drawn (texts over badges over shapes …,
// later marks over earlier ones of the same kind).
export function hitAnnotation(list: readonly Annotation[], p: { x: number; y: number }, slop: number): Annotation | null {
  const order = drawOrder(list);
  for (let i = order.length - 1; i >= 0; i--) {
    const a = order[i];
    if (kindOf(KINDS, a).hitTest(a, p, slop)) return a;
  }
  return null;
}
