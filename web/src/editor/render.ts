// The one drawing of marks over an image, used by the compositor (export) and the stage (on
// screen, through a scaled context). Kinds are drawn in a fixed order: blur and pixelation,
// spotlights together, highlights, rectangles and ellipses, arrows and lines, badges,
// measurements, texts; within a kind the list order applies.
import { KINDS, kindOf, type Context2D, type DrawTarget } from "./annotations";
import { spotlightPath } from "./annotations/kinds/spotlight";
import type { Annotation, BlurMark, ImageSize, SpotlightMark } from "./annotations/types";
import { blurChannels, blurReach, gaussianBlur, gaussianBlurInside } from "./blur";
import { boxesOverlap, pixelRegion } from "./model/geometry";
import { drawOrder } from "./model/order";
import { blurBlock, DEFAULT_BLUR_STRENGTH, roundHalfUp, spotlightFeather } from "./model/sizes";
import { copyRegion, expandCells, pasteRegion, pixelCells, type PixelData, type Rect } from "./pixels";
import type { Surface, SurfaceFactory } from "./surface";

export { drawOrder } from "./model/order";

// Pixels of the image that blur marks read. `live` sources read what has been drawn so far
// (the compositor's own surface); the others hold the sharp image, and earlier blur results are
// laid over what they answer.
export interface PixelSource {
  readonly width: number;
  readonly height: number;
  readonly live: boolean;
  read(r: Rect): Uint8ClampedArray;
}

export function sharpSource(img: PixelData): PixelSource {
  return { width: img.width, height: img.height, live: false, read: (r) => copyRegion(img, r) };
}

// The compositor's surface as it stands (its transform must be the identity).
export function surfaceSource(ctx: Context2D, image: ImageSize): PixelSource {
  return { width: image.width, height: image.height, live: true, read: (r) => ctx.getImageData(r.x, r.y, r.w, r.h).data };
}

// Results of blur marks and spotlights kept between redraws of the stage, keyed by everything
// they depend on; a redraw that no longer uses an entry drops it.
export class RenderCache {
  private owner: unknown = null;
  private readonly entries = new Map<string, unknown>();
  private readonly used = new Set<string>();

  begin(owner: unknown): void {
    if (owner !== this.owner) {
      this.entries.clear();
      this.owner = owner;
    }
    this.used.clear();
  }

  take<T>(key: string, make: () => T): T {
    this.used.add(key);
    if (this.entries.has(key)) return this.entries.get(key) as T;
    const value = make();
    this.entries.set(key, value);
    return value;
  }

  end(): void {
    for (const k of [...this.entries.keys()]) if (!this.used.has(k)) this.entries.delete(k);
  }

  clear(): void {
    this.entries.clear();
    this.used.clear();
    this.owner = null;
  }

  get size(): number {
    return this.entries.size;
  }
}

export interface RenderOptions {
  readonly image: ImageSize;
  // On screen (thinner blur border, spotlight outlines, cached layers) or the exported image.
  readonly stage: boolean;
  // A mark not drawn (the text being edited).
  readonly skipId?: string;
  readonly cache?: RenderCache;
  readonly makeSurface: SurfaceFactory;
}

interface BlurResult {
  readonly key: string;
  readonly region: Rect;
  // The region's new pixels (computed when asked: the stage draws pixelation from its cells).
  patch(): Uint8ClampedArray;
  // What the stage draws: the region's pixels, the cells scaled up with hard edges, or a coarse
  // blur of the grown block scaled up smoothly and clipped to the region.
  readonly layer: Surface | null;
  readonly pixelated: boolean;
  readonly cells: { readonly w: number; readonly h: number };
  readonly area: Rect;
}

function once<T>(f: () => T): () => T {
  let done = false;
  let v: T;
  return () => {
    if (!done) {
      v = f();
      done = true;
    }
    return v;
  };
}

function surfaceWith(make: SurfaceFactory, px: Uint8ClampedArray, w: number, h: number): Surface | null {
  const s = make(w, h);
  if (!s.ctx) return null;
  const img = s.ctx.createImageData(w, h);
  img.data.set(px);
  s.ctx.putImageData(img, 0, 0);
  return s;
}

function growRegion(r: Rect, m: number, image: ImageSize): Rect {
  const x = Math.max(0, r.x - m);
  const y = Math.max(0, r.y - m);
  return { x, y, w: Math.min(image.width, r.x + r.w + m) - x, h: Math.min(image.height, r.y + r.h + m) - y };
}

