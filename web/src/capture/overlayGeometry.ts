// The overlay page's geometry: the selection in CSS pixels and its conversion to the physical
// pixels of the frozen screen.
export interface Point {
  x: number;
  y: number;
}

// CSS pixels of the page.
export interface CssRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

// Physical pixels from the monitor's top-left corner (the frozen screen's origin).
export interface PhysicalRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export const MIN_SELECTION = 6;

export function normalised(start: Point, current: Point): CssRect {
  return {
    x: Math.min(start.x, current.x),
    y: Math.min(start.y, current.y),
    w: Math.abs(current.x - start.x),
    h: Math.abs(current.y - start.y),
  };
}

// Nearest integer, halves upwards.
export function roundHalfUp(v: number): number {
  return Math.floor(v + 0.5);
}

// A finite factor greater than 0 (a pixel ratio or a monitor's scale), else 1.
export function deviceRatio(ratio: number | undefined): number {
  return typeof ratio === "number" && Number.isFinite(ratio) && ratio > 0 ? ratio : 1;
}

// Physical pixels per CSS pixel of the overlay page, read from the frozen screen: the picture
// is the monitor at its physical size stretched over the whole page, so its natural width over
// its shown width is the ratio, whatever makes it so (GTK's integer scale, or the zoom WebKit
// applies from Xft.dpi, which devicePixelRatio does not show). `fallback` when either is unknown.
export function frozenRatio(naturalWidth: number, shownWidth: number, fallback: number | undefined): number {
  return naturalWidth > 0 && shownWidth > 0 && Number.isFinite(naturalWidth / shownWidth)
    ? naturalWidth / shownWidth
    : deviceRatio(fallback);
}

export function toPhysical(r: CssRect, ratio: number): PhysicalRect {
  return { x: roundHalfUp(r.x * ratio), y: roundHalfUp(r.y * ratio), w: roundHalfUp(r.w * ratio), h: roundHalfUp(r.h * ratio) };
}

// Too small a selection (a click included) cancels.
export function isTooSmall(r: CssRect | null): boolean {
  return !r || r.w < MIN_SELECTION || r.h < MIN_SELECTION;
}

export function showsSizeLabel(r: CssRect): boolean {
  return r.w > 40 && r.h > 18;
}

export function sizeLabel(r: CssRect): string {
  return `${Math.round(r.w)} × ${Math.round(r.h)}`;
}

export function overlayIdOf(id: string | null | undefined): number {
  const n = Number.parseInt(id ?? "", 10);
  return Number.isFinite(n) && n >= 0 ? n : 0;
}
