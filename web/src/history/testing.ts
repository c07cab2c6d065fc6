// Small capture fixtures for the history and recovery tests.
import type { Annotation } from "../editor/annotations/types";
import { emptyOcr, type CaptureItem } from "../capture/captureItem";

export const PNG_A = "data:image/png;base64,AAAA";
export const PNG_B = "data:image/png;base64,BBBB"; // same length as PNG_A

export const ARROW: Annotation = { id: "m1", type: "arrow", x1: 1, y1: 2, x2: 30.5, y2: 40, color: "#ff0000", width: 4 };
export const BLUR: Annotation = { id: "m2", type: "blur", x: 5, y: 6, w: 70, h: 80 };

export function capture(part: Partial<CaptureItem> = {}): CaptureItem {
  return {
    id: "akx1-0",
    image: PNG_A,
    annotations: [],
    createdAt: 1_700_000_000_000,
    past: [],
    future: [],
    ocr: emptyOcr(),
    flowRuns: [],
    ...part,
  };
}
