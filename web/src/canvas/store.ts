// The Canvas's two pieces of work for the life of the page: one image board and the current
// carousel deck. Each store replaces its value whole and tells every subscriber.
import { createStore } from "../shell/store";
import { boardHasContent, deckHasContent, newBoard, newDeck, type CarouselDeck, type ImageBoard } from "./model";

export const boardStore = createStore<ImageBoard>(() => newBoard(), "canvas board");
export const deckStore = createStore<CarouselDeck>(() => newDeck(), "canvas deck");

export function replaceDeck(deck: CarouselDeck): void {
  deckStore.set(deck);
}

// Applies a change to the current deck; a given deck id that is not the current one fails
// instead of touching the deck that replaced it.
export function updateDeck(deckId: string | null | undefined, change: (d: CarouselDeck) => CarouselDeck): { ok: true } | { ok: false; error: string } {
  const cur = deckStore.get();
  if (deckId && deckId !== cur.deckId)
    return {
      ok: false,
      error: `deck_id ${deckId} is no longer the current deck (it is ${cur.deckId}) — the deck was replaced. Call the "get" verb to read the current one, or "create" to start over.`,
    };
  deckStore.set(change(cur));
  return { ok: true };
}

export function canvasHasContent(): boolean {
  return deckHasContent(deckStore.get()) || boardHasContent(boardStore.get());
}
