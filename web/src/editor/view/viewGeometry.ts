// Where the image sits on the stage: the scrolled content's size, the padding that centres a
// smaller image, and the conversions between stage (CSS pixels of the viewport) and image pixels.
import type { ImageSize, Point } from "../annotations/types";

export interface View {
  readonly viewport: { width: number; height: number }; // CSS pixels
  readonly image: ImageSize; // natural pixels
  readonly scale: number; // shown scale: CSS pixels per image pixel
  readonly scroll: { left: number; top: number };
}

export function contentSize(v: Pick<View, "viewport" | "image" | "scale">): { width: number; height: number } {
  // Whole pixels: a fraction over the viewport would show scroll bars for nothing.
  return {
    width: Math.max(v.viewport.width, Math.floor(v.image.width * v.scale)),
    height: Math.max(v.viewport.height, Math.floor(v.image.height * v.scale)),
  };
}

export function padding(v: Pick<View, "viewport" | "image" | "scale">): { x: number; y: number } {
  return {
    x: Math.max(0, (v.viewport.width - v.image.width * v.scale) / 2),
    y: Math.max(0, (v.viewport.height - v.image.height * v.scale) / 2),
  };
}

// A point of the viewport (CSS pixels from its top left) in image pixels, unclamped.
export function toImage(v: View, p: Point): Point {
  const pad = padding(v);
  return { x: (p.x + v.scroll.left - pad.x) / v.scale, y: (p.y + v.scroll.top - pad.y) / v.scale };
}

export function clampToImage(p: Point, image: ImageSize): Point {
  return { x: Math.min(image.width, Math.max(0, p.x)), y: Math.min(image.height, Math.max(0, p.y)) };
}

// The transform that maps image pixels onto the viewport's backing store (device pixels).
export function imageTransform(v: View, dpr: number): [number, number, number, number, number, number] {
  const pad = padding(v);
  const k = v.scale * dpr;
  return [k, 0, 0, k, (pad.x - v.scroll.left) * dpr, (pad.y - v.scroll.top) * dpr];
}