// The block a blur mark reads around its region: 3 sigma, or less where the three boxes reach
// less far (pixels beyond their reach leave the region's result unchanged); pixelation reads
// only the region.
function sampleArea(region: Rect, pixelated: boolean, sigma: number, image: ImageSize): Rect {
  return pixelated ? region : growRegion(region, Math.min(Math.ceil(3 * sigma), blurReach(sigma)), image);
}

function computeBlur(
  mark: BlurMark,
  region: Rect,
  source: PixelSource,
  earlier: readonly BlurResult[],
  key: string,
  opts: RenderOptions,
): BlurResult {
  const { image } = opts;
  const sigma = blurBlock(image, mark.strength ?? DEFAULT_BLUR_STRENGTH);
  const pixelated = (mark.mode ?? "pixel") === "pixel";
  const read = sampleArea(region, pixelated, sigma, image);
  const px = source.read(read);
  if (!source.live) for (const e of earlier) pasteRegion(px, read, e.patch(), e.region);
  if (pixelated) {
    const cw = Math.max(1, roundHalfUp(region.w / sigma));
    const ch = Math.max(1, roundHalfUp(region.h / sigma));
    const cells = pixelCells(px, region.w, region.h, cw, ch);
    return {
      key,
      region,
      pixelated,
      cells: { w: cw, h: ch },
      area: region,
      patch: once(() => expandCells(cells, cw, ch, region.w, region.h)),
      layer: opts.stage ? surfaceWith(opts.makeSurface, cells, cw, ch) : null,
    };
  }
  // Only the region's own pixels are written back: the blur is computed only where they need it.
  // (Blurs `px` in place: the coarse layer below is taken from it first.)
  const exact = once(() => {
    gaussianBlurInside(px, read.w, read.h, sigma, { x: region.x - read.x, y: region.y - read.y, w: region.w, h: region.h });
    const own = new Uint8ClampedArray(region.w * region.h * 4);
    pasteRegion(own, region, px, read);
    return own;
  });
  // On screen a wide blur is worked out on cells of a sixth of its sigma and scaled up smoothly:
  // the same picture at a fraction of the work, so dragging a blur mark stays fluid.
  const f = opts.stage ? Math.floor(sigma / 6) : 1;
  if (f >= 2) {
    const cw = Math.ceil(read.w / f);
    const ch = Math.ceil(read.h / f);
    const small = pixelCells(px, read.w, read.h, cw, ch);
    gaussianBlur(small, cw, ch, sigma / f);
    return { key, region, pixelated, cells: { w: cw, h: ch }, area: read, patch: exact, layer: surfaceWith(opts.makeSurface, small, cw, ch) };
  }
  return {
    key,
    region,
    pixelated,
    cells: { w: region.w, h: region.h },
    area: region,
    patch: exact,
    layer: opts.stage ? surfaceWith(opts.makeSurface, exact(), region.w, region.h) : null,
  };
}

function drawBlurResult(ctx: Context2D, r: BlurResult, stage: boolean): void {
  const { x, y, w, h } = r.region;
  if (!stage) {
    // Written, not blended: no trace of the sharp pixels stays under the new ones.
    const img = ctx.createImageData(w, h);
    img.data.set(r.patch());
    ctx.putImageData(img, x, y);
    return;
  }
  if (!r.layer) {
    ctx.fillStyle = "rgba(0, 0, 0, 0.3)";
    ctx.fillRect(x, y, w, h);
    return;
  }
  ctx.save();
  if (r.area !== r.region) {
    ctx.beginPath();
    ctx.rect(x, y, w, h);
    ctx.clip();
  }
  ctx.imageSmoothingEnabled = !r.pixelated;
  ctx.drawImage(r.layer.canvas, 0, 0, r.cells.w, r.cells.h, r.area.x, r.area.y, r.area.w, r.area.h);
  ctx.restore();
}

function drawBlurs(ctx: Context2D, source: PixelSource, blurs: readonly BlurMark[], opts: RenderOptions): void {
  const target: DrawTarget = { image: opts.image, stage: opts.stage };
  const done: BlurResult[] = [];
  for (const m of blurs) {
    const region = pixelRegion(m, opts.image);
    if (!region) continue;
    const strength = m.strength ?? DEFAULT_BLUR_STRENGTH;
    const mode = m.mode ?? "pixel";
    const read = sampleArea(region, mode === "pixel", blurBlock(opts.image, strength), opts.image);
    // Each blur sees the earlier ones it reads: their results are part of its key.
    const earlier = done.filter((e) => boxesOverlap(e.region, read));
    const key = `b:${mode}:${strength}:${region.x},${region.y},${region.w},${region.h}[${earlier.map((e) => e.key).join("|")}]`;
    const make = () => computeBlur(m, region, source, earlier, key, opts);
    const result = opts.cache ? opts.cache.take(key, make) : make();
    done.push(result);
    ctx.save();
    drawBlurResult(ctx, result, opts.stage);
    kindOf(KINDS, m).draw(ctx, m, target);
    ctx.restore();
  }
}

