// The Canvas's data: the image board, the carousel deck and its pages, the layouts that place a
// page's images and texts, and the deck operations shared by the view and the agent's tool.
// Everything here is pure: measuring text is passed in, so the figures can be checked anywhere.
import type { Annotation } from "../editor/annotations/types";
import { annotationId } from "../editor/model/list";
import type { TextKey } from "../shell/i18n";

export type Result<T> = { ok: true; value: T } | { ok: false; error: string };
const ok = <T>(value: T): Result<T> => ({ ok: true, value });
const fail = <T>(error: string): Result<T> => ({ ok: false, error });

// Nearest integer, halves up.
export function round(x: number): number {
  return Math.floor(x + 0.5);
}

export interface CanvasItem {
  id: string;
  src: string;
  x: number;
  y: number;
  w: number;
  h: number;
  aspect: number;
}

export interface Dims {
  w: number;
  h: number;
}

export interface ImageBoard {
  items: CanvasItem[];
  annotations: Annotation[];
  sizeKey: string;
  autoDims: Dims;
  bg: string;
}

export type LayoutKey = "free" | "text" | "fit" | "fill" | "stack2" | "grid";

export interface DeckTheme {
  fontScale?: number;
  text?: string;
  accent?: string;
}

export interface CarouselPage {
  id: string;
  items: CanvasItem[];
  annotations: Annotation[];
  layout: LayoutKey;
  title?: string;
  body?: string;
}

export interface CarouselDeck {
  deckId: string;
  sizeKey: string;
  bg: string;
  theme: DeckTheme;
  pages: CarouselPage[];
}

export const MAX_PAGES = 20;
export const BOARD_AUTO_MAX = 2400;

export const BOARD_PRESETS: readonly { key: string; w: number; h: number }[] = [
  { key: "1920×1080", w: 1920, h: 1080 },
  { key: "1280×720", w: 1280, h: 720 },
  { key: "1080×1080", w: 1080, h: 1080 },
  { key: "800×800", w: 800, h: 800 },
  { key: "1080×1350", w: 1080, h: 1350 },
];

export const DECK_SIZES: readonly { key: string; w: number; h: number }[] = [
  { key: "4:5", w: 1080, h: 1350 },
  { key: "1:1", w: 1080, h: 1080 },
  { key: "16:9", w: 1920, h: 1080 },
];

export const BACKGROUNDS: readonly { value: string; label: TextKey }[] = [
  { value: "#ffffff", label: "lienzo.colorWhite" },
  { value: "#0f172a", label: "lienzo.colorNavy" },
  { value: "#f1f5f9", label: "lienzo.colorLightGray" },
  { value: "#111111", label: "lienzo.colorBlack" },
  { value: "transparent", label: "lienzo.colorTransparent" },
];

export interface LayoutInfo {
  key: LayoutKey;
  min: number;
  max: number; // Infinity when unbounded
  label: TextKey;
  description: string;
}

export const LAYOUTS: readonly LayoutInfo[] = [
  {
    key: "free",
    min: 0,
    max: Infinity,
    label: "lienzo.layoutFree",
    description:
      "Manual placement: images keep the exact position and size they already have (this is what dragging in the app produces). Title and body, if given, are drawn in a band at the top. Prefer a specific layout instead — with this one you are responsible for coordinates.",
  },
  {
    key: "text",
    min: 0,
    max: 0,
    label: "lienzo.layoutText",
    description:
      "Text only, no images: title and body centered on the background. This is the layout for a carousel's opening hook slide and its closing call-to-action slide.",
  },
  {
    key: "fit",
    min: 1,
    max: 1,
    label: "lienzo.layoutFit",
    description:
      "One image scaled to fit entirely inside the slide below the text, never cropped and never distorted. Use this for screenshots, where cropping would cut off content that matters.",
  },
  {
    key: "fill",
    min: 1,
    max: 1,
    label: "lienzo.layoutFill",
    description:
      "One image scaled to cover the whole slide edge to edge, cropped as needed to fill it. Title and body are drawn over the bottom of the image on a dark gradient. Use this for photos or backgrounds, not for screenshots (the crop loses content).",
  },
  {
    key: "stack2",
    min: 2,
    max: 2,
    label: "lienzo.layoutStack2",
    description:
      "Exactly two images stacked one above the other, each fit without cropping. Use this for before/after pairs, or to put two wide screenshots on one tall slide.",
  },
  {
    key: "grid",
    min: 2,
    max: Infinity,
    label: "lienzo.layoutGrid",
    description:
      "Two or more images packed into a grid below the text, each fit without cropping. The number of rows and columns is chosen automatically from the image count and the slide's shape.",
  },
];

