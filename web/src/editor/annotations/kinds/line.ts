import type { KindModule } from "../kind";
import type { LineMark } from "../types";
import { hitSegment, SEGMENT_GEOMETRY, setStroke } from "./shared";

export const lineKind: KindModule<LineMark> = {
  type: "line",
  ...SEGMENT_GEOMETRY,
  hitTest: (m, p, slop) => hitSegment(m, p, m.width / 2, slop),
  draw(ctx, m) {
    setStroke(ctx, m);
    ctx.beginPath();
    ctx.moveTo(m.x1, m.y1);
    ctx.lineTo(m.x2, m.y2);
    ctx.stroke();
  },
};
