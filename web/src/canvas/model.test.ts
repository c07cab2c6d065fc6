import { describe, expect, it } from "vitest";
import {
  arrangeItems,
  candidateSizes,
  catalogLayouts,
  contain,
  cover,
  deletePage,
  fitText,
  gridShape,
  layoutWarning,
  metrics,
  movePage,
  newBoard,
  newDeck,
  newPage,
  pageIsEmpty,
  placeImage,
  planPage,
  setPage,
  snapAxis,
  wrapText,
  type CanvasItem,
  type Measure,
} from "./model";
import { boardStore, canvasHasContent, deckStore, replaceDeck, updateDeck } from "./store";

// Every character half the font size wide (bold a little wider).
const measure: Measure = (text, size, weight) => text.length * size * (weight >= 700 ? 0.55 : 0.5);

function item(w: number, h: number, k = 0): CanvasItem {
  return { id: `i${k}`, src: `data:image/png;base64,${k}`, x: 0, y: 0, w, h, aspect: w / h };
}

describe("layout metrics", () => {
  it.each([
    ["4:5", 1080, 1350, { margin: 78, titleSize: 111, titleMin: 57, bodySize: 55, bodyMin: 35, gap: 38, bandMax: 567, textWidth: 924 }],
    ["1:1", 1080, 1080, { margin: 78, titleSize: 89, titleMin: 45, bodySize: 44, bodyMin: 28, gap: 30, bandMax: 454, textWidth: 924 }],
    ["16:9", 1920, 1080, { margin: 78, titleSize: 89, titleMin: 45, bodySize: 44, bodyMin: 28, gap: 30, bandMax: 454, textWidth: 1764 }],
  ])("%s deck", (_k, W, H, expected) => {
    expect(metrics(W, H)).toEqual(expected);
  });

  it("font scale multiplies the sizes but not the minimums, held between 0.5 and 2", () => {
    expect(metrics(1080, 1350, { fontScale: 1.5 })).toMatchObject({ titleSize: 166, titleMin: 57, bodySize: 83 });
    expect(metrics(1080, 1350, { fontScale: 9 }).titleSize).toBe(221);
    expect(metrics(1080, 1350, { fontScale: 0.1 }).titleSize).toBe(55);
  });

  it("title sizes tried from 111 down to the minimum 57", () => {
    expect(candidateSizes(111, 57)).toEqual([111, 104, 97, 91, 85, 79, 74, 69, 64, 60, 57]);
    expect(candidateSizes(20, 40)).toEqual([20]);
  });
});

describe("text wrapping and fitting", () => {
  it("wraps greedily, keeps blank paragraphs and breaks a word wider than the line", () => {
    // 10 px per character at size 20.
    expect(wrapText("aa bb cc", 20, 50, measure)).toEqual(["aa bb", "cc"]);
    expect(wrapText("uno\n\ndos", 20, 100, measure)).toEqual(["uno", "", "dos"]);
    expect(wrapText("abcdefghijkl x", 20, 50, measure)).toEqual(["abcde", "fghij", "kl x"]);
  });

  it("takes the first size whose lines fit, else cuts at the minimum with an ellipsis", () => {
    const fits = fitText("hola mundo", 1000, 200, 111, 57, measure, 700);
    expect(fits).toMatchObject({ size: 111, lines: ["hola mundo"], height: 138, truncated: false, shrunk: false });
    const shrunk = fitText("palabra ".repeat(8), 924, 400, 111, 57, measure, 700);
    expect(shrunk.truncated).toBe(false);
    expect(shrunk.shrunk).toBe(true);
    expect(shrunk.size).toBe(79); // four lines of two words: 4 × 79 × 1.24 ≤ 400
    const cut = fitText("uno, dos. tres; cuatro: cinco seis siete ocho", 100, 80, 40, 30, measure);
    expect(cut.truncated).toBe(true);
    expect(cut.size).toBe(30);
    expect(cut.lines.length).toBe(2); // floor(80 / 37.2)
    expect(cut.lines[1].endsWith("…")).toBe(true);
    expect(cut.lines[1]).not.toMatch(/[.,;:]…$/);
  });

  it("an empty text or a box without room gives no text", () => {
    expect(fitText("   ", 100, 100, 20, 10, measure)).toMatchObject({ size: 0, lines: [], height: 0 });
    expect(fitText("x", 0, 100, 20, 10, measure).lines).toEqual([]);
  });
});

describe("image boxes and grids", () => {
  it("contain fits inside, cover overflows, a bad aspect counts as 1", () => {
    expect(contain({ x: 0, y: 0, w: 100, h: 100 }, 2)).toEqual({ x: 0, y: 25, w: 100, h: 50 });
    expect(cover({ x: 0, y: 0, w: 100, h: 100 }, 2)).toEqual({ x: -50, y: 0, w: 200, h: 100 });
    expect(contain({ x: 10, y: 10, w: 100, h: 50 }, 0)).toEqual({ x: 35, y: 10, w: 50, h: 50 });
  });

  it.each([
    [3, 924, 1000, 2, 2],
    [5, 1764, 600, 4, 2],
    [1, 500, 500, 1, 1],
    [9, 900, 900, 3, 3],
  ])("%d images in %dx%d: %d columns, %d rows", (n, w, h, cols, rows) => {
    expect(gridShape(n, w, h)).toEqual({ cols, rows });
  });
});

