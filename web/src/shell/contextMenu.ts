// Where the web view's own context menu may open: text areas and editable fields, text inputs,
// and a non-collapsed selection inside an element marked `data-native-menu` when the pointer is
// on the selection. Everywhere else the request's default is prevented.
const textInputTypes = new Set(["", "text", "search", "url", "email", "tel", "number", "password"]);

interface RectLike {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

export interface SelectionLike {
  isCollapsed: boolean;
  rangeCount: number;
  getRangeAt(i: number): { getClientRects(): ArrayLike<RectLike> };
}

interface ElementLike {
  tagName: string;
  isContentEditable?: boolean;
  getAttribute?(name: string): string | null;
  closest?(selector: string): unknown;
}

function isElement(t: unknown): t is ElementLike {
  return !!t && typeof t === "object" && typeof (t as ElementLike).tagName === "string";
}

export function nativeMenuAllowed(
  target: unknown,
  x: number,
  y: number,
  selection: SelectionLike | null,
): boolean {
  if (!isElement(target)) return false;
  const tag = target.tagName.toUpperCase();
  if (tag === "TEXTAREA" || target.isContentEditable) return true;
  if (tag === "INPUT") {
    const type = (target.getAttribute?.("type") ?? "").toLowerCase();
    if (textInputTypes.has(type)) return true;
  }
  if (!target.closest?.("[data-native-menu]")) return false;
  if (!selection || selection.isCollapsed) return false;
  for (let i = 0; i < selection.rangeCount; i++) {
    const rects = selection.getRangeAt(i).getClientRects();
    for (let j = 0; j < rects.length; j++) {
      const r = rects[j];
      if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return true;
    }
  }
  return false;
}

export function installContextMenuRule(doc: Document = document): () => void {
  const onMenu = (e: MouseEvent) => {
    if (!nativeMenuAllowed(e.target, e.clientX, e.clientY, doc.getSelection())) e.preventDefault();
  };
  doc.addEventListener("contextmenu", onMenu);
  return () => doc.removeEventListener("contextmenu", onMenu);
}