export function isLayoutKey(key: unknown): key is LayoutKey {
  return LAYOUTS.some((l) => l.key === key);
}

export function layoutInfo(key: string): LayoutInfo {
  return LAYOUTS.find((l) => l.key === key) ?? LAYOUTS[0];
}

// The catalog's image count: "n" when min = max, "n+" when unbounded, else "n-m".
export function slotsText(l: LayoutInfo): string {
  if (l.max === Infinity) return `${l.min}+`;
  if (l.min === l.max) return `${l.min}`;
  return `${l.min}-${l.max}`;
}

export function catalogLayouts() {
  return LAYOUTS.map((l) => ({ layout: l.key, images: slotsText(l), uses_title: true, uses_body: true, description: l.description }));
}

export function boardPreset(key: string): Dims {
  const p = BOARD_PRESETS.find((b) => b.key === key) ?? BOARD_PRESETS[0];
  return { w: p.w, h: p.h };
}

export function boardDims(board: ImageBoard): Dims {
  return board.sizeKey === "auto" ? { ...board.autoDims } : boardPreset(board.sizeKey);
}

export function deckSize(key: string): { key: string; w: number; h: number } {
  return DECK_SIZES.find((d) => d.key === key) ?? DECK_SIZES[0];
}

// ---- content -----------------------------------------------------------------------------------

export function pageIsEmpty(p: CarouselPage): boolean {
  return p.items.length === 0 && p.annotations.length === 0 && !(p.title ?? "").trim() && !(p.body ?? "").trim();
}

export function deckHasContent(d: CarouselDeck): boolean {
  return d.pages.some((p) => !pageIsEmpty(p));
}

export function boardHasContent(b: ImageBoard): boolean {
  return b.items.length > 0 || b.annotations.length > 0;
}

export function newBoard(bg = "#ffffff"): ImageBoard {
  return { items: [], annotations: [], sizeKey: "auto", autoDims: { w: 1280, h: 720 }, bg };
}

export function newPage(fields: Partial<CarouselPage> = {}): CarouselPage {
  return { id: annotationId(), items: [], annotations: [], layout: "free", ...fields };
}

export function newDeck(fields: Partial<CarouselDeck> = {}): CarouselDeck {
  return { deckId: annotationId(), sizeKey: "4:5", bg: "#ffffff", theme: {}, pages: [newPage()], ...fields };
}

// ---- metrics and text --------------------------------------------------------------------------

export interface Metrics {
  margin: number;
  titleSize: number;
  titleMin: number;
  bodySize: number;
  bodyMin: number;
  gap: number;
  bandMax: number;
  textWidth: number;
}

export const LINE_HEIGHT = 1.24;

export function fontScaleOf(theme: DeckTheme | undefined): number {
  const f = theme?.fontScale;
  if (typeof f !== "number" || !Number.isFinite(f)) return 1;
  return Math.min(2, Math.max(0.5, f));
}

export function metrics(W: number, H: number, theme?: DeckTheme): Metrics {
  const f = fontScaleOf(theme);
  const margin = round(Math.min(W, H) * 0.072);
  return {
    margin,
    titleSize: round(H * 0.082 * f),
    titleMin: round(H * 0.042),
    bodySize: round(H * 0.041 * f),
    bodyMin: round(H * 0.026),
    gap: round(H * 0.028),
    bandMax: round(H * 0.42),
    textWidth: Math.max(1, W - 2 * margin),
  };
}

