// The Canvas: a full-size view over the main window with the captures on the left, the board or
// the current page in the middle, and the carousel's page controls. Its work lives in the
// stores, so closing the view keeps it.
import { ArrowDownToLine, ChevronLeft, ChevronRight, Copy, Download, LayoutGrid, PenLine, Plus, Trash2, X } from "lucide-react";
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { listen } from "../ipc";
import { useCaptureList } from "../capture/CaptureStrip";
import type { CaptureItem } from "../capture/captureItem";
import { isImagePath } from "../input/drop";
import { dropPoint, type DropGeometry } from "../input/dropPoint";
import { isTypingTarget } from "../input/keys";
import { translate, type TextKey } from "../shell/i18n";
import { errorMessage, showError, showToast } from "../shell/status";
import { useStore } from "../shell/useStore";
import { addCapture, addFile, arrangeBoard, clearCanvas, copyCanvas, exportCanvas, modeHasContent, type CanvasMode } from "./actions";
import {
  BACKGROUNDS,
  BOARD_PRESETS,
  boardDims,
  DECK_SIZES,
  deckSize,
  LAYOUTS,
  MAX_PAGES,
  movePage,
  newPage,
  planPage,
  snapAxis,
  type CanvasItem,
  type CarouselPage,
  type Box,
  type DeckTheme,
  type LayoutKey,
} from "./model";
import { drawBoard, drawPage, measureOn, PDF_QUALITIES, type PdfQuality } from "./render";
import { boardStore, deckStore, replaceDeck } from "./store";
import { CanvasAnnotate } from "./CanvasAnnotate";
import { createDecodedCache } from "./decodedImages";
import "./canvas.css";

const QUALITY_TEXTS: Readonly<Record<PdfQuality, TextKey>> = {
  high: "lienzo.qualityHigh",
  medium: "lienzo.qualityMedium",
  low: "lienzo.qualityLow",
  png: "lienzo.qualityLossless",
};

const SUCCESS_MS = 3000;
const WARN_MS = 7000;

function toastError(e: unknown): void {
  const text = errorMessage(e);
  showToast(text, WARN_MS);
  showError(text);
}

// Decoded images of the previews; an image some preview shows is never dropped from under it.
const DECODED_KEEP = 48;
const decoded = createDecodedCache<HTMLImageElement>(
  DECODED_KEEP,
  (src) => {
    const img = new Image();
    img.src = src;
    return { img, ready: img.decode() };
  },
  (img) => img.complete && img.naturalWidth > 0,
);

function sameList(a: readonly string[], b: readonly string[]): boolean {
  // Sources are held by reference in the stores, so comparing them is cheap even for long
  // data URLs.
  return a.length === b.length && a.every((s, i) => s === b[i]);
}

function useDecoded(srcs: readonly string[]): (src: string) => HTMLImageElement | undefined {
  const [, bump] = useState(0);
  const last = useRef<readonly string[]>([]);
  const version = useRef(0);
  if (!sameList(last.current, srcs)) {
    last.current = srcs;
    version.current++;
  }
  useEffect(() => decoded.hold(last.current, () => bump((n) => n + 1)), [version.current]);
  return (src) => {
    const img = decoded.get(src);
    return img && img.complete && img.naturalWidth > 0 ? img : undefined;
  };
}

function useFitScale(ref: React.RefObject<HTMLDivElement | null>, W: number, H: number): number {
  const [scale, setScale] = useState(0.25);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const update = () => {
      const r = el.getBoundingClientRect();
      setScale(Math.max(0.02, Math.min((r.width - 24) / W, (r.height - 24) / H)));
    };
    update();
    const ro = new ResizeObserver(update);
    ro.observe(el);
    return () => ro.disconnect();
  }, [ref, W, H]);
  return scale;
}

const THUMB_H = 46;

