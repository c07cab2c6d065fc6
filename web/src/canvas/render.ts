// Drawing the Canvas: a board or a carousel page onto a 2D surface (the view's preview and every
// export use the same drawing), the text colours, and the PNG, JPEG and PDF outputs.
import type { Context2D } from "../editor/annotations/kind";
import { FONT_STACK } from "../editor/annotations/kinds/shared";
import { composite, NO_CONTEXT_ERROR } from "../editor/composite";
import { canvasSurfaceFactory, loadedImage, type LoadedImage, type Surface, type SurfaceFactory } from "../editor/surface";
import {
  deckSize,
  LINE_HEIGHT,
  pageIsEmpty,
  planPage,
  type CanvasItem,
  type CarouselPage,
  type DeckTheme,
  type Measure,
  type PagePlan,
  type TextBlock,
} from "./model";

export type PdfQuality = "high" | "medium" | "low" | "png";
export const PDF_QUALITIES: readonly PdfQuality[] = ["high", "medium", "low", "png"];
export const JPEG_FACTOR: Record<Exclude<PdfQuality, "png">, number> = { high: 0.92, medium: 0.8, low: 0.62 };

export const EMPTY_DECK_ERROR = "the deck is empty — every page has no text and no images.";

// ---- colours -----------------------------------------------------------------------------------

// Relative luminance of a background (plain weights of the 0-1 channels); "transparent" and
// anything that is not a 3- or 6-digit hex colour count as white.
export function luminance(bg: string): number {
  const hex = bg.startsWith("#") ? bg.slice(1) : bg;
  if (!/^([0-9a-f]{3}|[0-9a-f]{6})$/i.test(hex)) return 1;
  const full = hex.length === 3 ? [...hex].map((c) => c + c).join("") : hex;
  const ch = (i: number) => parseInt(full.slice(i, i + 2), 16) / 255;
  return 0.2126 * ch(0) + 0.7152 * ch(2) + 0.0722 * ch(4);
}

export function contrastColour(bg: string): string {
  return luminance(bg) > 0.55 ? "#111827" : "#f8fafc";
}

export function textColours(scrim: boolean, bg: string, theme: DeckTheme | undefined): { title: string; body: string } {
  if (scrim) return { title: "#ffffff", body: "#ffffff" };
  const body = theme?.text || contrastColour(bg);
  return { title: theme?.accent || body, body };
}

// ---- drawing -----------------------------------------------------------------------------------

export function fontOf(weight: number, size: number): string {
  return `${weight} ${size}px ${FONT_STACK}`;
}

export function measureOn(ctx: Context2D): Measure {
  return (text, size, weight) => {
    ctx.font = fontOf(weight, size);
    return ctx.measureText(text).width;
  };
}

export type ImageLookup = (src: string) => CanvasImageSource | undefined;

function fillBackground(ctx: Context2D, W: number, H: number, bg: string): void {
  if (bg === "transparent") return;
  ctx.fillStyle = bg;
  ctx.fillRect(0, 0, W, H);
}

export function drawBoard(ctx: Context2D, items: readonly CanvasItem[], W: number, H: number, bg: string, images: ImageLookup): void {
  fillBackground(ctx, W, H, bg);
  for (const it of items) {
    const img = images(it.src);
    if (img) ctx.drawImage(img, it.x, it.y, it.w, it.h);
  }
}

function drawText(ctx: Context2D, block: TextBlock, colour: string, align: "left" | "center"): void {
  ctx.font = fontOf(block.weight, block.size);
  ctx.fillStyle = colour;
  ctx.textAlign = align;
  ctx.textBaseline = "alphabetic";
  const m = ctx.measureText("Hg");
  const ascent = m.actualBoundingBoxAscent || 0.8 * block.size;
  const descent = m.actualBoundingBoxDescent || 0.2 * block.size;
  const step = LINE_HEIGHT * block.size;
  const first = (step - (ascent + descent)) / 2 + ascent;
  const x = align === "center" ? block.x + block.w / 2 : block.x;
  block.lines.forEach((line, i) => ctx.fillText(line, x, block.y + first + i * step));
  ctx.textAlign = "left";
}

