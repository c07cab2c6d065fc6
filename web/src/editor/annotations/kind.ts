// What every kind of mark provides. Each kind lives in a module of its own under kinds/, so that
// adding a kind touches one place; the stage and the compositor reach kinds only through this.
import type { Annotation, AnnotationType, Box, ImageSize, MarkOf, Point } from "./types";

// Handles a selected mark offers: segment ends, box corners, the text's size handle.
export type HandleId = "p1" | "p2" | "nw" | "ne" | "sw" | "se" | "text";

// The 2D contexts marks are drawn on: the stage's canvas and the compositor's surfaces.
export type Context2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

export interface Handle {
  readonly id: HandleId;
  readonly x: number;
  readonly y: number;
}

// Where a drawing goes: the exported image (compositor) or the on-screen stage, whose few
// differences (thinner blur border, no pixels of the edited text) the kinds apply themselves.
export interface DrawTarget {
  readonly image: ImageSize;
  readonly stage: boolean;
}

// A resize gesture: the mark as it was when the handle was pressed and the pointer now.
export interface ResizeGesture<T> {
  readonly start: T;
  readonly handle: HandleId;
  readonly pointer: Point;
}

export interface KindModule<T extends Annotation> {
  readonly type: T["type"];
  bounds(mark: T): Box;
  move(mark: T, dx: number, dy: number): T;
  // `slop`: extra distance in image pixels that still counts as a hit.
  hitTest(mark: T, p: Point, slop: number): boolean;
  handles(mark: T): readonly Handle[];
  resize(gesture: ResizeGesture<T>): T;
  // Vector drawing of the mark. Blur and spotlight marks change pixels and are drawn by the
  // renderer as a whole; their modules draw only what is vector (the blur border).
  draw(ctx: Context2D, mark: T, target: DrawTarget): void;
}

export type KindTable = { readonly [K in AnnotationType]: KindModule<MarkOf<K>> };

export function kindOf<T extends Annotation>(table: KindTable, mark: T): KindModule<T> {
  return table[mark.type] as unknown as KindModule<T>;
}
