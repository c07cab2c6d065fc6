// Escape closes the open dialog of the main page: a listener on the whole page, registered for
// the capture phase, takes the key before any element or bubbling listener can see it.
export interface EscapeTarget {
  addEventListener(type: "keydown", fn: (e: KeyboardEvent) => void, capture: boolean): void;
  removeEventListener(type: "keydown", fn: (e: KeyboardEvent) => void, capture: boolean): void;
}

export function closeOnEscape(close: () => void, target: EscapeTarget = window): () => void {
  const onKey = (e: KeyboardEvent) => {
    if (e.key !== "Escape") return;
    e.preventDefault();
    e.stopPropagation();
    e.stopImmediatePropagation();
    close();
  };
  target.addEventListener("keydown", onKey, true);
  return () => target.removeEventListener("keydown", onKey, true);
}
