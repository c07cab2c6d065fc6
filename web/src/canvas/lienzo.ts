// The Canvas's service for the agent's carousel tool: the catalog's data, building a deck from
// loaded images, reading it back, writing one page, exporting the PDF without a dialog, and
// showing the deck in the view. The tool checks its arguments; these work on checked values.
import { invoke } from "../ipc";
import { annotationId } from "../editor/model/list";
import {
  BACKGROUNDS,
  catalogLayouts,
  DECK_SIZES,
  deckHasContent,
  deckSize,
  deletePage,
  newDeck,
  newPage,
  pageIsEmpty,
  planPage,
  setPage,
  type CanvasItem,
  type CarouselDeck,
  type CarouselPage,
  type LayoutKey,
} from "./model";
import { base64Bytes, carouselFileName, checkPdfPath } from "./names";
import { buildCarouselPdf, deckPdfOptions, defaultRenderEnv, measureOn, PDF_QUALITIES, type PdfQuality } from "./render";
import { deckStore, replaceDeck, updateDeck } from "./store";
import { errorMessage } from "../shell/status";

export type Outcome<T> = { ok: true; value: T } | { ok: false; error: string };

// ---- opening the view ----------------------------------------------------------------------------

type Focus = (index?: number) => void;
let focus: Focus | null = null;

// The open view registers how it is shown; without it the deck cannot be handed to the user.
export function registerCanvasFocus(fn: Focus): () => void {
  focus = fn;
  return () => {
    if (focus === fn) focus = null;
  };
}

export function canvasFocusAvailable(): boolean {
  return focus !== null;
}

// ---- pages from images ---------------------------------------------------------------------------

export interface LoadedSource {
  src: string;
  width: number;
  height: number;
}

// An item at 92 % of the page, centred: where the free layout keeps it.
export function itemFor(img: LoadedSource, W: number, H: number): CanvasItem {
  const scale = Math.min((0.92 * W) / img.width, (0.92 * H) / img.height);
  const w = img.width * scale;
  const h = img.height * scale;
  const a = img.width / img.height;
  return { id: annotationId(), src: img.src, x: Math.round(W / 2 - w / 2), y: Math.round(H / 2 - h / 2), w, h, aspect: a > 0 && Number.isFinite(a) ? a : 1 };
}

export interface PageRequest {
  layout?: LayoutKey;
  title?: string;
  body?: string;
  images: LoadedSource[];
}

export function buildPage(request: PageRequest, sizeKey: string, id?: string): CarouselPage {
  const { w, h } = deckSize(sizeKey);
  return newPage({
    ...(id ? { id } : {}),
    layout: request.layout ?? "free",
    ...(request.title !== undefined ? { title: request.title } : {}),
    ...(request.body !== undefined ? { body: request.body } : {}),
    items: request.images.map((i) => itemFor(i, w, h)),
  });
}

// Loads an image data URL's natural size (for the pages built from captures and files).
export async function loadSource(src: string): Promise<LoadedSource> {
  const img = await defaultRenderEnv.loadImage(src);
  return { src, width: img.width, height: img.height };
}

// ---- reading the deck ----------------------------------------------------------------------------

let measureCtx: ReturnType<typeof defaultRenderEnv.makeSurface>["ctx"] | undefined;
function measure() {
  if (measureCtx === undefined) {
    try {
      measureCtx = defaultRenderEnv.makeSurface(1, 1).ctx;
    } catch {
      // No drawing surface here: the warnings are estimated from the characters.
      measureCtx = null;
    }
  }
  if (!measureCtx) return (t: string, size: number) => t.length * size * 0.5;
  return measureOn(measureCtx);
}

export function deckWarnings(deck: CarouselDeck): string[] {
  const { w, h } = deckSize(deck.sizeKey);
  const out: string[] = [];
  deck.pages.forEach((p, i) => {
    for (const warning of planPage(p, w, h, deck.theme, measure()).warnings) out.push(`page ${i}: ${warning}`);
  });
  return out;
}

function sizeOf(deck: CarouselDeck) {
  const s = deckSize(deck.sizeKey);
  return { key: s.key, w: s.w, h: s.h };
}

export function deckSummary(deck: CarouselDeck) {
  return {
    deck_id: deck.deckId,
    size: sizeOf(deck),
    background: deck.bg,
    ...(deck.theme.fontScale !== undefined ? { font_scale: deck.theme.fontScale } : {}),
    pages: deck.pages.map((p, index) => ({
      index,
      layout: p.layout ?? "free",
      title: p.title ?? "",
      body: p.body ?? "",
      images: p.items.map((it) => ({ w: Math.round(it.w), h: Math.round(it.h), aspect: Math.round((it.h > 0 ? it.w / it.h : it.aspect) * 1000) / 1000 })),
      annotations: p.annotations.length,
      empty: pageIsEmpty(p),
    })),
    warnings: deckWarnings(deck),
  };
}

function current(deckId?: string | null): Outcome<CarouselDeck> {
  const cur = deckStore.get();
  if (deckId && deckId !== cur.deckId) {
    const r = updateDeck(deckId, (d) => d);
    return { ok: false, error: r.ok ? "" : r.error };
  }
  return { ok: true, value: cur };
}