// Width of a text drawn at a size (pixels) and weight (700 title, 400 body).
export type Measure = (text: string, size: number, weight: number) => number;

export function wrapText(text: string, size: number, maxWidth: number, measure: Measure, weight = 400): string[] {
  const out: string[] = [];
  const fits = (s: string) => measure(s, size, weight) <= maxWidth;
  for (const para of text.split("\n")) {
    const words = para.split(/\s+/).filter((w) => w !== "");
    if (words.length === 0) {
      out.push("");
      continue;
    }
    let line = "";
    for (const word of words) {
      const joined = line ? `${line} ${word}` : word;
      if (fits(joined)) {
        line = joined;
        continue;
      }
      if (line) out.push(line);
      line = "";
      if (fits(word)) {
        line = word;
        continue;
      }
      // A word wider than the line on its own is broken between characters.
      let chunk = "";
      for (const ch of Array.from(word)) {
        if (chunk === "" || fits(chunk + ch)) chunk += ch;
        else {
          out.push(chunk);
          chunk = ch;
        }
      }
      line = chunk;
    }
    out.push(line);
  }
  return out;
}

export interface FittedText {
  size: number;
  lines: string[];
  height: number;
  truncated: boolean;
  shrunk: boolean;
}

const NO_TEXT: FittedText = { size: 0, lines: [], height: 0, truncated: false, shrunk: false };

export function candidateSizes(base: number, minimum: number): number[] {
  const a = Math.max(1, round(base));
  const m = Math.max(1, Math.min(round(minimum), a));
  const out = [a];
  for (let s = Math.floor(a * 0.94); s > m; s = Math.floor(s * 0.94)) out.push(s);
  if (out[out.length - 1] !== m) out.push(m);
  return out;
}

export function fitText(
  text: string,
  maxWidth: number,
  maxHeight: number,
  base: number,
  minimum: number,
  measure: Measure,
  weight = 400,
): FittedText {
  const t = text.trim();
  if (!t || maxWidth <= 0 || maxHeight <= 0) return { ...NO_TEXT, lines: [] };
  const sizes = candidateSizes(base, minimum);
  const a = sizes[0];
  for (const size of sizes) {
    const lines = wrapText(t, size, maxWidth, measure, weight);
    if (lines.length * size * LINE_HEIGHT <= maxHeight) {
      return { size, lines, height: round(lines.length * size * LINE_HEIGHT), truncated: false, shrunk: size < a };
    }
  }
  const m = sizes[sizes.length - 1];
  const all = wrapText(t, m, maxWidth, measure, weight);
  const keep = Math.max(1, Math.floor(maxHeight / (m * LINE_HEIGHT)));
  let lines = all;
  let truncated = false;
  if (all.length > keep) {
    lines = all.slice(0, keep);
    lines[keep - 1] = lines[keep - 1].replace(/[\s.,;:]+$/u, "") + "…";
    truncated = true;
  }
  return { size: m, lines, height: round(lines.length * m * LINE_HEIGHT), truncated, shrunk: m < a };
}

// ---- image boxes -------------------------------------------------------------------------------

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

function fitBox(box: Box, aspect: number, cover: boolean): Box {
  const a = aspect > 0 && Number.isFinite(aspect) ? aspect : 1;
  let w = box.w;
  let h = w / a;
  if (cover ? h < box.h : h > box.h) {
    h = box.h;
    w = h * a;
  }
  return { x: round(box.x + (box.w - w) / 2), y: round(box.y + (box.h - h) / 2), w: round(w), h: round(h) };
}

export function contain(box: Box, aspect: number): Box {
  return fitBox(box, aspect, false);
}

export function cover(box: Box, aspect: number): Box {
  return fitBox(box, aspect, true);
}

