// The crop tool's rectangle: its eight handles, what a press starts and how a drag changes it.
// Pure; coordinates in image pixels.
import type { Box, ImageSize, Point } from "../annotations/types";
import { MIN_BOX_SIDE } from "../model/sizes";

export type CropHandle = "nw" | "n" | "ne" | "e" | "se" | "s" | "sw" | "w";

export type CropGesture =
  | { kind: "edges"; handle: CropHandle; start: Box }
  | { kind: "move"; start: Box; from: Point }
  | { kind: "new"; from: Point };

export function fullRect(image: ImageSize): Box {
  return { x: 0, y: 0, w: image.width, h: image.height };
}

export function isFullRect(r: Box, image: ImageSize): boolean {
  return r.x <= 0 && r.y <= 0 && r.x + r.w >= image.width && r.y + r.h >= image.height;
}

export function cropHandles(r: Box): { id: CropHandle; x: number; y: number }[] {
  const cx = r.x + r.w / 2;
  const cy = r.y + r.h / 2;
  const x2 = r.x + r.w;
  const y2 = r.y + r.h;
  return [
    { id: "nw", x: r.x, y: r.y },
    { id: "n", x: cx, y: r.y },
    { id: "ne", x: x2, y: r.y },
    { id: "e", x: x2, y: cy },
    { id: "se", x: x2, y: y2 },
    { id: "s", x: cx, y: y2 },
    { id: "sw", x: r.x, y: y2 },
    { id: "w", x: r.x, y: cy },
  ];
}

// What a press at `p` starts: a handle within `reach` moves its edges; the inside moves the
// rectangle (unless it is the whole image); anywhere else a new rectangle begins.
export function cropPress(rect: Box | null, p: Point, reach: number, image: ImageSize): CropGesture {
  if (rect) {
    let best: { id: CropHandle; d: number } | null = null;
    for (const h of cropHandles(rect)) {
      const d = Math.hypot(h.x - p.x, h.y - p.y);
      if (d <= reach && (!best || d < best.d)) best = { id: h.id, d };
    }
    if (best) return { kind: "edges", handle: best.id, start: rect };
    const inside = p.x >= rect.x && p.x <= rect.x + rect.w && p.y >= rect.y && p.y <= rect.y + rect.h;
    if (inside && !isFullRect(rect, image)) return { kind: "move", start: rect, from: p };
  }
  return { kind: "new", from: p };
}

function clamp(v: number, lo: number, hi: number): number {
  return Math.min(hi, Math.max(lo, v));
}

function between(a: Point, b: Point): Box {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), w: Math.abs(b.x - a.x), h: Math.abs(b.y - a.y) };
}

// The rectangle while the pointer is at `p` (already clamped to the image).
export function cropDrag(g: CropGesture, p: Point, image: ImageSize): Box {
  switch (g.kind) {
    case "new":
      return between(g.from, p);
    case "move": {
      const { start } = g;
      const x = clamp(start.x + p.x - g.from.x, 0, Math.max(0, image.width - start.w));
      const y = clamp(start.y + p.y - g.from.y, 0, Math.max(0, image.height - start.h));
      return { x, y, w: start.w, h: start.h };
    }
    case "edges": {
      const { start, handle } = g;
      let x1 = start.x;
      let y1 = start.y;
      let x2 = start.x + start.w;
      let y2 = start.y + start.h;
      if (handle.includes("w")) x1 = p.x;
      if (handle.includes("e")) x2 = p.x;
      if (handle.includes("n")) y1 = p.y;
      if (handle.includes("s")) y2 = p.y;
      return between({ x: clamp(x1, 0, image.width), y: clamp(y1, 0, image.height) }, { x: clamp(x2, 0, image.width), y: clamp(y2, 0, image.height) });
    }
  }
}

// On release a new rectangle stays only when at least 12 × 12; edges and moves always stay.
export function cropRelease(g: CropGesture, r: Box): Box | null {
  if (g.kind === "new" && (r.w < MIN_BOX_SIDE || r.h < MIN_BOX_SIDE)) return null;
  return r;
}
