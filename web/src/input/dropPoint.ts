// Where a file dropped from another program landed, in the page's own pixels. The shell gives
// the point and the size of the window's content in physical pixels; the page may be zoomed by
// the display's dpi on top of its devicePixelRatio, so the two sizes give the true ratio.
export interface DropGeometry {
  position?: { x?: unknown; y?: unknown };
  size?: { width?: unknown; height?: unknown };
}

const positive = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v) && v > 0;

export function dropPoint(
  drop: DropGeometry | undefined,
  viewport: { width: number; height: number },
  devicePixelRatio: number,
): { x: number; y: number } | undefined {
  const x = drop?.position?.x;
  const y = drop?.position?.y;
  if (typeof x !== "number" || typeof y !== "number" || !Number.isFinite(x) || !Number.isFinite(y)) return undefined;
  const w = drop?.size?.width;
  const h = drop?.size?.height;
  if (positive(w) && positive(h) && viewport.width > 0 && viewport.height > 0) {
    return { x: (x * viewport.width) / w, y: (y * viewport.height) / h };
  }
  const ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
  return { x: x / ratio, y: y / ratio };
}