// Draws a page (without its annotations) and answers its plan.
export function drawPage(
  ctx: Context2D,
  page: CarouselPage,
  W: number,
  H: number,
  bg: string,
  theme: DeckTheme | undefined,
  images: ImageLookup,
): { plan: PagePlan; warnings: string[] } {
  fillBackground(ctx, W, H, bg);
  const planned = planPage(page, W, H, theme, measureOn(ctx));
  const plan = planned.plan;
  const boxes = page.layout === "free" || !page.layout ? page.items : plan.boxes;
  ctx.save();
  if (plan.cover) {
    ctx.beginPath();
    ctx.rect(0, 0, W, H);
    ctx.clip();
  }
  const count = Math.min(page.items.length, boxes.length);
  for (let k = 0; k < count; k++) {
    const img = images(page.items[k].src);
    const b = boxes[k];
    if (img) ctx.drawImage(img, b.x, b.y, b.w, b.h);
  }
  ctx.restore();
  if (plan.scrim) {
    const s = plan.scrim;
    const g = ctx.createLinearGradient(0, s.y, 0, s.y + s.h);
    g.addColorStop(0, "rgba(0,0,0,0)");
    g.addColorStop(0.45, "rgba(0,0,0,0.55)");
    g.addColorStop(1, "rgba(0,0,0,0.82)");
    ctx.fillStyle = g;
    ctx.fillRect(s.x, s.y, s.w, s.h);
  }
  const colours = textColours(!!plan.scrim, bg, theme);
  if (plan.title) drawText(ctx, plan.title, colours.title, plan.align);
  if (plan.body) drawText(ctx, plan.body, colours.body, plan.align);
  return { plan, warnings: planned.warnings };
}

// ---- the web view's side -----------------------------------------------------------------------

export type { LoadedImage } from "../editor/surface";

export interface RenderEnv {
  makeSurface: SurfaceFactory;
  loadImage(src: string): Promise<LoadedImage>;
  encode(surface: Surface, type: "image/png" | "image/jpeg", quality?: number): Promise<Uint8Array>;
  composite(image: string, annotations: CarouselPage["annotations"]): Promise<string>;
}

async function encode(surface: Surface, type: string, quality?: number): Promise<Uint8Array> {
  const c = surface.canvas;
  const blob =
    "convertToBlob" in c
      ? await c.convertToBlob({ type, quality })
      : await new Promise<Blob>((resolve, reject) =>
          (c as HTMLCanvasElement).toBlob((b) => (b ? resolve(b) : reject(new Error(`${type} encoding failed`))), type, quality),
        );
  return new Uint8Array(await blob.arrayBuffer());
}

export const defaultRenderEnv: RenderEnv = {
  makeSurface: canvasSurfaceFactory(false),
  loadImage: loadedImage,
  encode,
  composite,
};

export function bytesToBase64(bytes: Uint8Array): string {
  let s = "";
  const CHUNK = 0x8000;
  for (let i = 0; i < bytes.length; i += CHUNK) s += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  return btoa(s);
}

