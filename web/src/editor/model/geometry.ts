// Geometry shared by the stage and the compositor: arrow heads, tapered bodies, measure ticks,
// boxes between two points, hit distances.
import type { ArrowStyle, Box, Point, Segment } from "../annotations/types";

export function boxBetween(a: Point, b: Point): Box {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), w: Math.abs(b.x - a.x), h: Math.abs(b.y - a.y) };
}

export function segmentBox(s: Segment): Box {
  return boxBetween({ x: s.x1, y: s.y1 }, { x: s.x2, y: s.y2 });
}

export function segmentLength(s: Segment): number {
  return Math.hypot(s.x2 - s.x1, s.y2 - s.y1);
}

export function distance(a: Point, b: Point): number {
  return Math.hypot(b.x - a.x, b.y - a.y);
}

export function distanceToSegment(p: Point, s: Segment): number {
  const dx = s.x2 - s.x1;
  const dy = s.y2 - s.y1;
  const len2 = dx * dx + dy * dy;
  const t = len2 === 0 ? 0 : Math.max(0, Math.min(1, ((p.x - s.x1) * dx + (p.y - s.y1) * dy) / len2));
  return Math.hypot(p.x - (s.x1 + t * dx), p.y - (s.y1 + t * dy));
}

export function insideBox(p: Point, b: Box, slop: number): boolean {
  return p.x >= b.x - slop && p.x <= b.x + b.w + slop && p.y >= b.y - slop && p.y <= b.y + b.h + slop;
}

export function boxesOverlap(a: Box, b: Box): boolean {
  return a.x < b.x + b.w && a.x + a.w > b.x && a.y < b.y + b.h && a.y + a.h > b.y;
}

export interface ArrowHead {
  readonly tip: Point;
  readonly left: Point;
  readonly right: Point;
  // Classic and tapered heads are filled triangles, open heads a stroked chevron.
  readonly filled: boolean;
}

export function arrowHeadLength(width: number, style: ArrowStyle): number {
  return style === "taper" ? Math.max(width * 5, 16) : Math.max(width * 4.2, 13);
}

export function arrowHead(s: Segment, width: number, style: ArrowStyle = "classic"): ArrowHead {
  const a = Math.atan2(s.y2 - s.y1, s.x2 - s.x1);
  const len = arrowHeadLength(width, style);
  const half = style === "taper" ? Math.PI / 5.5 : Math.PI / 7;
  return {
    tip: { x: s.x2, y: s.y2 },
    left: { x: s.x2 - len * Math.cos(a - half), y: s.y2 - len * Math.sin(a - half) },
    right: { x: s.x2 - len * Math.cos(a + half), y: s.y2 - len * Math.sin(a + half) },
    filled: style !== "open",
  };
}

// The filled quadrilateral of a tapered arrow (tail side first), or null when the arrow is no
// longer than its head and only the head is drawn.
export function taperBody(s: Segment, width: number): readonly Point[] | null {
  const len = segmentLength(s);
  const head = Math.max(width * 5, 16);
  if (len <= head) return null;
  const ux = (s.x2 - s.x1) / len;
  const uy = (s.y2 - s.y1) / len;
  const nx = -uy;
  const ny = ux;
  const bx = s.x1 + ux * (len - 0.8 * head);
  const by = s.y1 + uy * (len - 0.8 * head);
  const tw = 1.15 * width;
  const hw = Math.max(0.3 * width, 1.5);
  return [
    { x: s.x1 + nx * tw, y: s.y1 + ny * tw },
    { x: bx + nx * hw, y: by + ny * hw },
    { x: bx - nx * hw, y: by - ny * hw },
    { x: s.x1 - nx * tw, y: s.y1 - ny * tw },
  ];
}

// The two end ticks of a measured distance, each as [from, to].
export function measureTicks(s: Segment, width: number): readonly [Point, Point][] {
  const len = segmentLength(s) || 1;
  const dx = (s.x2 - s.x1) / len;
  const dy = (s.y2 - s.y1) / len;
  const nx = -dy;
  const ny = dx;
  const t = Math.max(width * 2.4, 6);
  return [
    { x: s.x1, y: s.y1 },
    { x: s.x2, y: s.y2 },
  ].map((p) => [
    { x: p.x + t * nx, y: p.y + t * ny },
    { x: p.x - t * nx, y: p.y - t * ny },
  ]);
}

// Whole pixels of the image that a box covers (floor of the start, ceiling of the end, clipped),
// or null when less than one pixel is left.
export interface PixelRegion {
  readonly x: number;
  readonly y: number;
  readonly w: number;
  readonly h: number;
}

export function pixelRegion(b: Box, image: { width: number; height: number }): PixelRegion | null {
  if (!(b.w >= 1 && b.h >= 1)) return null;
  const x0 = Math.max(0, Math.floor(b.x));
  const y0 = Math.max(0, Math.floor(b.y));
  const x1 = Math.min(image.width, Math.ceil(b.x + b.w));
  const y1 = Math.min(image.height, Math.ceil(b.y + b.h));
  if (x1 - x0 < 1 || y1 - y0 < 1) return null;
  return { x: x0, y: y0, w: x1 - x0, h: y1 - y0 };
}