// A page drawn 46 pixels high; drawn again only when its page, the size, background or theme
// changes (or one of its images finishes decoding).
const PageThumb = memo(function PageThumb({ page, W, H, bg, theme }: { page: CarouselPage; W: number; H: number; bg: string; theme: DeckTheme }) {
  const ref = useRef<HTMLCanvasElement>(null);
  const image = useDecoded(page.items.map((i) => i.src));
  const w = Math.max(1, Math.round((W * THUMB_H) / H));
  useEffect(() => {
    const c = ref.current;
    const ctx = c?.getContext("2d");
    if (!c || !ctx) return;
    const ratio = window.devicePixelRatio || 1;
    c.width = Math.round(w * ratio);
    c.height = Math.round(THUMB_H * ratio);
    ctx.setTransform((THUMB_H * ratio) / H, 0, 0, (THUMB_H * ratio) / H, 0, 0);
    drawPage(ctx, page, W, H, bg, theme, image);
  });
  return <canvas ref={ref} className={`cv-thumb${bg === "transparent" ? " cv-checker" : ""}`} style={{ width: w, height: THUMB_H }} aria-hidden="true" />;
});

export interface CanvasViewProps {
  onClose(): void;
  mode: CanvasMode;
  setMode(m: CanvasMode): void;
  pageIndex: number;
  setPageIndex(i: number): void;
  // Changes each time the view is asked to show a deck: annotating ends and nothing stays selected.
  focusSeq: number;
}

