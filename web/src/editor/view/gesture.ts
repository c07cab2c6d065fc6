// Pointer gestures on marks: what a press starts (select tool: a handle resize, a move, or
// nothing; drawing tools: a new mark), what the pointer does to the mark meanwhile and what the
// release keeps. Pure; positions in image pixels, already clamped to the image.
import { KINDS, kindOf, type HandleId } from "../annotations";
import type { Annotation, ImageSize, Point } from "../annotations/types";
import { createMark, finishMark, type Modifiers } from "../model/create";
import { hitAnnotation, moveAnnotation } from "../model/list";
import type { EditorTool, ToolOptions } from "../model/options";
import { handleRadius } from "../model/sizes";

export type MarkGesture =
  | { kind: "move"; start: Annotation; from: Point }
  | { kind: "resize"; start: Annotation; handle: HandleId }
  | { kind: "draw"; tool: EditorTool; from: Point; id: string };

export type SelectGesture = Extract<MarkGesture, { start: Annotation }>;

export interface PressContext {
  readonly image: ImageSize;
  readonly marks: readonly Annotation[];
  readonly selected: Annotation | null;
  // Image pixels per screen pixel: hits get a few screen pixels of room at any zoom.
  readonly px: number;
}

// The handle of the selected mark under the pointer, if any.
export function handleAt(m: Annotation, p: Point, image: ImageSize): HandleId | null {
  const reach = handleRadius(image);
  let best: { id: HandleId; d: number } | null = null;
  for (const h of kindOf(KINDS, m).handles(m)) {
    const d = Math.hypot(h.x - p.x, h.y - p.y);
    if (d <= reach && (!best || d < best.d)) best = { id: h.id, d };
  }
  return best?.id ?? null;
}

// Select tool: a handle of the selected mark resizes it; a mark under the pointer is selected and
// moved; empty space answers null (deselect).
export function selectPress(p: Point, ctx: PressContext): SelectGesture | null {
  if (ctx.selected) {
    const handle = handleAt(ctx.selected, p, ctx.image);
    if (handle) return { kind: "resize", start: ctx.selected, handle };
  }
  const hit = hitAnnotation(ctx.marks, p, 4 * ctx.px);
  return hit ? { kind: "move", start: hit, from: p } : null;
}

export interface DragContext {
  readonly image: ImageSize;
  readonly options: ToolOptions;
  readonly scale: number;
  readonly marks: readonly Annotation[];
  readonly mods: Modifiers;
}

// The mark while the pointer is at `p`.
export function gestureMark(g: MarkGesture, p: Point, ctx: DragContext): Annotation | null {
  switch (g.kind) {
    case "move":
      return moveAnnotation(g.start, p.x - g.from.x, p.y - g.from.y);
    case "resize":
      return kindOf(KINDS, g.start).resize({ start: g.start, handle: g.handle, pointer: p });
    case "draw":
      return createMark(g.tool, g.from, p, ctx.mods, { image: ctx.image, options: ctx.options, scale: ctx.scale, marks: ctx.marks, id: g.id });
  }
}

// What the list becomes when a drawing gesture ends with `mark`: the mark appended when large
// enough, else the list unchanged.
export function finishDrawing(list: readonly Annotation[], mark: Annotation | null): readonly Annotation[] {
  const kept = finishMark(mark);
  return kept ? [...list, kept] : list;
}