export function dataUrlBytes(dataUrl: string): Uint8Array {
  const b64 = dataUrl.slice(dataUrl.indexOf(",") + 1);
  const bin = atob(b64);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

const pngUrl = (bytes: Uint8Array) => "data:image/png;base64," + bytesToBase64(bytes);

// Loads every distinct source once; a source that cannot be loaded fails with the loader's error.
export async function loadSources(srcs: readonly string[], env: RenderEnv, cache = new Map<string, Promise<LoadedImage>>()): Promise<ImageLookup> {
  const unique = [...new Set(srcs)];
  const pending = unique.map((src) => {
    let p = cache.get(src);
    if (!p) {
      p = env.loadImage(src);
      cache.set(src, p);
    }
    return p;
  });
  const done = await Promise.all(pending);
  const loaded = new Map(unique.map((src, i) => [src, done[i].image]));
  return (src) => loaded.get(src);
}

function surfaceOf(env: RenderEnv, W: number, H: number): Surface & { ctx: Context2D } {
  const s = env.makeSurface(W, H);
  if (!s.ctx) throw new Error(NO_CONTEXT_ERROR);
  return s as Surface & { ctx: Context2D };
}

export async function renderBoard(items: readonly CanvasItem[], W: number, H: number, bg: string, env: RenderEnv = defaultRenderEnv): Promise<string> {
  const images = await loadSources(items.map((i) => i.src), env);
  const s = surfaceOf(env, W, H);
  drawBoard(s.ctx, items, W, H, bg, images);
  return pngUrl(await env.encode(s, "image/png"));
}

export interface RenderedPage {
  dataUrl: string;
  warnings: string[];
}

export async function renderPage(
  page: CarouselPage,
  W: number,
  H: number,
  bg: string,
  theme: DeckTheme | undefined,
  env: RenderEnv = defaultRenderEnv,
  cache?: Map<string, Promise<LoadedImage>>,
): Promise<RenderedPage> {
  const images = await loadSources(page.items.map((i) => i.src), env, cache);
  const s = surfaceOf(env, W, H);
  const { warnings } = drawPage(s.ctx, page, W, H, bg, theme, images);
  return { dataUrl: pngUrl(await env.encode(s, "image/png")), warnings };
}

export async function renderPageWithAnnotations(
  page: CarouselPage,
  W: number,
  H: number,
  bg: string,
  theme: DeckTheme | undefined,
  env: RenderEnv = defaultRenderEnv,
  cache?: Map<string, Promise<LoadedImage>>,
): Promise<RenderedPage> {
  const r = await renderPage(page, W, H, bg, theme, env, cache);
  return { dataUrl: await env.composite(r.dataUrl, page.annotations), warnings: r.warnings };
}

// ---- PDF ---------------------------------------------------------------------------------------

export interface PdfResult {
  base64: string;
  pages: number;
  warnings: string[];
}

export interface PdfOptions {
  w: number;
  h: number;
  bg: string;
  theme?: DeckTheme;
  quality: PdfQuality;
}

type PdfLib = typeof import("pdf-lib");

// The PDF library sits in its own script, fetched from the packaged files on the first export.
let pdfLib: Promise<PdfLib> | null = null;
export function loadPdfLib(): Promise<PdfLib> {
  if (!pdfLib)
    pdfLib = import("pdf-lib").catch((e) => {
      pdfLib = null;
      throw e;
    });
  return pdfLib;
}

// Every non-empty page becomes one full-page image: PNG as rendered (transparency kept), or
// JPEG at the quality's factor over the background (white for a transparent one).
export async function buildCarouselPdf(pages: readonly CarouselPage[], opts: PdfOptions, env: RenderEnv = defaultRenderEnv): Promise<PdfResult> {
  const { PDFDocument } = await loadPdfLib();
  const doc = await PDFDocument.create();
  const { w: W, h: H } = opts;
  const flatten = opts.bg === "transparent" ? "#ffffff" : opts.bg;
  const jpegFactor = opts.quality === "png" ? undefined : JPEG_FACTOR[opts.quality];
  const kept = pages.map((page, index) => ({ page, index })).filter((p) => !pageIsEmpty(p.page));
  // Every image starts decoding at once (the web view decodes them side by side); each page
  // waits only for its own.
  const cache = new Map<string, Promise<LoadedImage>>();
  for (const { page } of kept)
    for (const it of page.items)
      if (!cache.has(it.src)) {
        const p = env.loadImage(it.src);
        p.catch(() => {});
        cache.set(it.src, p);
      }
  const warnings: string[] = [];
  // Pages are drawn in order; their encodings run while the next page is drawn.
  const encoded: { png: boolean; bytes: Promise<Uint8Array> }[] = [];
  try {
    for (const { page, index } of kept) {
      const png = opts.quality === "png";
      if (png && page.annotations.length > 0) {
        const r = await renderPageWithAnnotations(page, W, H, opts.bg, opts.theme, env, cache);
        warnings.push(...r.warnings.map((w) => `page ${index}: ${w}`));
        encoded.push({ png: true, bytes: Promise.resolve(dataUrlBytes(r.dataUrl)) });
        continue;
      }
      const s = surfaceOf(env, W, H);
      if (page.annotations.length === 0) {
        // The page as rendered (PNG keeps transparency), or drawn straight over the flattening
        // colour: the same pixels without a PNG round trip.
        const images = await loadSources(page.items.map((i) => i.src), env, cache);
        if (!png) {
          s.ctx.fillStyle = flatten;
          s.ctx.fillRect(0, 0, W, H);
        }
        const { warnings: ws } = drawPage(s.ctx, page, W, H, opts.bg, opts.theme, images);
        warnings.push(...ws.map((w) => `page ${index}: ${w}`));
        if (png) {
          const bytes = env.encode(s, "image/png");
          bytes.catch(() => {});
          encoded.push({ png: true, bytes });
          continue;
        }
      } else {
        const r = await renderPageWithAnnotations(page, W, H, opts.bg, opts.theme, env, cache);
        warnings.push(...r.warnings.map((w) => `page ${index}: ${w}`));
        const img = await env.loadImage(r.dataUrl);
        s.ctx.fillStyle = flatten;
        s.ctx.fillRect(0, 0, W, H);
        s.ctx.drawImage(img.image, 0, 0, W, H);
      }
      const bytes = env.encode(s, "image/jpeg", jpegFactor);
      bytes.catch(() => {});
      encoded.push({ png: false, bytes });
    }
  } finally {
    // Nothing is left running unobserved when a page fails.
    await Promise.allSettled(encoded.map((e) => e.bytes));
  }
  if (encoded.length === 0) throw new Error(EMPTY_DECK_ERROR);
  for (const e of encoded) {
    const bytes = await e.bytes;
    const image = e.png ? await doc.embedPng(bytes) : await doc.embedJpg(bytes);
    const p = doc.addPage([W, H]);
    p.drawImage(image, { x: 0, y: 0, width: W, height: H });
  }
  const file = await doc.save({ objectsPerTick: Infinity });
  return { base64: bytesToBase64(file), pages: encoded.length, warnings };
}

export function deckPdfOptions(deck: { sizeKey: string; bg: string; theme: DeckTheme }, quality: PdfQuality): PdfOptions {
  const d = deckSize(deck.sizeKey);
  return { w: d.w, h: d.h, bg: deck.bg, theme: deck.theme, quality };
}