export function CanvasView({ onClose, mode, setMode, pageIndex, setPageIndex, focusSeq }: CanvasViewProps) {
  const board = useStore(boardStore.subscribe, boardStore.get);
  const deck = useStore(deckStore.subscribe, deckStore.get);
  const list = useCaptureList();
  const [selected, setSelected] = useState<string | null>(null);
  const [quality, setQuality] = useState<PdfQuality>("high");
  const [exporting, setExporting] = useState(false);
  const [copied, setCopied] = useState(false);
  const [annotating, setAnnotating] = useState(false);
  useEffect(() => {
    setAnnotating(false);
    setSelected(null);
  }, [focusSeq]);
  const stageWrap = useRef<HTMLDivElement>(null);
  const canvasEl = useRef<HTMLCanvasElement>(null);
  const stageEl = useRef<HTMLDivElement>(null);

  const pi = Math.min(pageIndex, deck.pages.length - 1);
  const page = deck.pages[pi];
  const dims = mode === "image" ? boardDims(board) : deckSize(deck.sizeKey);
  const W = dims.w;
  const H = dims.h;
  const bg = mode === "image" ? board.bg : deck.bg;
  const items: CanvasItem[] = mode === "image" ? board.items : page.items;
  const locked = mode === "carousel" && page.layout !== "free";
  const scale = useFitScale(stageWrap, W, H);
  const image = useDecoded(items.map((i) => i.src));
  const hasContent = mode === "image" ? board.items.length > 0 || board.annotations.length > 0 : modeHasContent("carousel");

  // The planned page (for locked boxes and the text notes).
  const planned = useMemo(() => {
    if (mode !== "carousel") return null;
    const ctx = document.createElement("canvas").getContext("2d");
    return ctx ? planPage(page, W, H, deck.theme, measureOn(ctx)) : null;
  }, [mode, page, W, H, deck.theme]);

  // Draws the preview at the board's own pixel size; CSS scales it.
  useEffect(() => {
    const c = canvasEl.current;
    const ctx = c?.getContext("2d");
    if (!c || !ctx) return;
    c.width = W;
    c.height = H;
    ctx.clearRect(0, 0, W, H);
    if (mode === "image") drawBoard(ctx, board.items, W, H, bg, image);
    else drawPage(ctx, page, W, H, bg, deck.theme, image);
  });

  const setItems = useCallback(
    (next: CanvasItem[]) => {
      if (mode === "image") boardStore.set({ ...boardStore.get(), items: next });
      else {
        const d = deckStore.get();
        replaceDeck({ ...d, pages: d.pages.map((p, i) => (i === pi ? { ...p, items: next } : p)) });
      }
    },
    [mode, pi],
  );

  const patchPage = (change: Partial<typeof page>) => {
    const d = deckStore.get();
    replaceDeck({ ...d, pages: d.pages.map((p, i) => (i === pi ? { ...p, ...change } : p)) });
  };

  const annoStay = () => {
    if (deckStore.get().pages.some((p) => p.annotations.length > 0)) showToast(translate("lienzo.annoStay"), WARN_MS);
  };

  // Keys: Escape deselects or closes; Delete/Backspace removes the selected item.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (annotating) return;
      if (isTypingTarget(e.target)) return;
      if (e.key === "Escape") {
        e.preventDefault();
        if (selected) setSelected(null);
        else onClose();
      } else if ((e.key === "Delete" || e.key === "Backspace") && selected) {
        e.preventDefault();
        setItems(items.filter((i) => i.id !== selected));
        setSelected(null);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [selected, items, setItems, onClose, annotating]);

  // Image files dropped from other programs while the Canvas is open.
  useEffect(() => {
    const stop = listen<{ paths?: unknown } & DropGeometry>("shell:drag-drop", ({ payload }) => {
      if (annotating) return;
      const paths = Array.isArray(payload?.paths) ? payload.paths.filter((p): p is string => typeof p === "string" && isImagePath(p)) : [];
      const point = dropPoint(payload, { width: window.innerWidth, height: window.innerHeight }, window.devicePixelRatio);
      const at = point && stageEl.current ? toBoard(point.x, point.y) : undefined;
      void (async () => {
        for (const path of paths) {
          try {
            setSelected(await addFile(mode, path, pi, at));
          } catch (e) {
            toastError(e);
          }
        }
      })();
    });
    return () => void stop.then((s) => s());
  }, [mode, pi, annotating, scale]);

  const toBoard = (clientX: number, clientY: number) => {
    const r = stageEl.current!.getBoundingClientRect();
    return { x: (clientX - r.left) / scale, y: (clientY - r.top) / scale };
  };

  const overStage = (clientX: number, clientY: number) => {
    const r = stageEl.current?.getBoundingClientRect();
    return !!r && clientX >= r.left && clientX <= r.right && clientY >= r.top && clientY <= r.bottom;
  };

  const add = async (c: CaptureItem, at?: { x: number; y: number }) => {
    try {
      setSelected(await addCapture(mode, c, pi, at));
    } catch (e) {
      toastError(e);
    }
  };

  // A capture thumbnail: a click adds it centred; dragged more than 5 px and released over the
  // board, it is added at that point.
  const onSourceDown = (c: CaptureItem) => (e: ReactPointerEvent) => {
    const start = { x: e.clientX, y: e.clientY };
    let moved = false;
    const move = (ev: PointerEvent) => {
      if (Math.hypot(ev.clientX - start.x, ev.clientY - start.y) > 5) moved = true;
    };
    const up = (ev: PointerEvent) => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      if (!moved) void add(c);
      else if (overStage(ev.clientX, ev.clientY)) void add(c, toBoard(ev.clientX, ev.clientY));
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  // Moving (with snapping) and resizing an item.
  const [guides, setGuides] = useState<{ v: number[]; h: number[] }>({ v: [], h: [] });
  const onItemDown = (it: CanvasItem, resize: boolean) => (e: ReactPointerEvent) => {
    e.stopPropagation();
    e.preventDefault();
    setSelected(it.id);
    if (locked) return;
    const others = items.filter((o) => o.id !== it.id);
    setItems([...others, it]);
    const start = { x: e.clientX, y: e.clientY };
    const tol = 7 / scale;
    const vLines = [0, W / 2, W, ...others.flatMap((o) => [o.x, o.x + o.w / 2, o.x + o.w])];
    const hLines = [0, H / 2, H, ...others.flatMap((o) => [o.y, o.y + o.h / 2, o.y + o.h])];
    const move = (ev: PointerEvent) => {
      const dx = (ev.clientX - start.x) / scale;
      const dy = (ev.clientY - start.y) / scale;
      let next: CanvasItem;
      if (resize) {
        const w = Math.min(1.5 * W, Math.max(40, it.w + dx));
        next = { ...it, w, h: w / it.aspect };
      } else {
        let x = Math.min(W - 20, Math.max(-it.w + 20, it.x + dx));
        let y = Math.min(H - 20, Math.max(-it.h + 20, it.y + dy));
        x = snapAxis(x, it.w, vLines, tol);
        y = snapAxis(y, it.h, hLines, tol);
        next = { ...it, x, y };
        const near = (a: number, lines: number[], size: number) => lines.filter((l) => [a, a + size / 2, a + size].some((p) => Math.abs(p - l) <= 0.5));
        setGuides({ v: near(x, vLines, it.w), h: near(y, hLines, it.h) });
      }
      setItems([...others, next]);
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      setGuides({ v: [], h: [] });
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  const boxes: Box[] = locked && planned ? planned.plan.boxes : items;
  const pictureKey = [
    mode,
    W,
    H,
    bg,
    ...(mode === "image" ? board.items.map((i) => `${i.id}:${i.x}:${i.y}:${i.w}`) : [page.id, page.layout, page.title ?? "", page.body ?? "", ...page.items.map((i) => `${i.id}:${i.x}:${i.y}:${i.w}`)]),
  ].join("|");

  const runExport = async () => {
    setExporting(true);
    try {
      const text = await exportCanvas(mode, quality);
      if (text) showToast(text, SUCCESS_MS);
    } catch (e) {
      toastError(e);
    } finally {
      setExporting(false);
    }
  };

  const runCopy = async () => {
    try {
      if (await copyCanvas(mode, pi)) {
        setCopied(true);
        setTimeout(() => setCopied(false), 1500);
      }
    } catch (e) {
      toastError(e);
    }
  };

  const insertPage = (at: number) => {
    const d = deckStore.get();
    if (d.pages.length >= MAX_PAGES) {
      showToast(translate("lienzo.maxPages", { n: MAX_PAGES }), WARN_MS);
      return;
    }
    const pages = [...d.pages];
    pages.splice(at, 0, newPage());
    replaceDeck({ ...d, pages });
    setPageIndex(at);
    setSelected(null);
  };

  const shiftPage = (to: number) => {
    const r = movePage(deckStore.get(), pi, to);
    if (r.ok) {
      replaceDeck(r.value);
      setPageIndex(to);
    }
  };

  const removePage = () => {
    const d = deckStore.get();
    if (d.pages.length <= 1) return;
    replaceDeck({ ...d, pages: d.pages.filter((_, i) => i !== pi) });
    setPageIndex(Math.max(0, Math.min(pi, d.pages.length - 2)));
    setSelected(null);
  };

  const titleNote = planned?.plan.title?.truncated
    ? translate("lienzo.textTruncated")
    : planned?.plan.body?.truncated
      ? translate("lienzo.bodyTruncated")
      : translate("lienzo.textFits");

  return (
    <div className="cv-root" role="dialog" aria-modal="true" aria-label={translate("lienzo.title")}>
      <header className="cv-bar">
        <strong className="cv-title">{translate("lienzo.title")}</strong>
        <div className="cv-modes" role="tablist">
          {(["image", "carousel"] as const).map((m) => (
            <button
              key={m}
              type="button"
              role="tab"
              aria-selected={mode === m}
              className={mode === m ? "on" : ""}
              onClick={() => {
                setMode(m);
                setSelected(null);
              }}
            >
              {translate(m === "image" ? "lienzo.modeImage" : "lienzo.modeCarousel")}
            </button>
          ))}
        </div>
        <label>
          {translate("lienzo.size")}
          {mode === "image" ? (
            <select data-canvas="size" value={board.sizeKey} onChange={(e) => boardStore.set({ ...boardStore.get(), sizeKey: e.target.value })}>
              <option value="auto">{translate("lienzo.sizeAuto")}</option>
              {BOARD_PRESETS.map((p) => (
                <option key={p.key} value={p.key}>
                  {p.key}
                </option>
              ))}
            </select>
          ) : (
            <select
              data-canvas="size"
              value={deck.sizeKey}
              onChange={(e) => {
                replaceDeck({ ...deckStore.get(), sizeKey: e.target.value });
                annoStay();
              }}
            >
              {DECK_SIZES.map((p) => (
                <option key={p.key} value={p.key}>
                  {p.key}
                </option>
              ))}
            </select>
          )}
        </label>
        <label>
          {translate("lienzo.bg")}
          <select
            data-canvas="bg"
            value={bg}
            onChange={(e) => (mode === "image" ? boardStore.set({ ...boardStore.get(), bg: e.target.value }) : replaceDeck({ ...deckStore.get(), bg: e.target.value }))}
          >
            {BACKGROUNDS.map((b) => (
              <option key={b.value} value={b.value}>
                {translate(b.label)}
              </option>
            ))}
          </select>
        </label>
        {mode === "image" ? (
          <button type="button" data-canvas="arrange" title={translate("lienzo.arrangeTitle")} disabled={board.items.length < 2} onClick={() => void arrangeBoard().catch(toastError)}>
            <LayoutGrid size={15} aria-hidden="true" /> {translate("lienzo.arrange")}
          </button>
        ) : (
          <label title={translate("lienzo.qualityTitle")}>
            {translate("lienzo.quality")}
            <select data-canvas="quality" value={quality} onChange={(e) => setQuality(e.target.value as PdfQuality)}>
              {PDF_QUALITIES.map((q) => (
                <option key={q} value={q}>
                  {translate(QUALITY_TEXTS[q])}
                </option>
              ))}
            </select>
          </label>
        )}
        <button
          type="button"
          data-canvas="annotate"
          className={annotating ? "on" : ""}
          aria-pressed={annotating}
          title={translate("lienzo.annotateTitle")}
          onClick={() => {
            setAnnotating(!annotating);
            setSelected(null);
          }}
        >
          <PenLine size={15} aria-hidden="true" /> {translate("lienzo.annotate")}
        </button>
        <span className="cv-spacer" />
        <button type="button" data-canvas="clear" disabled={!hasContent} onClick={() => void clearCanvas(mode).then((done) => done && (setPageIndex(0), setSelected(null), setAnnotating(false)))}>
          <Trash2 size={15} aria-hidden="true" /> {translate("lienzo.clear")}
        </button>
        <button
          type="button"
          data-canvas="copy"
          title={translate(mode === "image" ? "lienzo.copyTitle" : "lienzo.copyPageTitle")}
          disabled={!hasContent || exporting}
          onClick={() => void runCopy()}
        >
          <Copy size={15} aria-hidden="true" /> {translate(copied ? "lienzo.copied" : "lienzo.copy")}
        </button>
        <button type="button" data-canvas="export" className="primary" disabled={!hasContent || exporting} onClick={() => void runExport()}>
          <Download size={15} aria-hidden="true" /> {exporting ? "…" : translate(mode === "image" ? "lienzo.export" : "lienzo.exportPdf")}
        </button>
        <button type="button" data-canvas="close" title={translate("lienzo.closeKeep")} aria-label={translate("lienzo.close")} onClick={onClose}>
          <X size={16} aria-hidden="true" />
        </button>
      </header>
      <div className="cv-body">
        <aside className="cv-sources">
          <div className="cv-muted">{translate("lienzo.sources")}</div>
          {list.items.length === 0 ? (
            <p className="cv-muted">{translate("lienzo.empty")}</p>
          ) : (
            <>
              <p className="cv-muted cv-small">{translate("lienzo.addHint")}</p>
              {list.items.map((c) => (
                <button key={c.id} type="button" className="cv-source" data-capture={c.id} onPointerDown={onSourceDown(c)}>
                  <img src={c.image} alt="" draggable={false} />
                </button>
              ))}
            </>
          )}
        </aside>
        <section className="cv-main">
          {annotating && (
            <CanvasAnnotate
              key={`${mode}|${page.id}`}
              mode={mode}
              pageIndex={pi}
              marks={mode === "image" ? board.annotations : page.annotations}
              pictureKey={pictureKey}
              onError={toastError}
            />
          )}
          <div className="cv-stage-wrap" ref={stageWrap} hidden={annotating} onPointerDown={() => setSelected(null)}>
            <div className="cv-stage" ref={stageEl} data-w={W} data-h={H} style={{ width: W * scale, height: H * scale }}>
              <canvas ref={canvasEl} className={bg === "transparent" ? "cv-checker" : ""} />
              {items.length === 0 && !(mode === "carousel" && (page.title || page.body)) && <div className="cv-drop-hint">{translate("lienzo.dropHint")}</div>}
              {items.map((it, k) => {
                const b = boxes[k];
                if (!b) return null;
                const sel = it.id === selected;
                return (
                  <div
                    key={it.id}
                    className={`cv-item${sel ? " selected" : ""}${locked ? " locked" : ""}`}
                    data-item={it.id}
                    style={{ left: b.x * scale, top: b.y * scale, width: b.w * scale, height: b.h * scale }}
                    onPointerDown={onItemDown(it, false)}
                  >
                    {sel && (
                      <div className="cv-item-tools" onPointerDown={(e) => e.stopPropagation()}>
                        <button
                          type="button"
                          title={translate("lienzo.delete")}
                          aria-label={translate("lienzo.delete")}
                          onClick={() => {
                            setItems(items.filter((i) => i.id !== it.id));
                            setSelected(null);
                          }}
                        >
                          <Trash2 size={14} aria-hidden="true" />
                        </button>
                        {!locked && (
                          <button type="button" title={translate("lienzo.toBack")} aria-label={translate("lienzo.toBack")} onClick={() => setItems([it, ...items.filter((i) => i.id !== it.id)])}>
                            <ArrowDownToLine size={14} aria-hidden="true" />
                          </button>
                        )}
                      </div>
                    )}
                    {sel && !locked && <div className="cv-resize" onPointerDown={onItemDown(it, true)} />}
                  </div>
                );
              })}
              {guides.v.map((x) => (
                <div key={`v${x}`} className="cv-guide v" style={{ left: x * scale }} />
              ))}
              {guides.h.map((y) => (
                <div key={`h${y}`} className="cv-guide h" style={{ top: y * scale }} />
              ))}
            </div>
          </div>
          {mode === "carousel" && (
            <div className="cv-pagebar">
              <div className="cv-pages">
                {deck.pages.map((p, i) => (
                  <button
                    key={p.id}
                    type="button"
                    className={`cv-page${i === pi ? " on" : ""}`}
                    data-page={i}
                    onClick={() => {
                      setPageIndex(i);
                      setSelected(null);
                    }}
                  >
                    <PageThumb page={p} W={W} H={H} bg={deck.bg} theme={deck.theme} />
                    <span>{translate("lienzo.page", { n: i + 1 })}</span>
                  </button>
                ))}
              </div>
              <div className="cv-page-tools">
                <button type="button" data-canvas="insert-before" onClick={() => insertPage(pi)}>
                  <Plus size={14} aria-hidden="true" /> {translate("lienzo.insertBefore")}
                </button>
                <button type="button" data-canvas="insert-after" onClick={() => insertPage(pi + 1)}>
                  <Plus size={14} aria-hidden="true" /> {translate("lienzo.insertAfter")}
                </button>
                <button type="button" title={translate("lienzo.movePageLeft")} aria-label={translate("lienzo.movePageLeft")} disabled={pi === 0} onClick={() => shiftPage(pi - 1)}>
                  <ChevronLeft size={14} aria-hidden="true" />
                </button>
                <button
                  type="button"
                  title={translate("lienzo.movePageRight")}
                  aria-label={translate("lienzo.movePageRight")}
                  disabled={pi >= deck.pages.length - 1}
                  onClick={() => shiftPage(pi + 1)}
                >
                  <ChevronRight size={14} aria-hidden="true" />
                </button>
                <button type="button" data-canvas="remove-page" disabled={deck.pages.length <= 1} onClick={removePage}>
                  <Trash2 size={14} aria-hidden="true" /> {translate("lienzo.removePage")}
                </button>
              </div>
              <div className="cv-page-fields">
                <label title={translate("lienzo.layoutTitle")}>
                  {translate("lienzo.layout")}
                  <select
                    data-canvas="layout"
                    value={page.layout}
                    onChange={(e) => {
                      patchPage({ layout: e.target.value as LayoutKey });
                      annoStay();
                    }}
                  >
                    {LAYOUTS.map((l) => (
                      <option key={l.key} value={l.key}>
                        {translate(l.label)}
                      </option>
                    ))}
                  </select>
                </label>
                <label>
                  {translate("lienzo.slideTitle")}
                  <input data-canvas="title" value={page.title ?? ""} placeholder={translate("lienzo.slideTitlePlaceholder")} onChange={(e) => patchPage({ title: e.target.value })} />
                </label>
                <label>
                  {translate("lienzo.slideBody")}
                  <textarea data-canvas="body" rows={2} value={page.body ?? ""} placeholder={translate("lienzo.slideBodyPlaceholder")} onChange={(e) => patchPage({ body: e.target.value })} />
                </label>
                <span className={`cv-note${planned?.plan.title?.truncated || planned?.plan.body?.truncated ? " warn" : ""}`}>{titleNote}</span>
              </div>
            </div>
          )}
        </section>
      </div>
    </div>
  );
}
