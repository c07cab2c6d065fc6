// Behaviour shared by the box kinds and the segment kinds: moving, handles, resizing, hits, and
// the stroke of the outlined kinds.
import { boxBetween, distanceToSegment, insideBox, segmentBox } from "../../model/geometry";
import type { Context2D, Handle, HandleId, ResizeGesture } from "../kind";
import type { Box, Point, Segment } from "../types";

export const FONT_STACK = "system-ui, -apple-system, 'Segoe UI', Roboto, sans-serif";

export function boxHandles(b: Box): readonly Handle[] {
  return [
    { id: "nw", x: b.x, y: b.y },
    { id: "ne", x: b.x + b.w, y: b.y },
    { id: "sw", x: b.x, y: b.y + b.h },
    { id: "se", x: b.x + b.w, y: b.y + b.h },
  ];
}

export function segmentHandles(s: Segment): readonly Handle[] {
  return [
    { id: "p1", x: s.x1, y: s.y1 },
    { id: "p2", x: s.x2, y: s.y2 },
  ];
}

export function moveBox<T extends Box>(mark: T, dx: number, dy: number): T {
  if (dx === 0 && dy === 0) return mark;
  return { ...mark, x: mark.x + dx, y: mark.y + dy };
}

export function moveSegment<T extends Segment>(mark: T, dx: number, dy: number): T {
  if (dx === 0 && dy === 0) return mark;
  return { ...mark, x1: mark.x1 + dx, y1: mark.y1 + dy, x2: mark.x2 + dx, y2: mark.y2 + dy };
}

const OPPOSITE: Partial<Record<HandleId, (b: Box) => Point>> = {
  nw: (b) => ({ x: b.x + b.w, y: b.y + b.h }),
  ne: (b) => ({ x: b.x, y: b.y + b.h }),
  sw: (b) => ({ x: b.x + b.w, y: b.y }),
  se: (b) => ({ x: b.x, y: b.y }),
};

// A corner follows the pointer, the opposite corner stays; the box is stored normalised.
export function resizeBox<T extends Box>(g: ResizeGesture<T>): T {
  const fixed = OPPOSITE[g.handle];
  if (!fixed) return g.start;
  return { ...g.start, ...boxBetween(fixed(g.start), g.pointer) };
}

export function resizeSegment<T extends Segment>(g: ResizeGesture<T>): T {
  if (g.handle === "p1") return { ...g.start, x1: g.pointer.x, y1: g.pointer.y };
  if (g.handle === "p2") return { ...g.start, x2: g.pointer.x, y2: g.pointer.y };
  return g.start;
}

export function hitSegment(s: Segment, p: Point, halfWidth: number, slop: number): boolean {
  return distanceToSegment(p, s) <= halfWidth + slop;
}

export function hitBox(b: Box, p: Point, slop: number): boolean {
  return insideBox(p, b, slop);
}

export function normalisedBox(b: Box): Box {
  return boxBetween({ x: b.x, y: b.y }, { x: b.x + b.w, y: b.y + b.h });
}

// The geometry every box kind shares (bounds, move, corner handles, resize), and that of every
// segment kind (two end handles).
export const BOX_GEOMETRY = { bounds: normalisedBox, move: moveBox, handles: boxHandles, resize: resizeBox } as const;
export const SEGMENT_GEOMETRY = {
  bounds: segmentBox,
  move: moveSegment,
  handles: segmentHandles,
  resize: resizeSegment,
} as const;

// The outlined kinds' pen: the mark's colour and width, round ends and joins.
export function setStroke(ctx: Context2D, m: { readonly color: string; readonly width: number }): void {
  ctx.strokeStyle = m.color;
  ctx.lineWidth = m.width;
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
}
