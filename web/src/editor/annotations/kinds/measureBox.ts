import type { KindModule } from "../kind";
import type { MeasureBoxMark } from "../types";
import { drawMeasureLabel } from "./measureLabel";
import { BOX_GEOMETRY, hitBox, setStroke } from "./shared";

export const measureBoxKind: KindModule<MeasureBoxMark> = {
  type: "measureBox",
  ...BOX_GEOMETRY,
  hitTest: (m, p, slop) => hitBox(m, p, slop + Math.max(m.width * 6, 12) / 2),
  draw(ctx, m, target) {
    setStroke(ctx, m);
    ctx.setLineDash([m.width * 3, m.width * 2]);
    ctx.strokeRect(m.x, m.y, m.w, m.h);
    ctx.setLineDash([]);
    drawMeasureLabel(ctx, m, target.image);
  },
};
