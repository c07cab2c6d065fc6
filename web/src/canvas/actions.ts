// What the Canvas view does with the board and the deck: adding captures and image files,
// arranging, clearing, copying and exporting. Failures come back as thrown errors with their
// texts; the view shows them.
import { invoke, shellCall } from "../ipc";
import type { CaptureItem } from "../capture/captureItem";
import { compositeCapture } from "../editor/output";
import { translate } from "../shell/i18n";
import { confirmDialog } from "../shell/dialogs";
import { annotationId } from "../editor/model/list";
import {
  arrangeItems,
  boardDims,
  deckSize,
  newBoard,
  newDeck,
  newPage,
  placeImage,
  boardHasContent,
  deckHasContent,
  type CarouselPage,
} from "./model";
import { fileNameOf, boardFileName, carouselDialogName } from "./names";
import { buildCarouselPdf, deckPdfOptions, defaultRenderEnv, renderBoard, renderPageWithAnnotations, type PdfQuality } from "./render";
import { boardStore, deckStore, replaceDeck } from "./store";

export type CanvasMode = "image" | "carousel";

export async function naturalSize(src: string): Promise<{ w: number; h: number }> {
  const img = await defaultRenderEnv.loadImage(src);
  return { w: img.width, h: img.height };
}

// Adds an image to the board, or to page `pageIndex` of the deck; `at` is a board point.
export async function addImage(mode: CanvasMode, src: string, pageIndex: number, at?: { x: number; y: number }): Promise<string> {
  const { w: iw, h: ih } = await naturalSize(src);
  const id = annotationId();
  if (mode === "image") {
    const board = boardStore.get();
    const { box, autoDims } = placeImage({ kind: "board", board }, iw, ih, at);
    boardStore.set({ ...board, ...(autoDims ? { autoDims } : {}), items: [...board.items, { id, src, ...box }] });
  } else {
    const deck = deckStore.get();
    const { box } = placeImage({ kind: "deck", deck }, iw, ih, at);
    const pages = deck.pages.map((p, i) => (i === pageIndex ? { ...p, items: [...p.items, { id, src, ...box }] } : p));
    replaceDeck({ ...deck, pages });
  }
  return id;
}

export async function addCapture(mode: CanvasMode, item: Pick<CaptureItem, "image" | "annotations">, pageIndex: number, at?: { x: number; y: number }): Promise<string> {
  return addImage(mode, await compositeCapture(item), pageIndex, at);
}

export async function addFile(mode: CanvasMode, path: string, pageIndex: number, at?: { x: number; y: number }): Promise<string> {
  return addImage(mode, await invoke<string>("load_image_file", { path }), pageIndex, at);
}

// Side by side or in a grid; annotations stay where they are, so the user is asked first.
export async function arrangeBoard(): Promise<boolean> {
  const board = boardStore.get();
  if (board.items.length < 2) return false;
  if (board.annotations.length > 0) {
    const yes = await confirmDialog({
      title: translate("lienzo.arrange"),
      body: translate("lienzo.arrangeAnnoConfirm"),
      kind: "warning",
      ok: translate("lienzo.arrange"),
      cancel: translate("common.cancel"),
    });
    if (!yes) return false;
  }
  const natural = await Promise.all(board.items.map((i) => naturalSize(i.src)));
  const r = arrangeItems(board.items, natural);
  boardStore.set({ ...boardStore.get(), sizeKey: "auto", autoDims: r.dims, items: r.items });
  return true;
}

export function modeHasContent(mode: CanvasMode): boolean {
  return mode === "image" ? boardHasContent(boardStore.get()) : deckHasContent(deckStore.get());
}

// Clears the mode's work after the user confirms: a new board with the same background, or a
// new deck (new id) with the same size, background and theme.
export async function clearCanvas(mode: CanvasMode): Promise<boolean> {
  if (!modeHasContent(mode)) return false;
  const yes = await confirmDialog({
    title: translate("lienzo.clear"),
    body: translate("lienzo.clearConfirm"),
    kind: "warning",
    ok: translate("lienzo.clear"),
    cancel: translate("common.cancel"),
  });
  if (!yes) return false;
  if (mode === "image") boardStore.set(newBoard(boardStore.get().bg));
  else {
    const d = deckStore.get();
    replaceDeck(newDeck({ sizeKey: d.sizeKey, bg: d.bg, theme: d.theme, pages: [newPage()] }));
  }
  return true;
}

export async function boardPng(): Promise<{ dataUrl: string; w: number; h: number }> {
  const board = boardStore.get();
  const { w, h } = boardDims(board);
  const plain = await renderBoard(board.items, w, h, board.bg);
  return { dataUrl: await defaultRenderEnv.composite(plain, board.annotations), w, h };
}

export async function pagePng(page: CarouselPage): Promise<string> {
  const deck = deckStore.get();
  const { w, h } = deckSize(deck.sizeKey);
  return (await renderPageWithAnnotations(page, w, h, deck.bg, deck.theme)).dataUrl;
}

export async function copyCanvas(mode: CanvasMode, pageIndex: number): Promise<boolean> {
  if (mode === "image") {
    await invoke("copy_image", { dataUrl: (await boardPng()).dataUrl });
    return true;
  }
  const page = deckStore.get().pages[pageIndex];
  if (!page) return false;
  await invoke("copy_image", { dataUrl: await pagePng(page) });
  return true;
}

// Answers the success text to show, or null when the dialog was cancelled.
export async function exportCanvas(mode: CanvasMode, quality: PdfQuality): Promise<string | null> {
  if (mode === "image") {
    const { dataUrl, w, h } = await boardPng();
    const path = await shellCall<string | null>("dialog.save", { title: translate("lienzo.export"), defaultPath: boardFileName(w, h), filters: [{ name: "PNG", extensions: ["png"] }] });
    if (typeof path !== "string" || path === "") return null;
    await invoke("save_image", { path, dataUrl });
    return translate("lienzo.exported", { name: fileNameOf(path) });
  }
  const deck = deckStore.get();
  const path = await shellCall<string | null>("dialog.save", { title: translate("lienzo.exportPdf"), defaultPath: carouselDialogName(deck.sizeKey), filters: [{ name: "PDF", extensions: ["pdf"] }] });
  if (typeof path !== "string" || path === "") return null;
  const pdf = await buildCarouselPdf(deck.pages, deckPdfOptions(deck, quality));
  await invoke("save_binary", { path, base64: pdf.base64 });
  return translate("lienzo.exportedPdf", { name: fileNameOf(path), n: pdf.pages });
}
