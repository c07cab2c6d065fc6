// What a key-down means to the stage. Pure: the stage passes the event's fields and its state,
// and carries out the answer (preventing the default, so the page's own keys skip the event).
export interface StageKeyInput {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  typing: boolean; // the focus is in a text input, text area, selection list or edited element
}

export interface StageKeyContext {
  keyboard: boolean; // off while a dialog is open
  editing: boolean; // a text mark is being edited in place
  hasCrop: boolean; // a crop rectangle is shown
  selected: boolean; // a mark is selected
}

export type StageKeyCommand =
  | { kind: "cropEscape" }
  | { kind: "duplicate" }
  | { kind: "deselect" }
  | { kind: "delete" }
  | { kind: "nudge"; dx: number; dy: number };

const ARROWS: Readonly<Record<string, [number, number]>> = {
  ArrowLeft: [-1, 0],
  ArrowRight: [1, 0],
  ArrowUp: [0, -1],
  ArrowDown: [0, 1],
};

export function stageKey(k: StageKeyInput, ctx: StageKeyContext): StageKeyCommand | null {
  if (!ctx.keyboard || ctx.editing || k.typing) return null;
  const ctrl = k.ctrlKey || k.metaKey;
  if (k.key === "Escape" && ctx.hasCrop) return { kind: "cropEscape" };
  if (ctrl && !k.altKey && !k.shiftKey && k.key.toLowerCase() === "d") return ctx.selected ? { kind: "duplicate" } : null;
  if (!ctx.selected) return null;
  if (k.key === "Escape") return { kind: "deselect" };
  if (k.key === "Delete" || k.key === "Backspace") return { kind: "delete" };
  const arrow = ARROWS[k.key];
  if (arrow && !ctrl && !k.altKey) {
    const step = k.shiftKey ? 10 : 1;
    return { kind: "nudge", dx: arrow[0] * step, dy: arrow[1] * step };
  }
  return null;
}