// ---- verbs ---------------------------------------------------------------------------------------

export function catalogData() {
  return {
    size_presets: DECK_SIZES.map((d, i) => ({ key: d.key, w: d.w, h: d.h, ...(i === 0 ? { default: true } : {}) })),
    layouts: catalogLayouts(),
    backgrounds: BACKGROUNDS.map((b) => b.value),
    quality: [...PDF_QUALITIES],
    canvas_window_available: canvasFocusAvailable(),
  };
}

export function createDeck(pages: PageRequest[], size: string, background: string, fontScale?: number) {
  const sizeKey = deckSize(size).key;
  const deck = newDeck({
    sizeKey,
    bg: background,
    theme: fontScale !== undefined ? { fontScale } : {},
    pages: pages.map((p) => buildPage(p, sizeKey)),
  });
  replaceDeck(deck);
  return { deck_id: deck.deckId, size: sizeOf(deck), pages: deck.pages.length, warnings: deckWarnings(deck) };
}

export function getDeck(deckId?: string | null): Outcome<ReturnType<typeof deckSummary>> {
  const d = current(deckId);
  return d.ok ? { ok: true, value: deckSummary(d.value) } : d;
}

export function deleteDeckPage(deckId: string | null | undefined, index: number) {
  const d = current(deckId);
  if (!d.ok) return d;
  const r = deletePage(d.value, index);
  if (!r.ok) return r;
  replaceDeck(r.value);
  return { ok: true as const, value: { deck_id: r.value.deckId, action: "deleted", index, pages: r.value.pages.length, warnings: deckWarnings(r.value) } };
}

// Writes one page; the deck id is checked again at the write, after the images loaded.
export function writeDeckPage(deckId: string | null | undefined, index: number, request: PageRequest, insert: boolean) {
  const d = current(deckId);
  if (!d.ok) return d;
  const keep = !insert && index < d.value.pages.length ? d.value.pages[index]?.id : undefined;
  const page = buildPage(request, d.value.sizeKey, keep);
  const r = setPage(d.value, index, page, insert);
  if (!r.ok) return r;
  replaceDeck(r.value.deck);
  const deck = r.value.deck;
  return {
    ok: true as const,
    value: { deck_id: deck.deckId, action: r.value.inserted ? "inserted" : "replaced", index, pages: deck.pages.length, warnings: deckWarnings(deck) },
  };
}

export interface ExportRequest {
  deckId?: string | null;
  path?: string;
  quality?: PdfQuality;
  overwrite?: boolean;
  saveFolder?: string | null;
  now?: Date;
}

export async function exportDeckPdf(req: ExportRequest) {
  const d = current(req.deckId);
  if (!d.ok) return d;
  const deck = d.value;
  const quality = req.quality ?? "high";
  if (!deckHasContent(deck))
    return { ok: false as const, error: "the deck is empty — every page has no text and no images. Build it with the create verb first." };
  let path: string;
  if (req.path !== undefined) {
    const bad = checkPdfPath(req.path);
    if (bad) return { ok: false as const, error: bad };
    path = req.path;
  } else {
    if (!req.saveFolder)
      return {
        ok: false as const,
        error: "no save folder is configured in the app (Preferences → Save), so `path` is required: pass an absolute path ending in .pdf.",
      };
    path = carouselFileName(deck.sizeKey, req.now ?? new Date(), req.saveFolder);
  }
  if (!req.overwrite && (await invoke<boolean>("path_exists", { path })))
    return {
      ok: false as const,
      error: `${path} already exists. Pass overwrite: true to replace it, or omit \`path\` to write a fresh timestamped file into the app's save folder.`,
    };
  try {
    const pdf = await buildCarouselPdf(deck.pages, deckPdfOptions(deck, quality));
    await invoke("save_binary", { path, base64: pdf.base64 });
    return { ok: true as const, value: { path, pages: pdf.pages, size: sizeOf(deck), quality, bytes: base64Bytes(pdf.base64), warnings: pdf.warnings } };
  } catch (e) {
    return { ok: false as const, error: errorMessage(e) };
  }
}

export function openDeck(deckId?: string | null, index?: number) {
  const d = current(deckId);
  if (!d.ok) return d;
  const n = d.value.pages.length;
  if (index !== undefined && (!Number.isInteger(index) || index < 0 || index >= n))
    return { ok: false as const, error: `no page at index ${index} (the deck has ${n}).` };
  if (!focus)
    return {
      ok: false as const,
      error:
        "the Canvas window is not available: turn on Canvas in Preferences → Extras and make sure Corvalinth Screen Capture is running. The deck itself is fine — you can still export it to PDF.",
    };
  focus(index);
  return { ok: true as const, value: { opened: true, deck_id: d.value.deckId, index: index ?? 0 } };
}

// The service as one object, for the agent's tool.
export const lienzo = {
  catalog: catalogData,
  create: createDeck,
  get: getDeck,
  set_page: writeDeckPage,
  delete_page: deleteDeckPage,
  export_pdf: exportDeckPdf,
  open: openDeck,
  loadSource,
};
