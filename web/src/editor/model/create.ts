// How each drawing tool makes its mark from a press and the pointer: the stage calls
// `createMark` at the press and at every move (with the same id), and `finishMark` at the
// release, which answers null for a mark too small to keep.
import type { Annotation, ImageSize, Point } from "../annotations/types";
import { boxBetween, segmentLength } from "./geometry";
import { annotationId, nextBadgeNumber } from "./list";
import type { EditorTool, ToolOptions } from "./options";
import {
  badgeRadius,
  measureLabelSize,
  measureLineWidth,
  MIN_BOX_SIDE,
  MIN_SEGMENT_LENGTH,
  strokeWidth,
  textSize,
} from "./sizes";

export interface Modifiers {
  readonly shift: boolean;
  readonly alt: boolean;
}

export interface CreateContext {
  readonly image: ImageSize;
  readonly options: ToolOptions;
  // The capture's scale (physical pixels per logical pixel); 1 when missing or not positive.
  readonly scale?: number;
  // The capture's marks, for the next badge number.
  readonly marks: readonly Annotation[];
  // Keeps the id across the moves of one gesture; a new id when absent.
  readonly id?: string;
}

export function clampToImage(p: Point, image: ImageSize): Point {
  return { x: Math.min(Math.max(p.x, 0), image.width), y: Math.min(Math.max(p.y, 0), image.height) };
}

export function captureScaleOf(scale: number | undefined | null): number {
  return typeof scale === "number" && Number.isFinite(scale) && scale > 0 ? scale : 1;
}

// A measurement is a distance when Shift or Alt is held or the drag is nearly straight (the
// smaller side at most a quarter of the larger); Shift snaps it to the nearer axis. Otherwise it
// is the box between the two points.
function measureShape(press: Point, p: Point, mods: Modifiers): { line: boolean; end: Point } {
  const ax = Math.abs(p.x - press.x);
  const ay = Math.abs(p.y - press.y);
  const straight = Math.min(ax, ay) <= Math.max(ax, ay) / 4;
  if (!(mods.shift || mods.alt || straight)) return { line: false, end: p };
  if (mods.shift) return { line: true, end: ax >= ay ? { x: p.x, y: press.y } : { x: press.x, y: p.y } };
  return { line: true, end: p };
}

// The mark a tool makes between the press and the pointer (both clamped to the image); null for
// the tools that make no mark (select, crop).
export function createMark(
  tool: EditorTool,
  pressAt: Point,
  pointerAt: Point,
  mods: Modifiers,
  ctx: CreateContext,
): Annotation | null {
  const { image, options: o } = ctx;
  const id = ctx.id ?? annotationId();
  const press = clampToImage(pressAt, image);
  const p = clampToImage(pointerAt, image);
  const seg = { x1: press.x, y1: press.y, x2: p.x, y2: p.y };
  const box = boxBetween(press, p);
  const width = strokeWidth(image, o.strokeScale);
  switch (tool) {
    case "arrow":
      return { id, type: "arrow", ...seg, color: o.color, width, style: o.arrowStyle };
    case "line":
      return { id, type: "line", ...seg, color: o.color, width };
    case "rect":
      return { id, type: "rect", ...box, color: o.color, width };
    case "ellipse":
      return { id, type: "ellipse", ...box, color: o.color, width };
    case "highlight":
      return { id, type: "highlight", ...box, color: o.color };
    case "blur":
      return {
        id,
        type: "blur",
        ...box,
        mode: o.blurMode,
        strength: o.blurStrength,
        border: o.blurBorder,
        color: o.color,
      };
    case "spotlight":
      return { id, type: "spotlight", ...box, shape: o.spotlightShape, dim: o.spotlightDim };
    case "badge":
      return { id, type: "badge", x: press.x, y: press.y, n: nextBadgeNumber(ctx.marks), color: o.color, size: badgeRadius(image) };
    case "text":
      return { id, type: "text", x: press.x, y: press.y, text: "", color: o.color, size: textSize(image, o.textScale) };
    case "measure": {
      const common = {
        id,
        color: o.color,
        width: measureLineWidth(image),
        size: measureLabelSize(image),
        unit: o.measureUnit,
        scale: captureScaleOf(ctx.scale),
      };
      const shape = measureShape(press, p, mods);
      if (shape.line) return { ...common, type: "measureLine", x1: press.x, y1: press.y, x2: shape.end.x, y2: shape.end.y };
      return { ...common, type: "measureBox", ...box };
    }
    case "select":
    case "crop":
      return null;
  }
}

// The mark as added at the release, or null when it is too small to keep: segments shorter than
// 8 pixels, boxes with a side under 12. Badges and texts are kept (an empty text goes when its
// edit ends).
export function finishMark(mark: Annotation | null): Annotation | null {
  if (!mark) return null;
  switch (mark.type) {
    case "arrow":
    case "line":
    case "measureLine":
      return segmentLength(mark) >= MIN_SEGMENT_LENGTH ? mark : null;
    case "badge":
    case "text":
      return mark;
    default:
      return mark.w >= MIN_BOX_SIDE && mark.h >= MIN_BOX_SIDE ? mark : null;
  }
}

// Whether a tool adds its mark at once on the press (a click) rather than by dragging.
export function createsOnPress(tool: EditorTool): boolean {
  return tool === "badge" || tool === "text";
}