export function gridShape(n: number, areaW: number, areaH: number): { cols: number; rows: number } {
  const cols = n <= 1 ? 1 : Math.max(1, Math.min(n, round(Math.sqrt((n * areaW) / Math.max(1, areaH)))));
  return { cols, rows: Math.ceil(Math.max(1, n) / cols) };
}

// ---- page plan ---------------------------------------------------------------------------------

export interface TextBlock extends Box {
  size: number;
  lines: string[];
  weight: number;
  truncated: boolean;
}

export interface PagePlan {
  boxes: Box[];
  cover: boolean;
  align: "left" | "center";
  title: TextBlock | null;
  body: TextBlock | null;
  scrim: Box | null;
}

export interface PlanIssue {
  code: string;
  message: string;
}

export interface PlannedPage {
  plan: PagePlan;
  layout: LayoutKey;
  title: string;
  body: string;
  warnings: string[];
  issues: PlanIssue[];
}

export function layoutWarning(layout: string, n: number): string | null {
  const l = layoutInfo(layout);
  const L = l.key;
  if (n < l.min && n === 0)
    return `layout "${L}" draws images and got none — the slide will be empty except for its text. Use "text" for a text-only slide.`;
  if (n < l.min)
    return `layout "${L}" is designed for ${l.min}${l.max === Infinity ? " or more" : ""} images and got ${n}: it will still render, but "fit" is the layout meant for a single image.`;
  if (n > l.max && l.max === 0) return `layout "${L}" takes no images, got ${n}. Use "fit" for one image or "grid" for several.`;
  if (n > l.max) return `layout "${L}" takes at most ${l.max} image${l.max === 1 ? "" : "s"}, got ${n}. Use "grid" for more.`;
  return null;
}

export function planPage(page: CarouselPage, W: number, H: number, theme: DeckTheme | undefined, measure: Measure): PlannedPage {
  const layout = layoutInfo(page.layout ?? "free").key;
  const m = metrics(W, H, theme);
  const title = (page.title ?? "").trim();
  const body = (page.body ?? "").trim();
  const issues: PlanIssue[] = [];
  const titleMax = body ? 0.55 * m.bandMax : m.bandMax;
  const tf = fitText(title, m.textWidth, titleMax, m.titleSize, m.titleMin, measure, 700);
  const bf = fitText(body, m.textWidth, m.bandMax - tf.height, m.bodySize, m.bodyMin, measure, 400);
  if (tf.truncated)
    issues.push({
      code: "title_truncated",
      message: "the title did not fit and was truncated — shorten it (a carousel headline reads best under ~60 characters).",
    });
  if (bf.truncated)
    issues.push({ code: "body_truncated", message: "the body did not fit and was truncated — shorten it or split it across two slides." });
  const n = page.items.length;
  const slot = layoutWarning(layout, n);
  if (slot) issues.push({ code: "slots", message: slot });

  const hasT = tf.lines.length > 0;
  const hasB = bf.lines.length > 0;
  const t = tf.height;
  const b = bf.height;
  const half = m.gap / 2;
  const T = t + b + (hasT && hasB ? half : 0);
  const block = (f: FittedText, x: number, y: number, weight: number): TextBlock => ({
    x,
    y,
    w: m.textWidth,
    h: f.height,
    size: f.size,
    lines: f.lines,
    weight,
    truncated: f.truncated,
  });
  const plan: PagePlan = { boxes: [], cover: false, align: "left", title: null, body: null, scrim: null };
  const aspect = (k: number) => page.items[k]?.aspect ?? 1;

  if (layout === "text") {
    const y0 = round((H - T) / 2);
    plan.align = "center";
    if (hasT) plan.title = block(tf, m.margin, y0, 700);
    if (hasB) plan.body = block(bf, m.margin, y0 + (hasT ? t + half : 0), 400);
  } else if (layout === "fill") {
    plan.cover = true;
    if (n > 0) plan.boxes.push(cover({ x: 0, y: 0, w: W, h: H }, aspect(0)));
    const bodyTop = H - m.margin - b;
    const titleTop = bodyTop - (hasT && hasB ? half : 0) - t;
    if (hasT) plan.title = block(tf, m.margin, titleTop, 700);
    if (hasB) plan.body = block(bf, m.margin, bodyTop, 400);
    if (hasT || hasB) {
      const top = Math.max(0, round(Math.min(hasT ? titleTop : bodyTop, H) - 0.06 * H));
      plan.scrim = { x: 0, y: top, w: W, h: H - top };
    }
  } else {
    if (hasT) plan.title = block(tf, m.margin, m.margin, 700);
    if (hasB) plan.body = block(bf, m.margin, m.margin + (hasT ? t + half : 0), 400);
    const band = Math.min(T, m.bandMax);
    const top = hasT || hasB ? m.margin + band + m.gap : m.margin;
    const area: Box = { x: m.margin, y: top, w: m.textWidth, h: Math.max(1, H - m.margin - top) };
    if (layout === "fit") {
      if (n > 0) plan.boxes.push(contain(area, aspect(0)));
    } else if (layout === "stack2") {
      const rowH = (area.h - m.gap) / 2;
      for (let k = 0; k < Math.min(2, n); k++)
        plan.boxes.push(contain({ x: area.x, y: area.y + k * (rowH + m.gap), w: area.w, h: rowH }, aspect(k)));
    } else if (layout === "grid" && n > 0) {
      const { cols, rows } = gridShape(n, area.w, area.h);
      const cw = (area.w - (cols - 1) * m.gap) / cols;
      const ch = (area.h - (rows - 1) * m.gap) / rows;
      for (let k = 0; k < n; k++) {
        const c = k % cols;
        const r = Math.floor(k / cols);
        plan.boxes.push(contain({ x: area.x + c * (cw + m.gap), y: area.y + r * (ch + m.gap), w: cw, h: ch }, aspect(k)));
      }
    }
  }
  if (!slot && layout !== "free" && n > plan.boxes.length) {
    const k = n - plan.boxes.length;
    issues.push({ code: "unplaced_images", message: `${k} image(s) were not drawn: layout "${layout}" has no slot for them.` });
  }
  if (layout === "fill" && n > 0)
    issues.push({ code: "fill_crops", message: 'layout "fill" crops the image to cover the slide; use "fit" if nothing may be cut off.' });
  return { plan, layout, title, body, warnings: issues.map((i) => i.message), issues };
}