describe("layout warnings", () => {
  it.each([
    ["fit", 0, 'layout "fit" draws images and got none — the slide will be empty except for its text. Use "text" for a text-only slide.'],
    ["grid", 1, 'layout "grid" is designed for 2 or more images and got 1: it will still render, but "fit" is the layout meant for a single image.'],
    ["stack2", 1, 'layout "stack2" is designed for 2 images and got 1: it will still render, but "fit" is the layout meant for a single image.'],
    ["text", 2, 'layout "text" takes no images, got 2. Use "fit" for one image or "grid" for several.'],
    ["fill", 3, 'layout "fill" takes at most 1 image, got 3. Use "grid" for more.'],
    ["stack2", 3, 'layout "stack2" takes at most 2 images, got 3. Use "grid" for more.'],
    ["free", 7, null],
    ["grid", 9, null],
  ])("%s with %d images", (layout, n, text) => {
    expect(layoutWarning(layout, n)).toBe(text);
  });

  it("the catalog writes each layout's image count", () => {
    expect(catalogLayouts().map((l) => `${l.layout}:${l.images}`)).toEqual(["free:0+", "text:0", "fit:1", "fill:1", "stack2:2", "grid:2+"]);
  });
});

describe("page plans", () => {
  const W = 1080;
  const H = 1350;

  it("text pages centre their texts vertically and draw no images", () => {
    const p = planPage(newPage({ layout: "text", title: "Hola", body: "Chau" }), W, H, undefined, measure);
    const { title, body } = p.plan;
    expect(p.plan.align).toBe("center");
    expect(title).toMatchObject({ x: 78, size: 111, h: 138 });
    const T = 138 + 68 + 19;
    expect(title!.y).toBe(Math.floor((H - T) / 2 + 0.5));
    expect(body!.y).toBe(title!.y + 138 + 19);
    expect(p.warnings).toEqual([]);
  });

  it("fit places the image below the text band; stack2 gives two rows", () => {
    const fit = planPage(newPage({ layout: "fit", title: "Hola", items: [item(1600, 900)] }), W, H, undefined, measure);
    const top = 78 + 138 + 38;
    expect(fit.plan.boxes).toEqual([contain({ x: 78, y: top, w: 924, h: H - 78 - top }, 16 / 9)]);
    const stack = planPage(newPage({ layout: "stack2", items: [item(100, 100, 1), item(200, 100, 2)] }), W, H, undefined, measure);
    const rowH = (H - 156 - 38) / 2;
    expect(stack.plan.boxes).toEqual([
      contain({ x: 78, y: 78, w: 924, h: rowH }, 1),
      contain({ x: 78, y: 78 + rowH + 38, w: 924, h: rowH }, 2),
    ]);
  });

  it("fill covers the page, puts the text at the bottom over a scrim, and warns about the crop", () => {
    const p = planPage(newPage({ layout: "fill", title: "Hola", items: [item(1000, 1000)] }), W, H, undefined, measure);
    expect(p.plan.boxes).toEqual([{ x: -135, y: 0, w: 1350, h: 1350 }]);
    expect(p.plan.cover).toBe(true);
    const titleTop = H - 78 - 138;
    expect(p.plan.title!.y).toBe(titleTop);
    expect(p.plan.scrim).toEqual({ x: 0, y: Math.round(titleTop - 81), w: W, h: H - Math.round(titleTop - 81) });
    expect(p.issues.map((i) => i.code)).toEqual(["fill_crops"]);
  });

  it("codes: slots, unplaced images, truncated title and body", () => {
    expect(planPage(newPage({ layout: "fit", items: [] }), W, H, undefined, measure).issues.map((i) => i.code)).toEqual(["slots"]);
    const long = "palabra ".repeat(400);
    const p = planPage(newPage({ layout: "grid", title: long, body: long, items: [item(1, 1), item(1, 1)] }), W, H, undefined, measure);
    expect(p.issues.map((i) => i.code)).toEqual(["title_truncated", "body_truncated"]);
    expect(p.plan.title!.lines.at(-1)!.endsWith("…")).toBe(true);
    expect(p.plan.title!.size).toBe(57);
    // A free page with images keeps them where they are: nothing unplaced.
    expect(planPage(newPage({ items: [item(1, 1)] }), W, H, undefined, measure).issues).toEqual([]);
  });
});

