// Thumbnails of the capture strip: a small PNG per image and size, made one at a time and kept
// for the 32 most recently used.
import { decodedImage, scaledCanvas } from "../editor/surface";

export const THUMB_BOX = { width: 312, height: 52 } as const;
export const THUMB_CACHE_SIZE = 32;

export function targetSize(dpr: number | undefined): { width: number; height: number } {
  const r = dpr && dpr > 0 ? dpr : 1;
  return { width: Math.ceil(THUMB_BOX.width * r), height: Math.ceil(THUMB_BOX.height * r) };
}

// Never enlarged; each side at least 1.
export function resultSize(w: number, h: number, tw: number, th: number): { width: number; height: number } {
  if (w <= 0 || h <= 0) return { width: 1, height: 1 };
  const s = Math.min(1, tw / w, th / h);
  return { width: Math.max(1, Math.round(w * s)), height: Math.max(1, Math.round(h * s)) };
}

// The halving steps drawn before the last one, for images over 4 times the result.
export function halvingSteps(w: number, h: number, rw: number, rh: number): { width: number; height: number }[] {
  const steps: { width: number; height: number }[] = [];
  if (!(w > 4 * rw || h > 4 * rh)) return steps;
  let cw = w;
  let ch = h;
  for (;;) {
    const nw = Math.ceil(cw / 2);
    const nh = Math.ceil(ch / 2);
    if (nw < rw || nh < rh) break;
    steps.push({ width: nw, height: nh });
    cw = nw;
    ch = nh;
  }
  return steps;
}

// The image text's fingerprint: its length and two 32-bit hashes in base 36, over a sample of the
// text and its last 512 characters.
export function fingerprint(text: string): string {
  const n = text.length;
  let h1 = 2166136261 >>> 0;
  let h2 = 16777619 >>> 0;
  const take = (c: number) => {
    h1 = Math.imul(h1 ^ c, 16777619) >>> 0;
    const before = h2;
    h2 = (Math.imul(h2 ^ c, 1540483477) >>> 0) ^ (before >>> 15);
    h2 >>>= 0;
  };
  const headEnd = Math.max(0, n - 512);
  const step = Math.max(1, Math.floor(headEnd / 8192));
  for (let i = 0; i < headEnd; i += step) take(text.charCodeAt(i));
  for (let i = headEnd; i < n; i++) take(text.charCodeAt(i));
  return `${n}:${h1.toString(36)}:${h2.toString(36)}`;
}

export function cacheKey(text: string, tw: number, th: number): string {
  return `${fingerprint(text)}|${tw}x${th}`;
}

export class LruCache<V> {
  private map = new Map<string, V>();
  constructor(private readonly limit: number) {}
  get(key: string): V | undefined {
    const v = this.map.get(key);
    if (v !== undefined) {
      this.map.delete(key);
      this.map.set(key, v);
    }
    return v;
  }
  set(key: string, value: V): void {
    this.map.delete(key);
    this.map.set(key, value);
    while (this.map.size > this.limit) this.map.delete(this.map.keys().next().value as string);
  }
  get size(): number {
    return this.map.size;
  }
}

export type Draw = (image: string, width: number, height: number) => Promise<string | null>;

// Renders run one at a time in request order; a request for a key being rendered joins it.
export function createThumbnailRenderer(draw: Draw, dpr: () => number | undefined) {
  const cache = new LruCache<string>(THUMB_CACHE_SIZE);
  const pending = new Map<string, Promise<string | null>>();
  let queue: Promise<unknown> = Promise.resolve();
  return {
    cached(image: string): string | undefined {
      const t = targetSize(dpr());
      return cache.get(cacheKey(image, t.width, t.height));
    },
    render(image: string): Promise<string | null> {
      const t = targetSize(dpr());
      const key = cacheKey(image, t.width, t.height);
      const hit = cache.get(key);
      if (hit) return Promise.resolve(hit);
      const joined = pending.get(key);
      if (joined) return joined;
      const job = queue.then(() => draw(image, t.width, t.height)).catch(() => null);
      queue = job;
      const done = job.then((url) => {
        pending.delete(key);
        if (url) cache.set(key, url);
        return url;
      });
      pending.set(key, done);
      return done;
    },
  };
}

// Browser drawing: high-quality smoothing, halving steps for large images, a PNG data URL.
export async function drawThumbnail(image: string, tw: number, th: number): Promise<string | null> {
  const img = await decodedImage(image);
  const { width: rw, height: rh } = resultSize(img.naturalWidth, img.naturalHeight, tw, th);
  let source: CanvasImageSource = img;
  for (const step of halvingSteps(img.naturalWidth, img.naturalHeight, rw, rh)) {
    const c = scaledCanvas(source, step.width, step.height);
    if (!c) return null;
    source = c;
  }
  return scaledCanvas(source, rw, rh)?.toDataURL("image/png") ?? null;
}

export const thumbnailRenderer = createThumbnailRenderer(drawThumbnail, () => globalThis.devicePixelRatio);
