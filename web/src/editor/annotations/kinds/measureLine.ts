import { measureTicks } from "../../model/geometry";
import type { KindModule } from "../kind";
import type { MeasureLineMark } from "../types";
import { drawMeasureLabel } from "./measureLabel";
import { hitSegment, SEGMENT_GEOMETRY, setStroke } from "./shared";

export const measureLineKind: KindModule<MeasureLineMark> = {
  type: "measureLine",
  ...SEGMENT_GEOMETRY,
  // A thin line is hard to hit: an invisible hit line of max(width × 6, 12).
  hitTest: (m, p, slop) => hitSegment(m, p, Math.max(m.width * 6, 12) / 2, slop),
  draw(ctx, m, target) {
    setStroke(ctx, m);
    ctx.beginPath();
    ctx.moveTo(m.x1, m.y1);
    ctx.lineTo(m.x2, m.y2);
    for (const [a, b] of measureTicks(m, m.width)) {
      ctx.moveTo(a.x, a.y);
      ctx.lineTo(b.x, b.y);
    }
    ctx.stroke();
    drawMeasureLabel(ctx, m, target.image);
  },
};