interface SpotlightLayer {
  readonly surface: Surface;
  // Image pixels per cell of the layer.
  readonly cell: number;
  readonly cols: number;
  readonly rows: number;
}

// How coarse the darkening's grid may be: the feathered edge is smooth over several pixels, so
// a cell of a sixth of the feather loses nothing visible; large images are kept near a million
// cells.
export function spotlightCell(image: ImageSize, feather: number): number {
  return Math.max(1, Math.floor(feather / 6), Math.ceil(Math.sqrt((image.width * image.height) / 1_000_000)));
}

// The darkening of every spotlight at once: black at the strongest dim over the whole image,
// with every spotlight's shape cut out (the mask blurred by the widest feather). Worked out on a
// grid of `cell`-pixel cells and drawn scaled up with smoothing, which keeps the soft edges.
function spotlightLayer(spots: readonly SpotlightMark[], opts: RenderOptions): SpotlightLayer | null {
  const { image } = opts;
  const dim = Math.max(...spots.map((s) => s.dim));
  const feather = Math.max(...spots.map((s) => spotlightFeather(s)));
  const cell = spotlightCell(image, feather);
  const cols = Math.ceil(image.width / cell);
  const rows = Math.ceil(image.height / cell);
  const surface = opts.makeSurface(cols, rows);
  const c = surface.ctx;
  if (!c) return null;
  c.save();
  c.scale(1 / cell, 1 / cell);
  c.fillStyle = "#ffffff";
  for (const s of spots) {
    spotlightPath(c, s);
    c.fill();
  }
  c.restore();
  const img = c.getImageData(0, 0, cols, rows);
  const n = cols * rows;
  const mask = new Uint8Array(n);
  for (let i = 0; i < n; i++) mask[i] = img.data[i * 4 + 3];
  blurChannels(mask, cols, rows, feather / cell, 1);
  // Black at the dim's opacity with the mask cut out of it (destination-out).
  const a0 = roundHalfUp(dim * 255);
  const out = c.createImageData(cols, rows);
  for (let i = 0; i < n; i++) out.data[i * 4 + 3] = roundHalfUp((a0 * (255 - mask[i])) / 255);
  c.putImageData(out, 0, 0);
  return { surface, cell, cols, rows };
}

function drawSpotlights(ctx: Context2D, spots: readonly SpotlightMark[], opts: RenderOptions): void {
  if (spots.length === 0) return;
  const key = `s:${opts.image.width}x${opts.image.height}:${spots.map((s) => `${s.shape},${s.dim},${s.x},${s.y},${s.w},${s.h}`).join("|")}`;
  const make = () => spotlightLayer(spots, opts);
  const layer = opts.cache ? opts.cache.take(key, make) : make();
  if (!layer) return;
  ctx.save();
  ctx.imageSmoothingEnabled = true;
  ctx.drawImage(layer.surface.canvas, 0, 0, layer.cols, layer.rows, 0, 0, layer.cols * layer.cell, layer.rows * layer.cell);
  ctx.restore();
}

function isSource(s: PixelData | PixelSource): s is PixelSource {
  return typeof (s as PixelSource).read === "function";
}

// Draws every mark over an image already drawn on `ctx`, whose transform maps image pixels.
// `source` holds the image's own pixels for the blur marks (never the scaled screen).
export function renderMarks(
  ctx: Context2D,
  source: PixelData | PixelSource,
  marks: readonly Annotation[],
  opts: RenderOptions,
): void {
  const pixels = isSource(source) ? source : sharpSource(source);
  const target: DrawTarget = { image: opts.image, stage: opts.stage };
  const shown = marks.filter((m) => m.id !== opts.skipId);
  opts.cache?.begin(isSource(source) ? null : source);
  try {
    drawBlurs(ctx, pixels, shown.filter((m): m is BlurMark => m.type === "blur"), opts);
    const spots = shown.filter((m): m is SpotlightMark => m.type === "spotlight" && m.w >= 1 && m.h >= 1);
    drawSpotlights(ctx, spots, opts);
    ctx.save();
    ctx.lineCap = "round";
    ctx.lineJoin = "round";
    for (const m of drawOrder(shown)) {
      if (m.type === "blur") continue;
      ctx.save();
      kindOf(KINDS, m).draw(ctx, m, target);
      ctx.restore();
    }
    ctx.restore();
  } finally {
    opts.cache?.end();
  }
}
