// Size rules: marks scale with the image, so a 4K capture gets strokes, badges and texts that
// read like those of a small one. Every rule depends on the longest side M of the natural image.
import type { Box, ImageSize } from "../annotations/types";

// Nearest integer with halves going up (towards positive infinity), as everywhere in the editor.
export function roundHalfUp(x: number): number {
  return Math.floor(x + 0.5);
}

export function longestSide(image: ImageSize): number {
  return Math.max(image.width, image.height);
}

export const TEXT_SCALES = { s: 0.65, m: 1, l: 1.6, xl: 2.4 } as const;
export const STROKE_SCALES = { s: 0.6, m: 1, l: 1.6 } as const;
export type TextScaleId = keyof typeof TEXT_SCALES;
export type StrokeScaleId = keyof typeof STROKE_SCALES;

// An id outside the list counts as 1.
export function textScaleOf(id: string): number {
  return Object.hasOwn(TEXT_SCALES, id) ? TEXT_SCALES[id as TextScaleId] : 1;
}

export function strokeScaleOf(id: string): number {
  return Object.hasOwn(STROKE_SCALES, id) ? STROKE_SCALES[id as StrokeScaleId] : 1;
}

export function strokeBase(image: ImageSize): number {
  return Math.max(roundHalfUp(longestSide(image) * 0.005), 4);
}

// Width of a new arrow, line, rectangle or ellipse (not rounded again).
export function strokeWidth(image: ImageSize, strokeScale: string): number {
  return strokeBase(image) * strokeScaleOf(strokeScale);
}

export function badgeRadius(image: ImageSize): number {
  return Math.max(roundHalfUp(longestSide(image) * 0.018), 14);
}

export function textSize(image: ImageSize, textScale: string): number {
  return roundHalfUp(Math.max(roundHalfUp(longestSide(image) * 0.025), 16) * textScaleOf(textScale));
}

export function measureLineWidth(image: ImageSize): number {
  return Math.max(roundHalfUp(longestSide(image) * 0.0018), 2);
}

export function measureLabelSize(image: ImageSize): number {
  return Math.max(roundHalfUp(longestSide(image) * 0.014), 11);
}

export const DEFAULT_BLUR_STRENGTH = 2.5;

// Both the pixel block of pixelation and the sigma of blurring.
export function blurBlock(image: ImageSize, strength: number = DEFAULT_BLUR_STRENGTH): number {
  // A strength that is not a number (a damaged file) counts as the default, never as no blur.
  const s = Number.isFinite(strength) ? strength : DEFAULT_BLUR_STRENGTH;
  return Math.max(6, roundHalfUp(longestSide(image) * 0.012 * s));
}

export function spotlightFeather(box: Box): number {
  return Math.max(8, roundHalfUp(Math.min(box.w, box.h) * 0.12));
}

// Line width of a blur mark's border: the exported image uses the stroke base, the stage a
// thinner line.
export function blurBorderWidth(image: ImageSize, stage: boolean): number {
  return stage ? Math.max(2, roundHalfUp(longestSide(image) * 0.0025)) : strokeBase(image);
}

// Selection handles on the stage, in image pixels.
export function handleRadius(image: ImageSize): number {
  return Math.max(strokeBase(image) * 1.8, 12);
}

// Offset of a duplicated mark on both axes.
export function duplicateOffset(image: ImageSize): number {
  return Math.max(10, roundHalfUp(longestSide(image) * 0.02));
}

// Smallest marks the tools keep: segments by length, boxes by both sides.
export const MIN_SEGMENT_LENGTH = 8;
export const MIN_BOX_SIDE = 12;
