import type { KindModule } from "../kind";
import type { RectMark } from "../types";
import { boxHandles, hitBox, moveBox, normalisedBox, resizeBox } from "./shared";

export const rectKind: KindModule<RectMark> = {
  type: "rect",
  bounds: normalisedBox,
  move: moveBox,
  hitTest: (m, p, slop) => hitBox(m, p, slop + m.width / 2),
  handles: boxHandles,
  resize: resizeBox,
  draw(ctx, m) {
    ctx.strokeStyle = m.color;
    ctx.lineWidth = m.width;
    ctx.lineCap = "round";
    ctx.lineJoin = "round";
    ctx.strokeRect(m.x, m.y, m.w, m.h);
  },
};
