// The stage's scale: the fitted scale of the image in the stage times the user's zoom factor z
// (1 to 8). Pure arithmetic; the stage keeps z and the scroll position.
export const ZOOM_MIN = 1;
export const ZOOM_MAX = 8;
export const ZOOM_STEP = 1.4;
const WHEEL_RATE = 0.0015;
// Small images are enlarged at most twice to fit.
const FIT_LIMIT = 2;

export interface Size {
  readonly width: number;
  readonly height: number;
}

export function clampZoom(z: number): number {
  if (!Number.isFinite(z)) return ZOOM_MIN;
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z));
}

export function fitScale(stage: Size, image: Size): number {
  if (image.width <= 0 || image.height <= 0 || stage.width <= 0 || stage.height <= 0) return 1;
  return Math.min(stage.width / image.width, stage.height / image.height, FIT_LIMIT);
}

export function shownScale(fit: number, z: number): number {
  return fit * z;
}

// The percentage button's label: the shown scale as a rounded percentage.
export function percentLabel(fit: number, z: number): string {
  return `${Math.floor(shownScale(fit, z) * 100 + 0.5)}%`;
}

// Ctrl + wheel: z ← z × e^(−deltaY × 0.0015), kept within 1 to 8.
export function wheelZoom(z: number, deltaY: number): number {
  return clampZoom(z * Math.exp(-deltaY * WHEEL_RATE));
}

export function zoomIn(z: number): number {
  return clampZoom(z * ZOOM_STEP);
}

export function zoomOut(z: number): number {
  return clampZoom(z / ZOOM_STEP);
}

export function canZoomIn(z: number): boolean {
  return z < ZOOM_MAX;
}

export function canZoomOut(z: number): boolean {
  return z > ZOOM_MIN;
}

// The percentage button: at z = 1 it goes to actual size (1 / fit, within the limits, so an image
// already shown enlarged stays at fit); otherwise back to the fit, scrolled to the top left.
export function percentButton(z: number, fit: number): { z: number; toTopLeft: boolean } {
  if (z === ZOOM_MIN) return { z: clampZoom(fit > 0 ? 1 / fit : 1), toTopLeft: false };
  return { z: ZOOM_MIN, toTopLeft: true };
}

// The scroll position that keeps the image point under `anchor` (a point of the viewport, in
// CSS pixels from its top left) in place when the shown scale goes from `before` to `after`.
// `pad` is the offset of the image inside the scrolled content (it is centred when smaller).
export function anchoredScroll(
  scroll: { left: number; top: number },
  anchor: { x: number; y: number },
  padBefore: { x: number; y: number },
  padAfter: { x: number; y: number },
  before: number,
  after: number,
): { left: number; top: number } {
  const ix = (scroll.left + anchor.x - padBefore.x) / before;
  const iy = (scroll.top + anchor.y - padBefore.y) / before;
  return {
    left: Math.max(0, ix * after + padAfter.x - anchor.x),
    top: Math.max(0, iy * after + padAfter.y - anchor.y),
  };
}
