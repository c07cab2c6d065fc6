import { afterEach, describe, expect, it } from "vitest";
import { newDeck, newPage } from "./model";
import { catalogData, exportDeckPdf, itemFor, openDeck, registerCanvasFocus, writeDeckPage } from "./lienzo";
import { deckStore, replaceDeck } from "./store";

afterEach(() => deckStore.resetForTesting());

describe("the carousel service", () => {
  it("puts an image at 92 % of the page, centred, positions rounded", () => {
    const it1 = itemFor({ src: "s", width: 2000, height: 1000 }, 1080, 1350);
    expect(it1.w).toBeCloseTo(993.6);
    expect(it1.h).toBeCloseTo(496.8);
    expect([it1.x, it1.y, it1.aspect]).toEqual([43, 427, 2]);
  });

  it("writes pages: appending is an insert, replacing keeps the page's id, a replaced deck is refused", () => {
    const deck = newDeck({ pages: [newPage({ title: "uno" })] });
    replaceDeck(deck);
    const first = deck.pages[0].id;
    const appended = writeDeckPage(deck.deckId, 1, { title: "dos", images: [] }, false);
    expect(appended.ok && appended.value).toMatchObject({ action: "inserted", index: 1, pages: 2 });
    const replaced = writeDeckPage(null, 0, { layout: "text", title: "otro", images: [] }, false);
    expect(replaced.ok && replaced.value.action).toBe("replaced");
    expect(deckStore.get().pages[0].id).toBe(first);
    replaceDeck(newDeck());
    const stale = writeDeckPage(deck.deckId, 0, { images: [] }, false);
    expect(stale.ok).toBe(false);
  });

  it("export checks the deck, then the path, then the save folder", async () => {
    replaceDeck(newDeck());
    expect(await exportDeckPdf({ path: "/tmp/x.pdf" })).toEqual({
      ok: false,
      error: "the deck is empty — every page has no text and no images. Build it with the create verb first.",
    });
    replaceDeck(newDeck({ pages: [newPage({ title: "hola" })] }));
    expect(await exportDeckPdf({ path: "C:\\x.pdf" })).toEqual({
      ok: false,
      error: "`path` must be absolute (got C:\\x.pdf). Omit it to use the app's save folder.",
    });
    expect(await exportDeckPdf({ saveFolder: null })).toEqual({
      ok: false,
      error: "no save folder is configured in the app (Preferences → Save), so `path` is required: pass an absolute path ending in .pdf.",
    });
  });

  it("opening needs the view, and a page of the deck", () => {
    replaceDeck(newDeck());
    expect(catalogData().canvas_window_available).toBe(false);
    const closed = openDeck();
    expect(!closed.ok && closed.error).toMatch(/^the Canvas window is not available/);
    const seen: (number | undefined)[] = [];
    const stop = registerCanvasFocus((i) => seen.push(i));
    expect(openDeck(null, 4)).toEqual({ ok: false, error: "no page at index 4 (the deck has 1)." });
    expect(openDeck(null, 0)).toEqual({ ok: true, value: { opened: true, deck_id: deckStore.get().deckId, index: 0 } });
    expect(seen).toEqual([0]);
    stop();
    expect(catalogData().canvas_window_available).toBe(false);
  });
});