// ---- adding images and arranging ---------------------------------------------------------------

// Where a new image of natural size iw × ih goes (and the board's new auto size, when the empty
// auto board takes the image's size). `at` is a point on the board, or none for the centre.
export function placeImage(
  target: { kind: "board"; board: ImageBoard } | { kind: "deck"; deck: CarouselDeck },
  iw: number,
  ih: number,
  at?: { x: number; y: number },
): { box: Box & { aspect: number }; autoDims?: Dims } {
  let dims: Dims;
  let autoDims: Dims | undefined;
  if (target.kind === "deck") dims = deckSize(target.deck.sizeKey);
  else if (target.board.sizeKey === "auto" && target.board.items.length === 0) {
    const k = Math.min(1, BOARD_AUTO_MAX / Math.max(iw, ih, 1));
    autoDims = { w: Math.max(1, round(iw * k)), h: Math.max(1, round(ih * k)) };
    dims = autoDims;
  } else dims = boardDims(target.board);
  const { w: W, h: H } = dims;
  const o = Math.min((W * 0.92) / iw, (H * 0.92) / ih);
  const w = iw * o;
  const h = ih * o;
  const cx = at && !autoDims ? at.x : W / 2;
  const cy = at && !autoDims ? at.y : H / 2;
  const x = Math.min(Math.max(cx - w / 2, 0), Math.max(0, W - w));
  const y = Math.min(Math.max(cy - h / 2, 0), Math.max(0, H - h));
  const aspect = ih > 0 && iw > 0 ? iw / ih : 1;
  return { box: { x, y, w, h, aspect }, autoDims };
}

