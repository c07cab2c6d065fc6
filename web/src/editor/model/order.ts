// The fixed order in which kinds are drawn over the image (within a kind, the list order):
// blur and pixelation, spotlights, highlights, rectangles and ellipses, arrows and lines,
// badges, measurements, texts.
import type { Annotation, AnnotationType } from "../annotations/types";

export const LAYER: { readonly [K in AnnotationType]: number } = {
  blur: 0,
  spotlight: 1,
  highlight: 2,
  rect: 3,
  ellipse: 3,
  arrow: 4,
  line: 4,
  badge: 5,
  measureLine: 6,
  measureBox: 6,
  text: 7,
};

// The marks in the order they are drawn; the reverse is the order in which a pointer meets them.
export function drawOrder(marks: readonly Annotation[]): Annotation[] {
  return marks
    .map((a, i) => ({ a, i }))
    .sort((p, q) => LAYER[p.a.type] - LAYER[q.a.type] || p.i - q.i)
    .map((e) => e.a);
}
