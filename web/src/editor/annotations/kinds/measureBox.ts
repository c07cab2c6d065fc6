import type { KindModule } from "../kind";
import type { MeasureBoxMark } from "../types";
import { drawMeasureLabel } from "./measureLabel";
import { boxHandles, hitBox, moveBox, normalisedBox, resizeBox } from "./shared";

export const measureBoxKind: KindModule<MeasureBoxMark> = {
  type: "measureBox",
  bounds: normalisedBox,
  move: moveBox,
  hitTest: (m, p, slop) => hitBox(m, p, slop + Math.max(m.width * 6, 12) / 2),
  handles: boxHandles,
  resize: resizeBox,
  draw(ctx, m, target) {
    ctx.strokeStyle = m.color;
    ctx.lineWidth = m.width;
    ctx.lineCap = "round";
    ctx.lineJoin = "round";
    ctx.setLineDash([m.width * 3, m.width * 2]);
    ctx.strokeRect(m.x, m.y, m.w, m.h);
    ctx.setLineDash([]);
    drawMeasureLabel(ctx, m, target.image);
  },
};