// Side by side (up to 3) or a square-ish grid, each image at most its natural size in a cell
// of 2400 / max(cols, rows); the board becomes auto-sized around the grid.
export function arrangeItems(items: readonly CanvasItem[], natural: readonly Dims[]): { items: CanvasItem[]; dims: Dims } {
  const n = items.length;
  const c = n <= 3 ? n : Math.ceil(Math.sqrt(n));
  const r = Math.ceil(n / c);
  const cell = Math.floor(BOARD_AUTO_MAX / Math.max(c, r));
  const scaled = natural.map((s) => {
    const k = Math.min(cell / s.w, cell / s.h, 1);
    return { w: s.w * k, h: s.h * k };
  });
  const U = Math.max(...scaled.map((s) => s.w));
  const V = Math.max(...scaled.map((s) => s.h));
  const g = Math.max(1, round(Math.max(U, V) * 0.04));
  const dims = { w: round(c * U + (c + 1) * g), h: round(r * V + (r + 1) * g) };
  const out = items.map((it, k) => {
    const col = k % c;
    const row = Math.floor(k / c);
    const s = scaled[k];
    const x0 = g + col * (U + g);
    const y0 = g + row * (V + g);
    return { ...it, x: round(x0 + (U - s.w) / 2), y: round(y0 + (V - s.h) / 2), w: round(s.w), h: round(s.h) };
  });
  return { items: out, dims };
}

// Snapping a moved item: the nearest candidate line within `tolerance` (board pixels) to one
// of the item's left/centre/right (or top/middle/bottom) lines; a later candidate wins a tie.
export function snapAxis(pos: number, size: number, candidates: readonly number[], tolerance: number): number {
  let best: { d: number; delta: number } | null = null;
  for (const c of candidates) {
    for (const edge of [pos, pos + size / 2, pos + size]) {
      const d = Math.abs(c - edge);
      if (d <= tolerance && (!best || d <= best.d)) best = { d, delta: c - edge };
    }
  }
  return best ? pos + best.delta : pos;
}

// ---- deck operations ---------------------------------------------------------------------------

export function deckReplacedError(given: string, current: string): string {
  return `deck_id ${given} is no longer the current deck (it is ${current}) — the deck was replaced. Call the "get" verb to read the current one, or "create" to start over.`;
}

export function setPage(deck: CarouselDeck, index: number, page: CarouselPage, insert: boolean): Result<{ deck: CarouselDeck; inserted: boolean }> {
  const n = deck.pages.length;
  if (!Number.isInteger(index) || index < 0) return fail(`index must be a non-negative integer, got ${index}.`);
  if (index > n) return fail(`index ${index} is past the end of the deck (${n} page${n === 1 ? "" : "s"}); use ${n} to append.`);
  const inserting = insert || index === n;
  if (inserting && n >= MAX_PAGES) return fail(`the deck is already at the maximum of ${MAX_PAGES} pages.`);
  const pages = [...deck.pages];
  if (inserting) pages.splice(index, 0, page);
  else pages[index] = page;
  return ok({ deck: { ...deck, pages }, inserted: inserting });
}

export function deletePage(deck: CarouselDeck, index: number): Result<CarouselDeck> {
  const n = deck.pages.length;
  if (!Number.isInteger(index) || index < 0 || index >= n) return fail(`no page at index ${index} (the deck has ${n}).`);
  if (n === 1) return fail("cannot delete the last page of a deck; replace it instead, or start over with create.");
  return ok({ ...deck, pages: deck.pages.filter((_, i) => i !== index) });
}

export function movePage(deck: CarouselDeck, from: number, to: number): Result<CarouselDeck> {
  const n = deck.pages.length;
  const valid = (i: number) => Number.isInteger(i) && i >= 0 && i < n;
  if (!valid(from) || !valid(to)) return fail(`page indexes must be between 0 and ${n - 1}.`);
  if (from === to) return ok(deck);
  const pages = [...deck.pages];
  const [p] = pages.splice(from, 1);
  pages.splice(to, 0, p);
  return ok({ ...deck, pages });
}