describe("adding and arranging images", () => {
  it("an empty auto board takes the image's size, at most 2400 on its larger side", () => {
    const r = placeImage({ kind: "board", board: newBoard() }, 4000, 3000);
    expect(r.autoDims).toEqual({ w: 2400, h: 1800 });
    expect([r.box.x, r.box.y, r.box.w, r.box.h].map(Math.round)).toEqual([96, 72, 2208, 1656]);
    expect(r.box.aspect).toBe(4 / 3);
  });

  it("a preset board keeps its size; a drop point is held inside the board", () => {
    const board = { ...newBoard(), sizeKey: "800×800" };
    const r = placeImage({ kind: "board", board }, 100, 50, { x: 790, y: 5 });
    expect(r.autoDims).toBeUndefined();
    expect(r.box.w).toBeCloseTo(736);
    expect(r.box.x).toBeCloseTo(800 - 736);
    expect(r.box.y).toBe(0);
    const deck = placeImage({ kind: "deck", deck: newDeck({ sizeKey: "16:9" }) }, 100, 100);
    expect(deck.box).toMatchObject({ w: 993.6, h: 993.6 });
  });

  it("arranging 4 images makes a 2 × 2 grid of 1200 cells", () => {
    const items = [0, 1, 2, 3].map((k) => item(10, 10, k));
    const r = arrangeItems(items, items.map(() => ({ w: 3000, h: 2000 })));
    // Each image at 1200 × 800; gap 48.
    expect(r.dims).toEqual({ w: 2 * 1200 + 3 * 48, h: 2 * 800 + 3 * 48 });
    expect(r.items.map((i) => [i.x, i.y, i.w, i.h])).toEqual([
      [48, 48, 1200, 800],
      [1296, 48, 1200, 800],
      [48, 896, 1200, 800],
      [1296, 896, 1200, 800],
    ]);
  });

  it("snapping takes the nearest line within the tolerance", () => {
    expect(snapAxis(3, 100, [0, 500, 1000], 7)).toBe(0);
    expect(snapAxis(446, 100, [0, 500, 1000], 7)).toBe(450); // centre onto 500
    expect(snapAxis(20, 100, [0, 500, 1000], 7)).toBe(20);
  });
});

describe("deck operations", () => {
  it("deleting the only page fails; a page out of range fails", () => {
    const d = newDeck();
    expect(deletePage(d, 0)).toEqual({ ok: false, error: "cannot delete the last page of a deck; replace it instead, or start over with create." });
    expect(deletePage(d, 3)).toEqual({ ok: false, error: "no page at index 3 (the deck has 1)." });
  });

  it("set_page appends at the page count, refuses past the end and a 21st page", () => {
    const d = newDeck();
    const r = setPage(d, 1, newPage({ title: "x" }), false);
    expect(r.ok && r.value.inserted && r.value.deck.pages.length).toBe(2);
    expect(setPage(d, 2, newPage(), false)).toEqual({ ok: false, error: "index 2 is past the end of the deck (1 page); use 1 to append." });
    expect(setPage(d, -1, newPage(), false)).toEqual({ ok: false, error: "index must be a non-negative integer, got -1." });
    const full = newDeck({ pages: Array.from({ length: 20 }, () => newPage()) });
    expect(setPage(full, 3, newPage(), true)).toEqual({ ok: false, error: "the deck is already at the maximum of 20 pages." });
    expect(setPage(full, 20, newPage(), false)).toEqual({ ok: false, error: "the deck is already at the maximum of 20 pages." });
    const replaced = setPage(full, 3, newPage({ title: "t" }), false);
    expect(replaced.ok && replaced.value.deck.pages[3].title).toBe("t");
  });

  it("move_page checks both indexes", () => {
    const d = newDeck({ pages: [newPage({ title: "a" }), newPage({ title: "b" }), newPage({ title: "c" })] });
    const r = movePage(d, 0, 2);
    expect(r.ok && r.value.pages.map((p) => p.title)).toEqual(["b", "c", "a"]);
    expect(movePage(d, 0, 3)).toEqual({ ok: false, error: "page indexes must be between 0 and 2." });
  });

  it("a replaced deck's id no longer updates; content counts pages with text, images or marks", () => {
    const first = newDeck();
    replaceDeck(first);
    expect(canvasHasContent()).toBe(false);
    replaceDeck(newDeck());
    const r = updateDeck(first.deckId, (d) => d);
    expect(r.ok).toBe(false);
    expect(!r.ok && r.error).toContain(`deck_id ${first.deckId} is no longer the current deck (it is ${deckStore.get().deckId})`);
    expect(updateDeck(null, (d) => ({ ...d, pages: [newPage({ body: "  " })] })).ok).toBe(true);
    expect(pageIsEmpty(deckStore.get().pages[0])).toBe(true);
    expect(canvasHasContent()).toBe(false);
    boardStore.set({ ...newBoard(), items: [item(1, 1)] });
    expect(canvasHasContent()).toBe(true);
    boardStore.resetForTesting();
    deckStore.resetForTesting();
  });
});
