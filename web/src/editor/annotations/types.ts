// The annotation record: one vector mark drawn over a capture, in pixels of the capture image as
// stored (natural size), origin top left. Marks are immutable values: a change is a new object
// with the same `id`. The list order is the creation order.

export type ArrowStyle = "classic" | "open" | "taper";
export type BlurMode = "pixel" | "blur";
export type SpotlightShape = "rect" | "ellipse";
export type MeasureUnit = "px" | "pt";

interface Base {
  readonly id: string;
}

export interface Segment {
  readonly x1: number;
  readonly y1: number;
  readonly x2: number;
  readonly y2: number;
}

export interface Box {
  readonly x: number;
  readonly y: number;
  readonly w: number;
  readonly h: number;
}

export interface ArrowMark extends Base, Segment {
  readonly type: "arrow";
  readonly color: string;
  readonly width: number;
  readonly style?: ArrowStyle;
}

export interface LineMark extends Base, Segment {
  readonly type: "line";
  readonly color: string;
  readonly width: number;
}

export interface RectMark extends Base, Box {
  readonly type: "rect";
  readonly color: string;
  readonly width: number;
}

export interface EllipseMark extends Base, Box {
  readonly type: "ellipse";
  readonly color: string;
  readonly width: number;
}

export interface BlurMark extends Base, Box {
  readonly type: "blur";
  readonly mode?: BlurMode;
  readonly strength?: number;
  readonly border?: boolean;
  readonly color?: string;
}

export interface HighlightMark extends Base, Box {
  readonly type: "highlight";
  readonly color: string;
}

export interface SpotlightMark extends Base, Box {
  readonly type: "spotlight";
  readonly shape: SpotlightShape;
  readonly dim: number;
}

export interface BadgeMark extends Base {
  readonly type: "badge";
  readonly x: number;
  readonly y: number;
  readonly n: number;
  readonly color: string;
  readonly size: number;
}

export interface TextMark extends Base {
  readonly type: "text";
  readonly x: number;
  readonly y: number;
  readonly text: string;
  readonly color: string;
  readonly size: number;
}

export interface MeasureLineMark extends Base, Segment {
  readonly type: "measureLine";
  readonly color: string;
  readonly width: number;
  readonly size: number;
  readonly unit?: MeasureUnit;
  readonly scale: number;
}

export interface MeasureBoxMark extends Base, Box {
  readonly type: "measureBox";
  readonly color: string;
  readonly width: number;
  readonly size: number;
  readonly unit?: MeasureUnit;
  readonly scale: number;
}

export type Annotation =
  | ArrowMark
  | LineMark
  | RectMark
  | EllipseMark
  | BlurMark
  | HighlightMark
  | SpotlightMark
  | BadgeMark
  | TextMark
  | MeasureLineMark
  | MeasureBoxMark;

export type AnnotationType = Annotation["type"];
export type MarkOf<T extends AnnotationType> = Extract<Annotation, { type: T }>;

export const BOX_KINDS = ["blur", "rect", "ellipse", "spotlight", "highlight", "measureBox"] as const;
export const SEGMENT_KINDS = ["arrow", "line", "measureLine"] as const;
export const MEASURE_KINDS = ["measureLine", "measureBox"] as const;

export type BoxMark = MarkOf<(typeof BOX_KINDS)[number]>;
export type SegmentMark = MarkOf<(typeof SEGMENT_KINDS)[number]>;

export function isBoxMark(a: Annotation): a is BoxMark {
  return (BOX_KINDS as readonly string[]).includes(a.type);
}

export function isSegmentMark(a: Annotation): a is SegmentMark {
  return (SEGMENT_KINDS as readonly string[]).includes(a.type);
}

export interface Point {
  readonly x: number;
  readonly y: number;
}

export interface ImageSize {
  readonly width: number;
  readonly height: number;
}
